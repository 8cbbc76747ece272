#pragma once

#include <state/container.h>

#include <QWidget>

#include <functional>

namespace vorlin {

// Opens the add-company dialog over the window of `anchor`: the company's fields and the files to
// attach. A saved company runs `onSaved`; files that fail to upload are reported after the dialog has
// closed, the company staying saved.
void showAddCompanyDialog(QWidget* anchor, kit::state::ProviderContainer* container,
                          std::function<void()> onSaved);

} // namespace vorlin

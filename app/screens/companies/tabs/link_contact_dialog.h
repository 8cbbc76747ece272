#pragma once

#include "models/contact.h"

#include <ui/dialog.h>

#include <QCoro/QCoroTask>
#include <QList>

#include <functional>

class QWidget;

namespace vorlin {

// Links the chosen contact; a failure is shown and the dialog stays.
using LinkContact = std::function<QCoro::Task<void>(const Contact&)>;

// The width and height of the "Link Contact" dialog's content.
inline constexpr int linkContactDialogSize = 360;

// "Link Contact": `contacts` (those not linked yet) narrowed by a search on name or e-mail; choosing one
// links it through `onLink` and closes the dialog.
QWidget* makeLinkContactDialog(QList<Contact> contacts, LinkContact onLink,
                               kit::ui::DialogHandle<bool> handle);

} // namespace vorlin

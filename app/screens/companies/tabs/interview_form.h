#pragma once

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace kit::state {
class ProviderContainer;
}

namespace vorlin {

// Opens the interview form over the window of `anchor`: "Add Interview" at the company `companyId`
// when `existing` is none, else "Edit Interview" (with Delete) for that interview row as the
// repository returns it. Repositories are read from `container` when used. `onSaved` runs after a
// save or a delete, once the form has closed. Completes when the form is closed.
QCoro::Task<void> showInterviewForm(QWidget* anchor, kit::state::ProviderContainer* container,
                                    QString companyId, std::optional<QJsonObject> existing,
                                    std::function<void()> onSaved);

// The same form with the company picked in it ("Company *": the user's companies that are neither
// "Closed" nor "Rejected", and the interview's own); saving an edited interview also moves it to the
// picked company.
QCoro::Task<void> showInterviewFormPickingCompany(QWidget* anchor, kit::state::ProviderContainer* container,
                                                  std::optional<QJsonObject> existing,
                                                  std::function<void()> onSaved);

} // namespace vorlin

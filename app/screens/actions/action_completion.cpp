/*
 * Builds the completed and completed_at change for an action item and writes it through the
 * company repository. A failure becomes a snack bar and a false result, not an exception.
 */
#include "screens/actions/action_completion.h"

#include "core/dates.h"
#include "widgets/detail_scaffolds.h"

#include <ui/snack_bar.h>

#include <QJsonValue>
#include <QPointer>
#include <QWidget>

namespace vorlin {

QJsonObject actionCompletionValues(bool completed, const QDateTime& now) {
    return QJsonObject{
        {QStringLiteral("completed"), completed},
        {QStringLiteral("completed_at"),
         completed ? QJsonValue(dates::toIso(now.toLocalTime())) : QJsonValue(QJsonValue::Null)},
    };
}

QCoro::Task<bool> storeActionCompletion(QWidget* anchor, std::shared_ptr<CompanyRepository> repository,
                                        QString actionId, bool completed) {
    // The QPointer becomes null if the anchor widget is destroyed while the update is awaited, so
    // no snack bar is shown on a dead widget.
    const QPointer<QWidget> shown(anchor);
    try {
        co_await repository->updateActionItem(actionId, actionCompletionValues(completed));
    } catch (...) {
        const QString error = errorText(std::current_exception());
        if (shown)
            kit::ui::showWriteFailure(shown, QStringLiteral("Error: "), error);
        co_return false;
    }
    co_return true;
}

} // namespace vorlin

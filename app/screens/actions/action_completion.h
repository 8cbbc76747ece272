#pragma once

#include "repositories/company_repository.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <memory>

class QWidget;

namespace vorlin {

// What ticking an action item writes: `completed`, and `completed_at` as `now` in local time when done,
// null when undone.
QJsonObject actionCompletionValues(bool completed, const QDateTime& now = QDateTime::currentDateTime());

// Ticks the action done or undone. A failure shows "Error: " and the error in a snack bar over `anchor`
// while that exists, and completes with false; the box shown stays as stored.
QCoro::Task<bool> storeActionCompletion(QWidget* anchor, std::shared_ptr<CompanyRepository> repository,
                                        QString actionId, bool completed);

} // namespace vorlin

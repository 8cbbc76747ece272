#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace vorlin {

// A tailored resume, a row of `resumes`; a value, never changed after it is built. No value equality.
struct Resume {
    QString id;
    QString userId;
    QString title;
    std::optional<QString> targetCompany;
    std::optional<QString> targetRole;
    QString jobDescription;
    std::optional<QString> companyContext;
    // Markdown.
    QString content;
    QDateTime createdAt;
    QDateTime updatedAt;

    // Throws TypeError on a missing or mistyped required key or an unreadable date-time.
    static Resume fromJson(const QJsonObject& row);
    QJsonObject toJson() const;
};

} // namespace vorlin

#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace vorlin {

// A row of `attachments`; a value, never changed after it is built.
struct Attachment {
    QString id;
    QString userId;
    // "company" for every row the application writes.
    QString recordType;
    QString recordId;
    QString fileName;
    // The storage object path.
    QString fileUrl;
    std::optional<qint64> fileSize;
    std::optional<QString> mimeType;
    QDateTime createdAt;

    // Throws TypeError on a missing or mistyped required key.
    static Attachment fromJson(const QJsonObject& row);
    QJsonObject toJson() const;
    QString toString() const;

    // Attachments are the same when their ids are.
    bool operator==(const Attachment& other) const { return id == other.id; }
};

size_t qHash(const Attachment& attachment, size_t seed = 0);

} // namespace vorlin

#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace vorlin {

// A row of `interview_questions`; a value, never changed after it is built. A question not stored yet
// has the empty text as `id` and `userId`. No value equality.
struct InterviewQuestion {
    QString id;
    QString userId;
    QString prompt;
    // "general", "behavioral", "technical", "system_design", or any other text.
    QString category = QStringLiteral("general");
    int position = 0;

    // Throws TypeError on a missing or mistyped required key.
    static InterviewQuestion fromJson(const QJsonObject& row);
    QJsonObject toJson() const;
    // Keeps `id`, `userId` and `position`.
    InterviewQuestion copyWith(const QString& category, const QString& prompt) const;
};

// What `copyWith` changes besides the default flag; a value left unset keeps the current one.
struct InterviewAnswerChanges {
    std::optional<QString> questionId{};
    std::optional<QString> variantLabel{};
    std::optional<QString> format{};
    std::optional<QString> content{};
    std::optional<QString> situation{};
    std::optional<QString> task{};
    std::optional<QString> action{};
    std::optional<QString> result{};
    std::optional<QStringList> tags{};
};

// A row of `interview_answers`: free text, or the four parts of a STAR answer. A value, never changed
// after it is built. No value equality.
struct InterviewAnswer {
    QString id;
    QString userId;
    QString questionId;
    QString variantLabel = QStringLiteral("Default");
    // "text" or "star".
    QString format = QStringLiteral("text");
    std::optional<QString> content;
    std::optional<QString> situation;
    std::optional<QString> task;
    std::optional<QString> action;
    std::optional<QString> result;
    QStringList tags;
    bool isDefault = false;
    int position = 0;

    using Changes = InterviewAnswerChanges;

    // Throws TypeError on a missing or mistyped required key, or `tags` that are not a list of texts.
    static InterviewAnswer fromJson(const QJsonObject& row);
    QJsonObject toJson() const;
    // Replaces the default flag, keeps `id`, `userId` and `position`; never clears another field.
    InterviewAnswer copyWith(bool isDefault, const Changes& changes = {}) const;

    bool isStar() const { return format == QLatin1String("star"); }
};

} // namespace vorlin

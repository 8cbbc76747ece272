/*
 * Reads and writes interview questions and their answer variants, and builds changed copies of
 * each. Both `fromJson` methods fill a missing optional column with the same default that the
 * struct's member initialiser uses. A row read without that column therefore matches a
 * default-built value in that field. Neither type has equality or hashing.
 */
#include "models/interview_prep.h"

#include "core/json_row.h"

#include <QJsonArray>

namespace vorlin {

// Only `id` and `prompt` are required; `category` falls back to "general" and `position` to 0.
InterviewQuestion InterviewQuestion::fromJson(const QJsonObject& object) {
    const JsonRow row(object, "InterviewQuestion");
    return InterviewQuestion{
        .id = row.text("id"),
        .userId = row.textOr("user_id", QString()),
        .prompt = row.text("prompt"),
        .category = row.textOr("category", QStringLiteral("general")),
        .position = row.integerOr("position", 0),
    };
}

QJsonObject InterviewQuestion::toJson() const {
    return QJsonObject{
        {QStringLiteral("id"), id},
        {QStringLiteral("user_id"), userId},
        {QStringLiteral("prompt"), prompt},
        {QStringLiteral("category"), category},
        {QStringLiteral("position"), position},
    };
}

// Both texts are replaced every time, so a caller changing only one must pass the current value of
// the other.
InterviewQuestion InterviewQuestion::copyWith(const QString& newCategory, const QString& newPrompt) const {
    InterviewQuestion copy = *this;
    copy.category = newCategory;
    copy.prompt = newPrompt;
    return copy;
}

// `tags` goes through the strict list reader, so an element that is not a text throws.
// `variant_label`, `format`, `is_default` and `position` fall back to "Default", "text", false and
// 0.
InterviewAnswer InterviewAnswer::fromJson(const QJsonObject& object) {
    const JsonRow row(object, "InterviewAnswer");
    return InterviewAnswer{
        .id = row.text("id"),
        .userId = row.textOr("user_id", QString()),
        .questionId = row.text("question_id"),
        .variantLabel = row.textOr("variant_label", QStringLiteral("Default")),
        .format = row.textOr("format", QStringLiteral("text")),
        .content = row.optionalText("content"),
        .situation = row.optionalText("situation"),
        .task = row.optionalText("task"),
        .action = row.optionalText("action"),
        .result = row.optionalText("result"),
        .tags = row.textList("tags"),
        .isDefault = row.boolOr("is_default", false),
        .position = row.integerOr("position", 0),
    };
}

QJsonObject InterviewAnswer::toJson() const {
    return QJsonObject{
        {QStringLiteral("id"), id},
        {QStringLiteral("user_id"), userId},
        {QStringLiteral("question_id"), questionId},
        {QStringLiteral("variant_label"), variantLabel},
        {QStringLiteral("format"), format},
        {QStringLiteral("content"), toJsonValue(content)},
        {QStringLiteral("situation"), toJsonValue(situation)},
        {QStringLiteral("task"), toJsonValue(task)},
        {QStringLiteral("action"), toJsonValue(action)},
        {QStringLiteral("result"), toJsonValue(result)},
        {QStringLiteral("tags"), QJsonArray::fromStringList(tags)},
        {QStringLiteral("is_default"), isDefault},
        {QStringLiteral("position"), position},
    };
}

// The flag is always replaced. Each other field changes only when its entry in `changes` is set,
// so an unset entry means keep, and no change set can empty an optional field. For example,
// `copyWith(true, {.content = x})` gives a copy whose default flag is true and whose only other
// change is `content`.
InterviewAnswer InterviewAnswer::copyWith(bool newIsDefault, const Changes& changes) const {
    InterviewAnswer copy = *this;
    copy.isDefault = newIsDefault;
    if (changes.questionId)
        copy.questionId = *changes.questionId;
    if (changes.variantLabel)
        copy.variantLabel = *changes.variantLabel;
    if (changes.format)
        copy.format = *changes.format;
    if (changes.content)
        copy.content = changes.content;
    if (changes.situation)
        copy.situation = changes.situation;
    if (changes.task)
        copy.task = changes.task;
    if (changes.action)
        copy.action = changes.action;
    if (changes.result)
        copy.result = changes.result;
    if (changes.tags)
        copy.tags = *changes.tags;
    return copy;
}

} // namespace vorlin

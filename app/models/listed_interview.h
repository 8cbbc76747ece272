#pragma once

#include "core/search_text.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace vorlin {

// An interview as the interviews list and its calendar show it, with what their search, tiles and
// order read of it made once; a value, never changed after it is built.
struct ListedInterview {
    QString id;
    std::optional<QString> companyId;
    std::optional<QString> companyName;
    // In local time; none without a readable `scheduled_at`.
    std::optional<QDateTime> moment;
    std::optional<QString> format;
    std::optional<QString> round;
    std::optional<QString> notes;
    QString outcome; // "pending" without one

    // The company's name, the round and the raw format.
    SearchText searchText;
    // What a tile shows: the company's name ("—" without one), the round and format line, the local
    // time line and the trimmed notes, each empty when the row lacks it.
    QString title;
    QString detail;
    QString when;
    QString shownNotes;

    // A row with `companies` holding the company's name; a missing or mistyped column reads as absent.
    static ListedInterview fromJson(const QJsonObject& row);
    // The columns it holds, with `companies` as it came, for a form that edits the interview.
    QJsonObject toJson() const;
};

} // namespace vorlin

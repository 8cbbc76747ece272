#pragma once

// The texts and checks of an entry's dates, years and GPAs.

#include <QDate>
#include <QString>

#include <optional>

namespace vorlin {

// "Mar 2021"; the empty text without a date.
QString monthYear(const std::optional<QDate>& date);
// A date box's text: "Mar 2021", or "Select date" without a date.
QString dateButtonText(const std::optional<QDate>& date);
// A job's date line: "<start> – <end>", the end being "Present" for a current job; either part alone
// when the other is empty.
QString formatDateRange(const std::optional<QDate>& start, const std::optional<QDate>& end, bool current);
// The trimmed text, or none when it is empty.
std::optional<QString> trimmedOrNone(const QString& text);
// A year field's rule: empty, or a whole number from 1900 to 2100 (spaces around it ignored; a text of
// spaces only fails).
bool isValidYear(const QString& text);
// A GPA field's rule: empty, or a floating-point number (spaces around it ignored; a text of spaces only
// fails).
bool isValidGpa(const QString& text);

} // namespace vorlin

/*
 * Turns optional dates into month-and-year labels and job date-range lines, and checks the
 * free-text year and GPA fields. dateButtonText and formatDateRange both build on monthYear. The
 * two field checks share checkedValue, so an empty field passes, while a field of spaces only goes
 * on to the number parse and fails there.
 */
#include "screens/profile/entry_rules.h"

#include "core/app_theme.h"
#include "core/dates.h"
#include "core/icons.h"
#include "widgets/date_picker.h"
#include "widgets/detail_scaffolds.h"
#include "widgets/form_fields.h"
#include "widgets/icon_text_button.h"
#include "widgets/painting.h"
#include "widgets/row_list.h"
#include "widgets/styled_text.h"

#include <async/async.h>
#include <ui/centered_message.h>
#include <ui/progress_ring.h>
#include <ui/snack_bar.h>

#include <QAction>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTextBlock>
#include <QVBoxLayout>

namespace vorlin {

namespace {

// The label a date box shows when it has no date.
const QString kSelectDate = QStringLiteral("Select date");

// A text of spaces only counts as text: it fails; otherwise spaces around the value are ignored.
std::optional<QString> checkedValue(const QString& text) {
    if (text.isEmpty())
        return std::nullopt;
    return text.trimmed();
}

} // namespace
// An invalid date is treated like no date. The day is dropped: 15 Mar 2021 gives "Mar 2021", using
// the short month name from the US locale.
QString monthYear(const std::optional<QDate>& date) {
    if (!date || !date->isValid())
        return {};
    return dates::usLocale().monthName(date->month(), QLocale::ShortFormat) + QLatin1Char(' ') +
           QString::number(date->year());
}

QString dateButtonText(const std::optional<QDate>& date) {
    const QString text = monthYear(date);
    return text.isEmpty() ? kSelectDate : text;
}

// With current set, the end date is ignored. For example, no start with current gives "Present"
// alone, and Mar 2021 with no end and not current gives "Mar 2021".
QString formatDateRange(const std::optional<QDate>& start, const std::optional<QDate>& end, bool current) {
    const QString from = monthYear(start);
    const QString to = current ? QStringLiteral("Present") : monthYear(end);
    if (from.isEmpty())
        return to;
    if (to.isEmpty())
        return from;
    return from + QStringLiteral(" \u2013 ") + to;
}

std::optional<QString> trimmedOrNone(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

// "  2024 " trims to 2024 and passes; "1899" and "20.5" fail, the last because toInt rejects it.
bool isValidYear(const QString& text) {
    const std::optional<QString> value = checkedValue(text);
    if (!value)
        return true;
    bool ok = false;
    const int year = value->toInt(&ok);
    return ok && year >= 1900 && year <= 2100;
}

bool isValidGpa(const QString& text) {
    const std::optional<QString> value = checkedValue(text);
    if (!value)
        return true;
    bool ok = false;
    value->toDouble(&ok);
    return ok;
}

} // namespace vorlin

/*
 * Formats dollars with US digit grouping. The sign comes from the rounded amount, so -0.4 rounds
 * to -0.0 and prints "$0".
 */
#include "core/money.h"

#include "core/dates.h"

#include <QLocale>

#include <cmath>

namespace vorlin {

QString formatMoney(double amount) {
    const QLocale& locale = dates::usLocale();
    const double rounded = std::round(amount); // halves away from zero
    const QString digits = locale.toString(std::fabs(rounded), 'f', 0);
    return (rounded < 0 ? QStringLiteral("-$") : QStringLiteral("$")) + digits;
}

} // namespace vorlin

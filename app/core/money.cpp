#include "core/money.h"

#include <QLocale>

#include <cmath>

namespace vorlin {

QString formatMoney(double amount) {
    static const QLocale locale(QLocale::English, QLocale::UnitedStates);
    const double rounded = std::round(amount); // halves away from zero
    const QString digits = locale.toString(std::fabs(rounded), 'f', 0);
    return (rounded < 0 ? QStringLiteral("-$") : QStringLiteral("$")) + digits;
}

} // namespace vorlin

#pragma once

#include <QString>

namespace vorlin {

// An amount in dollars as the screens show it: "$" and whole units grouped by "," ("$95,000"), a
// fraction rounded to the nearest unit with halves away from zero, and "-" before the "$" when the
// rounded amount is negative ("-$3" for -2.5).
QString formatMoney(double amount);

} // namespace vorlin

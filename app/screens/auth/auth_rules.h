#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace vorlin::auth_rules {

// A validator's message, or none when the text passes.
using Verdict = std::optional<QString>;

// "^[^@]+@[^@]+\.[^@]+" matched at the start only: whatever follows the match is allowed.
bool looksLikeEmail(const QString& text);

// The sign-in and sign-up e-mail field.
Verdict validateEmail(const QString& text);
// The e-mail field of the reset dialog (its own texts).
Verdict validateResetEmail(const QString& text);
// The sign-in password: only required, never trimmed.
Verdict validateSignInPassword(const QString& text);
// The sign-up password (`_validatePassword`): length, an A-Z letter and a 0-9 digit.
Verdict validateNewPassword(const QString& text);
Verdict validateConfirmation(const QString& confirmation, const QString& password);
Verdict validateFullName(const QString& text);
Verdict validatePhone(const QString& text);
Verdict validateLinkedIn(const QString& text);

// `_friendlyError` of the sign-in screen and of the sign-up screen, over a failure's text.
QString signInFriendlyError(const QString& failureText);
QString signUpFriendlyError(const QString& failureText);

// The words of a failed request or check of a code sent by SMS: the service's limits with their wait, a
// wrong or expired code in ours; none for any other failure.
std::optional<QString> phoneCodeFailure(const std::exception_ptr& error);

// The wordings of kit::ui::errorText for the sign-in and the sign-up screens: the friendly error over a
// failure's text, a backend failure's with its message, status and code.
inline constexpr QStringView signInWording = u"sign-in";
inline constexpr QStringView signUpWording = u"sign-up";

} // namespace vorlin::auth_rules

/*
 * Turns raw auth input and failure texts into the words the screens show. Each validator returns a
 * Verdict, empty when the text passes, and checks in a fixed order so the first failing rule is
 * reported. The friendly-error functions look for substrings in the failure text via firstMatch,
 * fall back to a generic sentence, then let withWait add a rate limit's seconds. phoneCodeFailure
 * judges a BackendException by its code instead. Two static ErrorTextRegistration objects register
 * the sign-in and sign-up wordings, turning a thrown failure into text through judgedText.
 */
#include "screens/auth/auth_rules.h"

#include <backend/backend_exception.h>
#include <ui/error_text.h>

#include <QRegularExpression>

#include <initializer_list>
#include <utility>

namespace vorlin::auth_rules {

namespace {

using Rule = std::pair<const char*, const char*>;

QString firstMatch(const QString& text, std::initializer_list<Rule> rules,
                   std::initializer_list<Rule> more = {}) {
    // The first list is searched before the second, and entries in list order, so earlier needles
    // win. QString::contains here is case-sensitive, so "network" does not match "Network".
    for (const auto& list : {rules, more})
        for (const auto& [needle, message] : list)
            if (text.contains(QLatin1String(needle)))
                return QString::fromUtf8(message);
    return QStringLiteral("Something went wrong. Please try again.");
}

const char* const kNetwork = "Network error. Please check your connection.";
const char* const kTooMany = "Too many attempts. Please wait a moment and try again.";
const char* const kNoMailer =
    "The backend cannot send mail to this address yet: its mail server is not set up.";

// The service's limits by their codes, and its mailer refusing an address outside the project's team.
const std::initializer_list<Rule> kServiceLimits = {
    {"over_email_send_rate_limit", kTooMany},
    {"over_request_rate_limit", kTooMany},
    {"over_sms_send_rate_limit", kTooMany},
    {"email_address_not_authorized", kNoMailer},
};

// A limit that tells its wait ("you can only request this after 42 seconds") is shown with it.
QString withWait(const QString& message, const QString& failureText) {
    // "after 42 seconds" and "after 1 second" both match, capturing up to five digits.
    static const QRegularExpression wait(QStringLiteral("only request this after (\\d{1,5}) seconds?"));
    const auto match = wait.match(failureText);
    // Only the "too many attempts" message gets a wait. Other messages, or a text without the
    // phrase, come back unchanged.
    if (message != QLatin1String(kTooMany) || !match.hasMatch())
        return message;
    return QStringLiteral("Too many attempts. Please wait %1 seconds and try again.").arg(match.captured(1));
}

bool hasChar(const QString& text, QChar first, QChar last) {
    for (const QChar c : text)
        if (c >= first && c <= last)
            return true;
    return false;
}

} // namespace

bool looksLikeEmail(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral("^[^@]+@[^@]+\\.[^@]+"));
    return pattern.match(text).hasMatch();
}

Verdict validateEmail(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("Email is required");
    if (!looksLikeEmail(trimmed))
        return QStringLiteral("Enter a valid email address");
    return std::nullopt;
}

Verdict validateResetEmail(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("Please enter your email");
    if (!looksLikeEmail(trimmed))
        return QStringLiteral("Please enter a valid email");
    return std::nullopt;
}

Verdict validateSignInPassword(const QString& text) {
    if (text.isEmpty())
        return QStringLiteral("Password is required");
    return std::nullopt;
}

Verdict validateNewPassword(const QString& text) {
    if (text.isEmpty())
        return QStringLiteral("Password is required");
    // size() counts UTF-16 code units, not characters.
    if (text.size() < 8)
        return QStringLiteral("Password must be at least 8 characters");
    if (!hasChar(text, QLatin1Char('A'), QLatin1Char('Z')))
        return QStringLiteral("Include at least one uppercase letter");
    if (!hasChar(text, QLatin1Char('0'), QLatin1Char('9')))
        return QStringLiteral("Include at least one number");
    return std::nullopt;
}

Verdict validateConfirmation(const QString& confirmation, const QString& password) {
    // Neither string is trimmed; only an exact match passes.
    if (confirmation.isEmpty())
        return QStringLiteral("Please confirm your password");
    if (confirmation != password)
        return QStringLiteral("Passwords do not match");
    return std::nullopt;
}

Verdict validateFullName(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("Full name is required");
    if (trimmed.size() < 2)
        return QStringLiteral("Name must be at least 2 characters");
    return std::nullopt;
}

Verdict validatePhone(const QString& text) {
    // An empty phone is allowed. Non-empty text needs seven characters once trimmed, so spaces
    // alone fail.
    if (!text.isEmpty() && text.trimmed().size() < 7)
        return QStringLiteral("Enter a valid phone number");
    return std::nullopt;
}

Verdict validateLinkedIn(const QString& text) {
    const QString trimmed = text.trimmed();
    // The scheme check is case-sensitive and looks at the prefix only.
    if (trimmed.isEmpty() || trimmed.startsWith(QLatin1String("http://")) ||
        trimmed.startsWith(QLatin1String("https://")))
        return std::nullopt;
    return QStringLiteral("Enter a valid URL starting with https://");
}

QString signInFriendlyError(const QString& failureText) {
    const QString message =
        firstMatch(failureText,
                   {
                       {"Invalid login credentials", "Incorrect email or password. Please try again."},
                       {"invalid_credentials", "Incorrect email or password. Please try again."},
                       {"Email not confirmed", "Please verify your email before signing in."},
                       {"network", kNetwork},
                       {"SocketException", kNetwork},
                       {"too many requests", kTooMany},
                       {"rate limit", kTooMany},
                   },
                   kServiceLimits);
    return withWait(message, failureText);
}

QString signUpFriendlyError(const QString& failureText) {
    const char* const exists = "An account with this email already exists. Try signing in.";
    const char* const weak = "Password is too weak. Use at least 8 characters.";
    const QString message = firstMatch(failureText,
                                       {
                                           {"already registered", exists},
                                           {"already been registered", exists},
                                           {"weak_password", weak},
                                           {"Password should be", weak},
                                           {"network", kNetwork},
                                           {"SocketException", kNetwork},
                                           {"rate limit", kTooMany},
                                           {"too many requests", kTooMany},
                                       },
                                       kServiceLimits);
    return withWait(message, failureText);
}

std::optional<QString> phoneCodeFailure(const std::exception_ptr& error) {
    // No error gives no words.
    if (!error)
        return std::nullopt;
    try {
        std::rethrow_exception(error);
    } catch (const kit::backend::BackendException& e) {
        if (e.code() == QLatin1String("otp_expired"))
            return QStringLiteral("That code is wrong or has expired. Ask for a new one.");
        // A limit code gets its message and the wait read from the failure's description.
        for (const auto& [code, message] : kServiceLimits)
            if (e.code() == QLatin1String(code))
                return withWait(QString::fromUtf8(message), e.describe());
    } catch (...) {
    }
    return std::nullopt;
}

namespace {

// The text a failure is judged by.
QString judgedText(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const kit::backend::BackendException& e) {
        // A backend failure is judged by its described text, so its codes and messages can both
        // match a needle.
        return e.describe();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

// Registered during static initialisation under the sign-in wording; the lambda always returns a
// message, the generic one at worst.
const kit::ui::ErrorTextRegistration signInWords{
    signInWording.toString(), [](const std::exception_ptr& error) -> std::optional<QString> {
        return signInFriendlyError(judgedText(error));
    }};
const kit::ui::ErrorTextRegistration signUpWords{
    signUpWording.toString(), [](const std::exception_ptr& error) -> std::optional<QString> {
        return signUpFriendlyError(judgedText(error));
    }};

} // namespace

} // namespace vorlin::auth_rules

// The validators and the friendly failure texts of the sign-in, sign-up and profile set-up screens.
#include "screens/auth/auth_rules.h"

#include <backend/backend_exception.h>
#include <ui/error_text.h>

#include <QTest>

using namespace vorlin::auth_rules;

namespace {
// An empty text stands for "no message". verdict maps an empty Verdict to the same empty text, so
// a passing rule compares equal to kOk.
const QString kOk; // no message
QString verdict(const Verdict& v) {
    return v.value_or(QString());
}
} // namespace

class TestAuthRules : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The rows show that the pattern needs something before "@" and a dot with at least one
    // character after it. A second "@" right after the first fails. Text after a match, a doubled
    // dot and a leading space all still pass.
    void emailPattern_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("passes");
        QTest::newRow("plain") << "a@b.c" << true;
        QTest::newRow("anything after the match") << "a@b.c@@ x" << true;
        QTest::newRow("two dots in the host") << "a@b..c" << true;
        QTest::newRow("no dot") << "a@bc" << false;
        QTest::newRow("nothing after the dot") << "a@b." << false;
        QTest::newRow("no local part") << "@b.c" << false;
        QTest::newRow("at sign in the host") << "a@@b.c" << false;
        QTest::newRow("leading space counts as a character") << " a@b.c" << true;
    }
    void emailPattern() {
        QFETCH(QString, text);
        QFETCH(bool, passes);
        QCOMPARE(looksLikeEmail(text), passes);
    }

    // Each row names a validator, its input and the expected message, with kOk for a pass. Email,
    // name and phone are checked after trimming, but a new password is not: " Abcd1x " counts its
    // spaces toward the 8. The accented capital and the Arabic-Indic digit rows show that these
    // characters do not count as an uppercase letter or a digit. LinkedIn accepts only a lowercase
    // "http" or "https" scheme after trimming, and blank is allowed.
    void fieldRules_data() {
        QTest::addColumn<QString>("rule");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        QTest::newRow("email empty") << "email"
                                     << "   "
                                     << "Email is required";
        QTest::newRow("email invalid") << "email"
                                       << "jane@example"
                                       << "Enter a valid email address";
        QTest::newRow("email trimmed") << "email"
                                       << "  jane@example.com  " << kOk;
        QTest::newRow("reset empty") << "reset"
                                     << ""
                                     << "Please enter your email";
        QTest::newRow("reset invalid") << "reset"
                                       << "jane"
                                       << "Please enter a valid email";
        QTest::newRow("sign-in password empty") << "signInPassword"
                                                << ""
                                                << "Password is required";
        QTest::newRow("sign-in password one space") << "signInPassword"
                                                    << " " << kOk;
        // The new-password rules are checked in order: required, then length, then uppercase, then
        // digit. "Abcdef1" therefore fails on length before anything else.
        QTest::newRow("new password empty") << "newPassword"
                                            << ""
                                            << "Password is required";
        QTest::newRow("new password 7") << "newPassword"
                                        << "Abcdef1"
                                        << "Password must be at least 8 characters";
        QTest::newRow("new password 8 lower and digits") << "newPassword"
                                                         << "abcdefg1"
                                                         << "Include at least one uppercase letter";
        QTest::newRow("new password accented capital") << "newPassword"
                                                       << QString::fromUtf8("\xc3\x89"
                                                                            "bcdefg1")
                                                       << "Include at least one uppercase letter";
        QTest::newRow("new password no digit") << "newPassword"
                                               << "Abcdefgh"
                                               << "Include at least one number";
        QTest::newRow("new password arabic-indic digit")
            << "newPassword" << QString::fromUtf8("Abcdefg\xd9\xa3") << "Include at least one number";
        QTest::newRow("new password spaces count") << "newPassword"
                                                   << " Abcd1x " << kOk;
        QTest::newRow("new password 8") << "newPassword"
                                        << "Abcdefg1" << kOk;
        QTest::newRow("name empty") << "name"
                                    << "  "
                                    << "Full name is required";
        QTest::newRow("name one letter in spaces") << "name"
                                                   << "  J  "
                                                   << "Name must be at least 2 characters";
        QTest::newRow("name two letters") << "name"
                                          << "Jo" << kOk;
        QTest::newRow("phone empty") << "phone"
                                     << "" << kOk;
        QTest::newRow("phone 6") << "phone"
                                 << "555123"
                                 << "Enter a valid phone number";
        // Seven spaces fail while an empty text passes, so emptiness is judged before the phone is
        // trimmed.
        QTest::newRow("phone spaces only") << "phone"
                                           << "       "
                                           << "Enter a valid phone number";
        QTest::newRow("phone 7 after trimming") << "phone"
                                                << " 5551234 " << kOk;
        QTest::newRow("linkedin blank") << "linkedin"
                                        << "   " << kOk;
        QTest::newRow("linkedin no scheme") << "linkedin"
                                            << "linkedin.com/in/jane"
                                            << "Enter a valid URL starting with https://";
        QTest::newRow("linkedin capital scheme") << "linkedin"
                                                 << "HTTPS://linkedin.com/in/jane"
                                                 << "Enter a valid URL starting with https://";
        QTest::newRow("linkedin http") << "linkedin"
                                       << " http://linkedin.com/in/jane" << kOk;
        QTest::newRow("linkedin https") << "linkedin"
                                        << "https://linkedin.com/in/jane" << kOk;
    }
    void fieldRules() {
        QFETCH(QString, rule);
        QFETCH(QString, text);
        QFETCH(QString, message);
        // Every row names one of the seven rules, so the final else is reached only by the
        // "linkedin" rows.
        Verdict v;
        if (rule == "email")
            v = validateEmail(text);
        else if (rule == "reset")
            v = validateResetEmail(text);
        else if (rule == "signInPassword")
            v = validateSignInPassword(text);
        else if (rule == "newPassword")
            v = validateNewPassword(text);
        else if (rule == "name")
            v = validateFullName(text);
        else if (rule == "phone")
            v = validatePhone(text);
        else
            v = validateLinkedIn(text);
        QCOMPARE(verdict(v), message);
    }

    // The confirmation must equal the password exactly: a difference in letter case or a trailing
    // space fails, and an empty confirmation has its own message.
    void confirmation_data() {
        QTest::addColumn<QString>("confirmation");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty") << ""
                               << "Please confirm your password";
        QTest::newRow("letter case") << "abcdefG1"
                                     << "Passwords do not match";
        QTest::newRow("trailing space") << "Abcdefg1 "
                                        << "Passwords do not match";
        QTest::newRow("equal") << "Abcdefg1" << kOk;
    }
    void confirmation() {
        QFETCH(QString, confirmation);
        QFETCH(QString, message);
        QCOMPARE(verdict(validateConfirmation(confirmation, QStringLiteral("Abcdefg1"))), message);
    }

    // Matching is case-sensitive and the first rule that matches wins. "Email not confirmed after
    // a network hiccup" gives the unconfirmed text even though it also mentions a network. A
    // capitalised "Network" alone matches no rule.
    void signInTexts_data() {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("message");
        const QString wrong = "Incorrect email or password. Please try again.";
        const QString unconfirmed = "Please verify your email before signing in.";
        const QString network = "Network error. Please check your connection.";
        const QString tooMany = "Too many attempts. Please wait a moment and try again.";
        const QString other = "Something went wrong. Please try again.";
        QTest::newRow("message") << "AuthException: Invalid login credentials (status 400)" << wrong;
        QTest::newRow("code") << "AuthException: x (status 400, code invalid_credentials)" << wrong;
        QTest::newRow("unconfirmed") << "Email not confirmed" << unconfirmed;
        QTest::newRow("earlier rule wins") << "Email not confirmed after a network hiccup" << unconfirmed;
        QTest::newRow("network") << "x (network failure, code network_error)" << network;
        QTest::newRow("socket") << "SocketException: refused" << network;
        QTest::newRow("Network alone") << "Network is down" << other;
        QTest::newRow("too many") << "too many requests" << tooMany;
        QTest::newRow("rate limit") << "email rate limit exceeded" << tooMany;
        QTest::newRow("case-sensitive") << "INVALID LOGIN CREDENTIALS" << other;
        QTest::newRow("none") << "" << other;
    }
    void signInTexts() {
        QFETCH(QString, failure);
        QFETCH(QString, message);
        QCOMPARE(signInFriendlyError(failure), message);
    }

    // Sign-up has its own table: "weak_password network" gives the weak-password text before the
    // network rule is tried, and the sign-in credentials text falls through to the generic
    // message.
    void signUpTexts_data() {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("message");
        const QString exists = "An account with this email already exists. Try signing in.";
        const QString weak = "Password is too weak. Use at least 8 characters.";
        const QString network = "Network error. Please check your connection.";
        const QString tooMany = "Too many attempts. Please wait a moment and try again.";
        const QString other = "Something went wrong. Please try again.";
        QTest::newRow("registered") << "AuthException: User already registered (status 422)" << exists;
        QTest::newRow("been registered") << "A user has already been registered" << exists;
        QTest::newRow("weak code before network") << "weak_password network" << weak;
        QTest::newRow("should be") << "Password should be at least 6 characters" << weak;
        QTest::newRow("network") << "(network failure, code timeout)" << network;
        QTest::newRow("socket") << "SocketException" << network;
        QTest::newRow("Network alone") << "Network" << other;
        QTest::newRow("rate limit") << "rate limit" << tooMany;
        QTest::newRow("too many") << "too many requests" << tooMany;
        QTest::newRow("sign-in text is not sign-up's") << "Invalid login credentials" << other;
    }
    void signUpTexts() {
        QFETCH(QString, failure);
        QFETCH(QString, message);
        QCOMPARE(signUpFriendlyError(failure), message);
    }

    // The service's limits and its mailer, by their codes, in both tables.
    void serviceLimitsInBothTables_data() {
        // The same failure must give the same text in both tables. For over_email_send_rate_limit
        // the number of seconds is taken from the message: "after 42 seconds" gives "wait 42
        // seconds", and "after 1 second" gives "wait 1 seconds".
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("message");
        const QString tooMany = "Too many attempts. Please wait a moment and try again.";
        const QString noMailer =
            "The backend cannot send mail to this address yet: its mail server is not set up.";
        QTest::newRow("a mail a minute")
            << "AuthException: For security purposes, you can only request this after 42 seconds. (status "
               "429, code over_email_send_rate_limit)"
            << "Too many attempts. Please wait 42 seconds and try again.";
        QTest::newRow("one second")
            << "AuthException: For security purposes, you can only request this after "
               "1 second. (status 429, code over_email_send_rate_limit)"
            << "Too many attempts. Please wait 1 seconds and try again.";
        // The same limit code without a seconds phrase gives the generic too-many text.
        QTest::newRow("the hourly mail cap")
            << "AuthException: Email sending limit reached (status 429, code over_email_send_rate_limit)"
            << tooMany;
        QTest::newRow("requests")
            << "AuthException: Request limit reached (status 429, code over_request_rate_limit)" << tooMany;
        QTest::newRow("text messages")
            << "AuthException: x (status 429, code over_sms_send_rate_limit)" << tooMany;
        QTest::newRow("no mail server") << "AuthException: Email address \"jane@x.org\" cannot be used as it "
                                           "is not authorized (status 400, "
                                           "code email_address_not_authorized)"
                                        << noMailer;
        // A seconds phrase without a rate-limit code gives the generic failure, so seconds are
        // read only together with that code.
        QTest::newRow("seconds without a limit")
            << "AuthException: you can only request this after 42 seconds (status 400, code other)"
            << "Something went wrong. Please try again.";
    }
    void serviceLimitsInBothTables() {
        QFETCH(QString, failure);
        QFETCH(QString, message);
        QCOMPARE(signInFriendlyError(failure), message);
        QCOMPARE(signUpFriendlyError(failure), message);
    }

    // errorText takes a wording function. With a wording, a network failure wrapped in
    // AuthException maps to the network text. Without a wording, it shows the exception's own
    // message. A plain std::runtime_error is judged by its message, and a thrown int gives the
    // generic failure.
    void theAuthWordingsJudgeABackendFailureByAllThree() {
        const auto refused = std::make_exception_ptr(
            kit::backend::AuthException(kit::backend::BackendException::networkFailure(
                QStringLiteral("Could not reach the server: the connection was refused."), false)));
        QCOMPARE(kit::ui::errorText(refused, signInWording),
                 QStringLiteral("Network error. Please check your connection."));
        QCOMPARE(kit::ui::errorText(refused, signUpWording),
                 QStringLiteral("Network error. Please check your connection."));
        // Elsewhere the failure shows as the server's own words.
        QCOMPARE(kit::ui::errorText(refused),
                 QStringLiteral("Could not reach the server: the connection was refused."));
        const auto plain = std::make_exception_ptr(std::runtime_error("Invalid login credentials"));
        QCOMPARE(kit::ui::errorText(plain, signInWording),
                 QStringLiteral("Incorrect email or password. Please try again."));
        QCOMPARE(kit::ui::errorText(plain), QStringLiteral("Invalid login credentials"));
        QCOMPARE(kit::ui::errorText(std::make_exception_ptr(42), signUpWording),
                 QStringLiteral("Something went wrong. Please try again."));
    }
};

// QTEST_GUILESS_MAIN runs under QCoreApplication, since these tests create no widgets.
QTEST_GUILESS_MAIN(TestAuthRules)
#include "test_auth_rules.moc"

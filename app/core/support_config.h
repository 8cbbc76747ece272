#pragma once

#include <QCoro/QCoroTask>
#include <QString>

class QWidget;

namespace vorlin {

// The developer's contact page and the donation page; a link that is not https is not offered.
struct SupportConfig {
    static QString contactUrl();
    static QString donationUrl();
    static bool isContactEnabled();
    static bool isDonationEnabled();
    // Replaces the two links of the build (tests); restoreLinks() puts them back.
    static void overrideLinks(const QString& contact, const QString& donation);
    static void restoreLinks();
};

// Opens `url` in an outside application; when that fails, shows `failureMessage` in a snack bar of
// `context`'s window. Never fails itself.
QCoro::Task<void> openExternalUrl(QWidget* context, QString url, QString failureMessage);

// Opens the developer's contact page, or says "Couldn't open the contact page.".
void openContactPage(QWidget* context);

} // namespace vorlin

/*
 * Delivers mail and text messages by writing each one as a UTF-8 file in a folder.
 */
#include "mailer.h"

#include <QDateTime>
#include <QSaveFile>

namespace local_backend {

bool Mailer::send(const QString& to, const QString& subject, const QString& text) {
    return write(QStringLiteral("eml"),
                 QStringLiteral("To: %1\nSubject: %2\nContent-Type: text/plain; charset=utf-8\n\n%3\n")
                     .arg(to, subject, text));
}

bool Mailer::sendSms(const QString& to, const QString& text) {
    return write(QStringLiteral("sms"), QStringLiteral("To: %1\n\n%2\n").arg(to, text));
}

bool Mailer::write(const QString& extension, const QString& content) {
    // The UTC time to the millisecond, then the counter padded to six digits (7 gives "000007"),
    // so two messages in the same millisecond still get different names.
    const QString name = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmsszzz")) +
                         QStringLiteral("-%1.").arg(++m_sequence, 6, 10, QLatin1Char('0')) + extension;
    QSaveFile file(m_folder + u'/' + name);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(content.toUtf8());
    // The file appears under its name only on a successful commit, so a failed write leaves no
    // partial message.
    return file.commit();
}

} // namespace local_backend

#include "mailer.h"

#include <QDateTime>
#include <QSaveFile>

namespace local_backend {

bool Mailer::send(const QString& to, const QString& subject, const QString& text) {
    const QString name = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmsszzz")) +
                         QStringLiteral("-%1.eml").arg(++m_sequence, 6, 10, QLatin1Char('0'));
    QSaveFile file(m_folder + u'/' + name);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QString mail =
        QStringLiteral("To: %1\nSubject: %2\nContent-Type: text/plain; charset=utf-8\n\n%3\n")
            .arg(to, subject, text);
    file.write(mail.toUtf8());
    return file.commit();
}

} // namespace local_backend

#pragma once

#include <QString>

namespace local_backend {

// Writes outgoing mail and text messages as files into a folder, one file each, named so that they sort
// by time.
class Mailer {
public:
    explicit Mailer(QString folder)
        : m_folder(std::move(folder)) {}

    // Returns false when the file could not be written.
    bool send(const QString& to, const QString& subject, const QString& text);
    // A text message, as a ".sms" file in the same folder and sequence.
    bool sendSms(const QString& to, const QString& text);

private:
    bool write(const QString& extension, const QString& content);

    QString m_folder;
    int m_sequence = 0;
};

} // namespace local_backend

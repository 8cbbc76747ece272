#pragma once

#include <QString>

namespace local_backend {

// Writes outgoing mail as files into a folder, one file per mail, named so that they sort by time.
class Mailer {
public:
    explicit Mailer(QString folder)
        : m_folder(std::move(folder)) {}

    // Returns false when the file could not be written.
    bool send(const QString& to, const QString& subject, const QString& text);

private:
    QString m_folder;
    int m_sequence = 0;
};

} // namespace local_backend

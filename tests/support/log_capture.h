/*
 * Sends every Qt message into a static list while an instance lives, and restores the handler it
 * replaced when it is destroyed.
 */
#pragma once

// Everything logged while it lives, instead of the normal output.

#include <QString>
#include <QStringList>
#include <QtGlobal>

class LogCapture {
public:
    LogCapture() {
        s_lines.clear();
        // A captureless lambda is needed to convert to QtMessageHandler, which is why the lines
        // live in a static member.
        m_previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext&, const QString& text) { s_lines << text; });
    }
    ~LogCapture() { qInstallMessageHandler(m_previous); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    static QStringList lines() { return s_lines; }
    static QString all() { return s_lines.join(u'\n'); }

private:
    static inline QStringList s_lines;
    QtMessageHandler m_previous;
};

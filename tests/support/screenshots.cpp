/*
 * Swaps in a process-wide message handler for as long as a WarningRecorder lives, keeping warning
 * and critical text in a file-level list. Constructing one empties the list and chains the handler
 * it replaces; destroying one puts that handler back.
 */
#include "screenshots.h"

#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QWidget>

namespace {

QStringList g_warnings;
QtMessageHandler g_previous = nullptr;

void record(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if ((type == QtWarningMsg || type == QtCriticalMsg) &&
        !message.contains(QLatin1String("propagateSizeHints")))
        g_warnings << message;
    if (g_previous)
        g_previous(type, context, message);
}

} // namespace

WarningRecorder::WarningRecorder() {
    g_warnings.clear();
    g_previous = qInstallMessageHandler(record);
}

WarningRecorder::~WarningRecorder() {
    qInstallMessageHandler(g_previous);
    // Cleared so that a message arriving after restore cannot be forwarded to a stale handler.
    g_previous = nullptr;
}

QStringList WarningRecorder::warnings() const {
    return g_warnings;
}

void WarningRecorder::clear() {
    g_warnings.clear();
}

/*
 * Passes clipboard text straight to and from the application's global QGuiApplication clipboard,
 * with no copy or state of its own.
 */
#include "system_clipboard.h"

#include <QClipboard>
#include <QGuiApplication>

namespace vorlin::host {

void SystemClipboard::setText(const QString& text) {
    QGuiApplication::clipboard()->setText(text);
}

QString SystemClipboard::text() const {
    return QGuiApplication::clipboard()->text();
}

} // namespace vorlin::host

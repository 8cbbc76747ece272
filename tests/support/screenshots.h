#pragma once

#include "widget_helpers.h"

// Pictures of the screens for a person to look at, and the warnings logged while they were made.

#include <QString>
#include <QStringList>

class QWidget;

// Collects the warnings and critical messages logged while it lives, except the offscreen platform's
// notice about size hints; the former handler still receives every message.
class WarningRecorder {
public:
    WarningRecorder();
    ~WarningRecorder();
    WarningRecorder(const WarningRecorder&) = delete;
    WarningRecorder& operator=(const WarningRecorder&) = delete;

    QStringList warnings() const;
    void clear();
};

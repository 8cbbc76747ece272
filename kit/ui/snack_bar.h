#pragma once

#include <QColor>
#include <QString>

#include <chrono>
#include <functional>

class QWidget;

namespace kit::ui {

// The look of every snack bar; an invalid colour falls back to the window's palette (the bar is drawn
// in inverse: WindowText behind Window-coloured text).
struct SnackBarStyle {
    QColor background;
    QColor text;
    QColor border;
    QColor actionText;
    QColor errorBackground = QColor(0xB0, 0x00, 0x20);
    QColor errorText = QColor(Qt::white);
    int cornerRadius = 4;
    bool floating = false;
};

void setSnackBarStyle(const SnackBarStyle& style);
SnackBarStyle snackBarStyle();

struct SnackBarOptions {
    std::chrono::milliseconds duration = std::chrono::seconds(4);
    // The action button is shown when both are given; pressing it runs the callback and hides the bar.
    QString actionLabel;
    std::function<void()> onAction;
    // A failure: floats on the style's error colours unless `background`/`textColor` say otherwise.
    bool error = false;
    QColor background;
    QColor textColor;
};

// Shows `text` (always plain text) at the bottom of the top-level window of `anyWidgetInWindow`, or
// queues it behind the one already shown there.
void showSnackBar(QWidget* anyWidgetInWindow, const QString& text, SnackBarOptions options = {});

// Names the part of its window that snack bars go over and lift (the pages beside a navigation rail), so
// the controls around it neither move nor are covered. Without one, the whole window is that part.
void setSnackBarArea(QWidget* area);

// How the snack bar of a failed write looks: as any other, or on the error colour.
enum class FailureLook { plain, danger };

// The snack bar of a failed write: `prefix` ("Error: ", "Failed to save: ") and the failure's text.
void showWriteFailure(QWidget* anyWidgetInWindow, const QString& prefix, const QString& error,
                      FailureLook look = FailureLook::plain);

// Hides the bar shown in that window at once; the next queued one follows.
void hideCurrentSnackBar(QWidget* anyWidgetInWindow);

// Hides the shown bar and drops the queue.
void clearSnackBars(QWidget* anyWidgetInWindow);

// The text of the bar shown in that window, or an empty string. Meant for tests.
QString shownSnackBarText(QWidget* anyWidgetInWindow);

} // namespace kit::ui

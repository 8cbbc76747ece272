/*
 * Shows short messages over a window, one at a time per window. showSnackBar finds or makes a
 * SnackBarHost as a direct child of the top-level window and queues the text; the host builds a
 * SnackBar for the front entry, places it, and a single-shot timer hides it after its duration and
 * shows the next. Placement tries the bottom, then the top, of the window or of a visible widget
 * marked by setSnackBarArea, avoiding enabled controls the user can reach. When both would cover
 * one, the area's bottom margin grows to make room until the queue empties.
 */
#include "snack_bar.h"
#include "button_text.h"

#include <QAbstractButton>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <deque>

namespace kit::ui {

namespace {

// One style shared by every window, read when each bar is built, so bars already shown keep their
// look after setSnackBarStyle.
SnackBarStyle& currentStyle() {
    static SnackBarStyle style;
    return style;
}

// Formats the colour as a style-sheet rgba() value from its integer components.
QString cssColor(const QColor& c) {
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

constexpr int kFloatingSideMargin = 15;
constexpr int kFloatingBottomMargin = 10;
// Marks the widget named by setSnackBarArea.
constexpr const char* kAreaProperty = "snackBarArea";

// The part of `window` the user can reach now: the top open dialog, else the whole window.
QWidget* reachableScope(QWidget* window) {
    // A visible direct child named dialogBarrier becomes the scope; with several, the last in
    // child order wins.
    QWidget* scope = window;
    for (QObject* child : window->children())
        if (auto* w = qobject_cast<QWidget*>(child);
            w && w->isVisible() && w->objectName() == QLatin1String("dialogBarrier"))
            scope = w;
    return scope;
}

// A control is a button, anything that takes focus, or a widget with a pointing-hand cursor set on
// it.
bool isControl(const QWidget* w) {
    return qobject_cast<const QAbstractButton*>(w) || w->focusPolicy() != Qt::NoFocus ||
           (w->testAttribute(Qt::WA_SetCursor) && w->cursor().shape() == Qt::PointingHandCursor);
}

// Whether `area` (in the window's coordinates) lies over a control the user may need.
bool coversControl(QWidget* window, const QRect& area, const QWidget* bar) {
    // The bar and its children, separate windows, hidden or disabled widgets and non-controls are
    // skipped. Only each widget's visible part is tested, mapped into window coordinates, so a
    // control clipped by a scroll area counts only where it shows.
    QWidget* scope = reachableScope(window);
    for (QWidget* w : scope->findChildren<QWidget*>()) {
        if (w == bar || bar->isAncestorOf(w) || w->isWindow() || !w->isVisible() || !w->isEnabled() ||
            !isControl(w))
            continue;
        const QRect shown = w->visibleRegion().boundingRect();
        if (shown.isEmpty())
            continue;
        if (QRect(w->mapTo(window, shown.topLeft()), shown.size()).intersects(area))
            return true;
    }
    return false;
}

class SnackBar : public QWidget {
public:
    SnackBar(QWidget* window, const QString& text, const SnackBarOptions& options)
        : QWidget(window) {
        setObjectName(QStringLiteral("snackBar"));
        const SnackBarStyle& style = currentStyle();
        const QPalette& palette = window->palette();
        // Error bars always float with rounded corners; others float only when the style says so.
        m_floating = options.error || style.floating;
        m_radius = m_floating ? style.cornerRadius : 0;
        m_border = style.border;
        // Colours fall through the options, the error colours, the style, then the palette; by
        // default the bar takes WindowText as background and Window as text, the window's colours
        // swapped.
        m_background = options.background.isValid() ? options.background
                       : options.error              ? style.errorBackground
                       : style.background.isValid() ? style.background
                                                    : palette.color(QPalette::WindowText);
        const QColor textColor = options.textColor.isValid() ? options.textColor
                                 : options.error             ? style.errorText
                                 : style.text.isValid()      ? style.text
                                                             : palette.color(QPalette::Window);

        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(16, 14, 16, 14);
        layout->setSpacing(8);

        m_label = new QLabel(this);
        m_label->setObjectName(QStringLiteral("snackBarText"));
        // Plain text, so markup in the message shows as written.
        m_label->setTextFormat(Qt::PlainText);
        m_label->setWordWrap(true);
        m_label->setText(text);
        m_label->setStyleSheet(
            QStringLiteral("color: %1; background: transparent;").arg(cssColor(textColor)));
        layout->addWidget(m_label, 1);

        // The action shows only with both a label and a callback; the margins then shrink, since
        // the button brings its own padding. On an error bar it uses the text colour rather than
        // the link colour.
        if (!options.actionLabel.isEmpty() && options.onAction) {
            layout->setContentsMargins(16, 6, 8, 6);
            m_action = new QPushButton(buttonText(options.actionLabel), this);
            m_action->setObjectName(QStringLiteral("snackBarAction"));
            m_action->setFlat(true);
            m_action->setCursor(Qt::PointingHandCursor);
            const QColor actionColor =
                style.actionText.isValid() ? style.actionText : palette.color(QPalette::Link);
            m_action->setStyleSheet(
                QStringLiteral("QPushButton { color: %1; background: transparent; border: none; "
                               "padding: 8px; font-weight: 600; }")
                    .arg(cssColor(options.error ? textColor : actionColor)));
            layout->addWidget(m_action, 0, Qt::AlignVCenter);
        }
    }

    bool floating() const { return m_floating; }
    QLabel* label() const { return m_label; }
    QPushButton* action() const { return m_action; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The half-pixel inset keeps the 1-pixel border inside the widget; bars that do not float
        // get a radius of 0.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(m_border.isValid() ? QPen(m_border, 1) : Qt::NoPen);
        painter.setBrush(m_background);
        painter.drawRoundedRect(box, m_radius, m_radius);
    }

private:
    QLabel* m_label = nullptr;
    QPushButton* m_action = nullptr;
    QColor m_background;
    QColor m_border;
    int m_radius = 0;
    bool m_floating = false;
};

} // namespace

// One per top-level window: shows its snack bars one after another.
class SnackBarHost : public QObject {
    Q_OBJECT
public:
    // Parented to the window, so findChild finds it there and it is destroyed with it; the
    // window's resizes re-place the bar.
    explicit SnackBarHost(QWidget* window)
        : QObject(window)
        , m_window(window) {
        setObjectName(QStringLiteral("snackBarHost"));
        m_timer.setSingleShot(true);
        connect(&m_timer, &QTimer::timeout, this, &SnackBarHost::hideCurrent);
        window->installEventFilter(this);
    }

    // Looks only among the window's direct children; with create false, hiding or clearing makes
    // no host for a window that never showed a bar.
    static SnackBarHost* of(QWidget* anyWidget, bool create) {
        if (!anyWidget)
            return nullptr;
        QWidget* window = anyWidget->window();
        auto* host = window->findChild<SnackBarHost*>(QString(), Qt::FindDirectChildrenOnly);
        if (!host && create)
            host = new SnackBarHost(window);
        return host;
    }

    // A bar already showing stays; the new entry waits behind it.
    void enqueue(const QString& text, SnackBarOptions options) {
        m_queue.push_back({text, std::move(options)});
        if (!m_current)
            showNext();
    }

    void hideCurrent() {
        m_timer.stop();
        if (m_current) {
            m_current->hide();
            // Deleted later rather than at once, since hideCurrent can run from a click on the
            // bar's own action button.
            m_current->deleteLater();
            m_current = nullptr;
        }
        // The next bar keeps the room made, or the content would move twice.
        if (m_queue.empty())
            dropLift();
        showNext();
    }

    // The queue is emptied first, so hideCurrent finds nothing next and drops the lift.
    void clear() {
        m_queue.clear();
        hideCurrent();
    }

    QString shownText() const { return m_current ? m_current->label()->text() : QString(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Re-places on window resizes and on layout requests from the bar, as when its text
        // rewraps; the events are passed on.
        if ((watched == m_window && event->type() == QEvent::Resize) ||
            (watched == m_current.data() && event->type() == QEvent::LayoutRequest))
            place();
        return QObject::eventFilter(watched, event);
    }

private:
    struct Entry {
        QString text;
        SnackBarOptions options;
    };

    void showNext() {
        if (m_current || m_queue.empty())
            return;
        Entry entry = std::move(m_queue.front());
        m_queue.pop_front();
        auto* bar = new SnackBar(m_window, entry.text, entry.options);
        m_current = bar;
        bar->installEventFilter(this);
        if (QPushButton* action = bar->action()) {
            // onAction is copied into the lambda because the entry is gone once this returns; the
            // bar is hidden before the callback runs.
            connect(action, &QPushButton::clicked, this, [this, onAction = entry.options.onAction] {
                hideCurrent();
                onAction();
            });
        }
        place();
        bar->show();
        bar->raise();
        // A negative duration is clamped to zero, so the bar times out as soon as the event loop
        // runs.
        m_timer.start(std::max(entry.options.duration, std::chrono::milliseconds(0)));
    }

    // The part of the window the bar goes over: the named area when one is shown, else the window.
    QWidget* areaWidget() const {
        // findChildren searches all descendants; the first marked widget that is visible and in
        // this same window wins.
        for (QWidget* w : m_window->findChildren<QWidget*>()) {
            if (w->property(kAreaProperty).toBool() && w->isVisible() && w->window() == m_window)
                return w;
        }
        return m_window;
    }

    // At the bottom when it covers no control there, else at the top when it covers none there; else the
    // area's content is lifted above it for as long as it shows.
    void place() {
        SnackBar* bar = m_current.data();
        if (!bar)
            return;
        bar->ensurePolished();
        // While lifted, the bar stays on the area that was lifted, so bar and margin stay
        // together.
        QWidget* const over = m_lifted ? m_liftedArea.data() : areaWidget();
        const QRect area = over && over != m_window ? QRect(over->mapTo(m_window, QPoint(0, 0)), over->size())
                                                    : m_window->rect();
        const int side = bar->floating() ? kFloatingSideMargin : 0;
        const int margin = bar->floating() ? kFloatingBottomMargin : 0;
        const int width = std::max(0, area.width() - 2 * side);
        // A wrapping label makes the height depend on the width; it is capped to the area's height
        // less the margin.
        int height = bar->hasHeightForWidth() ? bar->heightForWidth(width) : bar->sizeHint().height();
        height = std::min(height, std::max(0, area.height() - margin));
        // E.g. a floating bar 48 high in an 800x600 window: width 800 - 30 = 770, bottom rect at y
        // = 599 + 1 - 10 - 48 = 542, top rect at y = 10.
        const QRect bottom(area.left() + side, area.bottom() + 1 - margin - height, width, height);
        const QRect top(area.left() + side, area.top() + margin, width, height);
        if (m_lifted) {
            // Once lifted, the margin follows the bar's height as it changes, and the bar stays at
            // the bottom.
            liftContent(over, height + margin);
            bar->setGeometry(bottom);
        } else if (!coversControl(m_window, bottom, bar)) {
            bar->setGeometry(bottom);
        } else if (!coversControl(m_window, top, bar)) {
            bar->setGeometry(top);
        } else {
            // Both places would cover a control, so the content is lifted by the bar's height plus
            // its margin and the bar goes at the bottom.
            liftContent(over ? over : m_window, height + margin);
            bar->setGeometry(bottom);
        }
        bar->raise();
    }

    // Makes room for the bar below the area's laid-out content; without a layout the bar stays over it.
    void liftContent(QWidget* over, int by) {
        // A widget without a layout is not lifted and m_lifted stays false, so the next place
        // tests the positions again.
        if (!over || !over->layout())
            return;
        if (!m_lifted) {
            m_lifted = true;
            m_liftedArea = over;
            m_marginsBefore = over->contentsMargins();
        }
        // Every lift is computed from the margins saved at the first one, so repeated placing does
        // not add up.
        QMargins margins = m_marginsBefore;
        margins.setBottom(margins.bottom() + by);
        if (over->contentsMargins() != margins)
            over->setContentsMargins(margins);
    }

    // Puts back the saved margins if the lifted area still exists.
    void dropLift() {
        if (!m_lifted)
            return;
        m_lifted = false;
        if (m_liftedArea)
            m_liftedArea->setContentsMargins(m_marginsBefore);
        m_liftedArea = nullptr;
    }

    QWidget* m_window;
    std::deque<Entry> m_queue;
    QPointer<SnackBar> m_current;
    QTimer m_timer;
    bool m_lifted = false;
    QPointer<QWidget> m_liftedArea;
    QMargins m_marginsBefore;
};

// Only marks the widget; areaWidget uses it only while it is visible and in the host's window.
void setSnackBarArea(QWidget* area) {
    if (area)
        area->setProperty(kAreaProperty, true);
}

void setSnackBarStyle(const SnackBarStyle& style) {
    currentStyle() = style;
}

SnackBarStyle snackBarStyle() {
    return currentStyle();
}

void showSnackBar(QWidget* anyWidgetInWindow, const QString& text, SnackBarOptions options) {
    if (SnackBarHost* host = SnackBarHost::of(anyWidgetInWindow, true))
        host->enqueue(text, std::move(options));
}

void hideCurrentSnackBar(QWidget* anyWidgetInWindow) {
    if (SnackBarHost* host = SnackBarHost::of(anyWidgetInWindow, false))
        host->hideCurrent();
}

void clearSnackBars(QWidget* anyWidgetInWindow) {
    if (SnackBarHost* host = SnackBarHost::of(anyWidgetInWindow, false))
        host->clear();
}

QString shownSnackBarText(QWidget* anyWidgetInWindow) {
    SnackBarHost* host = SnackBarHost::of(anyWidgetInWindow, false);
    return host ? host->shownText() : QString();
}

void showWriteFailure(QWidget* anyWidgetInWindow, const QString& prefix, const QString& error,
                      FailureLook look) {
    SnackBarOptions options;
    options.error = look == FailureLook::danger;
    // The error text follows the prefix with nothing between; only the danger look gives the error
    // colours.
    showSnackBar(anyWidgetInWindow, prefix + error, options);
}

} // namespace kit::ui

#include "snack_bar.moc"

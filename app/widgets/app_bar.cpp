/*
 * Builds a page bar and a sideways chip strip, plus helpers that tie a bar's search to a state
 * provider. The bar is one row: a hidden back slot, the title (or a title widget), an optional
 * search field right after the title, then the actions layout. The back arrow is made lazily;
 * given a callback it always shows, in automatic mode it is re-checked on show and after each
 * router location change. The strip overlays two fade cues on the viewport ends, placed and shown
 * from the hidden horizontal scroll bar's value and range, and turns wheel and focus events on its
 * viewport and chips into horizontal scrolling.
 */
#include "widgets/app_bar.h"

#include "core/vorlin_colors.h"
#include "widgets/icon_text_button.h"
#include "widgets/styled_text.h"

#include <routing/change_check.h>
#include <routing/router.h>
#include <state/consumer.h>
#include <state/state.h>

#include <QHBoxLayout>
#include <QLineEdit>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QShowEvent>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>

namespace vorlin {

AppBar::AppBar(const QString& title, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("appBar"));
    // `height` is the static member (56), which hides QWidget::height(); paintEvent therefore
    // calls QWidget::height() by name.
    setFixedHeight(height);
    m_row = new QHBoxLayout(this);
    // The left margin is 16 with no back arrow and 6 with one; setOnBack and updateAutoBack switch
    // between the two, so keep all three values in step.
    m_row->setContentsMargins(16, 0, 8, 0);
    m_row->setSpacing(0);

    // A back button sits in a slot 56 wide; the title starts 16 after it.
    m_backSlot = new QWidget(this);
    auto* slot = new QHBoxLayout(m_backSlot);
    // The 22 right margin is the gap between the arrow and the title; the slot stays hidden until
    // an arrow is asked for and shown.
    slot->setContentsMargins(0, 0, 22, 0);
    slot->setSpacing(0);
    m_backSlot->hide();
    m_row->addWidget(m_backSlot);

    m_title = new StyledText(title, TextRole::TitleLarge, this);
    m_title->setObjectName(QStringLiteral("appBarTitle"));
    // Stretch 1 lets the title take the free width, which pushes the actions layout to the bar's
    // end.
    m_row->addWidget(m_title, 1, Qt::AlignVCenter);

    m_actions = new QHBoxLayout;
    m_actions->setContentsMargins(0, 0, 0, 0);
    m_actions->setSpacing(4);
    m_row->addLayout(m_actions);
}

QString AppBar::title() const {
    return m_title->text();
}

void AppBar::setTitle(const QString& title) {
    m_title->setText(title);
}

// A previous title widget is deleted later, not at once. The new one goes right after the title,
// and the title stays hidden for good, because setSearching also keeps it hidden while a title
// widget exists.
void AppBar::setTitleWidget(QWidget* widget) {
    if (m_titleWidget)
        m_titleWidget->deleteLater();
    m_titleWidget = widget;
    widget->setParent(this);
    m_row->insertWidget(m_row->indexOf(m_title) + 1, widget, 1, Qt::AlignVCenter);
    m_title->setVisible(false);
    widget->setVisible(!m_searching);
}

void AppBar::ensureBack() {
    if (m_back)
        return;
    m_back = backArrow(QStringLiteral("appBarBack"), m_backSlot);
    m_backSlot->layout()->addWidget(m_back);
    // An explicit callback wins over the router; without one, the arrow pops only when the router
    // can pop, so a click on a root page does nothing.
    connect(m_back, &QAbstractButton::clicked, this, [this] {
        if (m_onBack) {
            m_onBack();
            return;
        }
        if (kit::routing::Router* router = kit::routing::Router::of(this); router && router->canPop())
            router->back();
    });
}

// Turning auto-back off makes updateAutoBack return early, so the slot stays visible whatever the
// router's state.
void AppBar::setOnBack(std::function<void()> onBack) {
    m_onBack = std::move(onBack);
    m_autoBack = false;
    ensureBack();
    m_backSlot->setVisible(true);
    m_row->setContentsMargins(6, 0, 8, 0);
}

// Turning it off does not hide the arrow: updateAutoBack returns early and leaves the current
// visibility as it is.
void AppBar::setAutoBack(bool automatic) {
    m_autoBack = automatic;
    if (automatic)
        ensureBack();
    updateAutoBack();
}

// The router can be null before the bar sits in a routed tree; showEvent calls this again once it
// is shown. The router connection is made only once, and its handler is deferred by a zero timer
// so canPop is read after the location change has been handled.
void AppBar::updateAutoBack() {
    if (!m_autoBack || !m_back)
        return;
    kit::routing::Router* router = kit::routing::Router::of(this);
    if (router && !m_routerConnection)
        m_routerConnection = connect(router, &kit::routing::Router::locationChanged, this,
                                     [this] { QTimer::singleShot(0, this, [this] { updateAutoBack(); }); });
    const bool shown = router && router->canPop();
    m_backSlot->setVisible(shown);
    m_row->setContentsMargins(shown ? 6 : 16, 0, 8, 0);
}

// Actions append in order; the search toggle is inserted at index 0, so it always comes before
// them.
void AppBar::addAction(QWidget* action) {
    action->setParent(this);
    m_actions->addWidget(action, 0, Qt::AlignVCenter);
}

void AppBar::enableSearch(const QString& hint) {
    // Calling it a second time keeps the first hint and field.
    if (m_search)
        return;
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("appBarSearch"));
    kit::routing::ignoreChanges(m_search);
    m_search->setPlaceholderText(hint);
    m_search->setFrame(false);
    // The toggle, which turns into a close icon, ends the search instead of a clear button.
    m_search->setClearButtonEnabled(false);
    m_search->hide();
    m_row->insertWidget(m_row->indexOf(m_title) + 1, m_search, 1, Qt::AlignVCenter);
    connect(m_search, &QLineEdit::textChanged, this, &AppBar::searchTextChanged);

    m_searchToggle = new IconButton(QStringLiteral("search"), 22, this);
    m_searchToggle->setObjectName(QStringLiteral("appBarSearchToggle"));
    m_searchToggle->setToolTip(QStringLiteral("Search"));
    m_actions->insertWidget(0, m_searchToggle, 0, Qt::AlignVCenter);
    connect(m_searchToggle, &QAbstractButton::clicked, this, [this] { setSearching(!m_searching); });
}

void AppBar::setSearching(bool searching) {
    // Without a field, or with no change, nothing happens, so searchingChanged fires only on a
    // real change.
    if (!m_search || searching == m_searching)
        return;
    m_searching = searching;
    m_search->setVisible(searching);
    m_title->setVisible(!searching && !m_titleWidget);
    if (m_titleWidget)
        m_titleWidget->setVisible(!searching);
    m_searchToggle->setIconName(searching ? QStringLiteral("close") : QStringLiteral("search"));
    m_searchToggle->setToolTip(searching ? QStringLiteral("Close search") : QStringLiteral("Search"));
    if (searching)
        m_search->setFocus(Qt::OtherFocusReason);
    emit searchingChanged(searching);
}

void AppBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const VorlinColors& p = tokens(this);
    painter.fillRect(rect(), p.surface());
    // A one-pixel line along the last row, drawn over the surface fill.
    if (m_bottomLine)
        painter.fillRect(QRect(0, QWidget::height() - 1, width(), 1), p.line());
}

void AppBar::setBottomLine(bool line) {
    m_bottomLine = line;
    update();
}

void AppBar::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    updateAutoBack();
}

namespace {

// The end of a chip strip that has more chips beyond it: a fade into the surface with a chevron; a click
// scrolls that way.
class StripCue : public QWidget {
public:
    // A fixed width of 32; ChipStrip gives it the viewport's height and places it.
    StripCue(bool right, QScrollBar* bar, QWidget* parent)
        : QWidget(parent)
        , m_right(right)
        , m_bar(bar) {
        setObjectName(right ? QStringLiteral("chipStripMoreRight") : QStringLiteral("chipStripMoreLeft"));
        setCursor(Qt::PointingHandCursor);
        setFixedWidth(32);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor surface = tokens(this).surface();
        QColor clear = surface;
        clear.setAlpha(0);
        // The fade runs from clear at the inner edge to solid surface: for a 32-wide right cue,
        // clear at x 0 up to solid at 19.2, with the outer part solid.
        QLinearGradient fade(m_right ? QPointF(0, 0) : QPointF(width(), 0),
                             m_right ? QPointF(width() * 0.6, 0) : QPointF(width() * 0.4, 0));
        fade.setColorAt(0, clear);
        fade.setColorAt(1, surface);
        painter.fillRect(rect(), fade);
        painter.setPen(QPen(tokens(this).muted(), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // The chevron's apex sits 12 from the outer edge and its arms 4 further inward, so it
        // points outward: in a right cue 32 wide, apex at 20 and arms at 16, 5 above and below the
        // middle.
        const qreal x = m_right ? width() - 12 : 12;
        const qreal dx = m_right ? -4 : 4;
        const qreal y = height() / 2.0;
        painter.drawPolyline(QPolygonF({QPointF(x + dx, y - 5), QPointF(x, y), QPointF(x + dx, y + 5)}));
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        // The cue scrolls only on a left release still inside it, by half a page but never less
        // than 40: a page step of 300 moves 150, one of 60 moves 40; QScrollBar clamps the result
        // to its range.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            m_bar->setValue(m_bar->value() + (m_right ? 1 : -1) * std::max(40, m_bar->pageStep() / 2));
    }

private:
    bool m_right;
    QScrollBar* m_bar;
};

} // namespace

ChipStrip::ChipStrip(QWidget* parent)
    : QScrollArea(parent) {
    setObjectName(QStringLiteral("chipStrip"));
    setFixedHeight(44);
    setFrameShape(QFrame::NoFrame);
    // The scroll bars are never shown, but the horizontal one still tracks value and range, and
    // the cues and the wheel drive it.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(true);
    viewport()->setAutoFillBackground(false);
    viewport()->installEventFilter(this);
    auto* chips = new QWidget(this);
    chips->setAutoFillBackground(false);
    m_row = new QHBoxLayout(chips);
    m_row->setContentsMargins(16, 8, 16, 8);
    m_row->setSpacing(8);
    // The trailing stretch keeps the chips at the start; addChip inserts before it.
    m_row->addStretch(1);
    setWidget(chips);
    // The cues are children of the scroll area, not of the viewport, so they stay fixed while the
    // content scrolls; placeCues raises them above it.
    m_moreLeft = new StripCue(false, horizontalScrollBar(), this);
    m_moreRight = new StripCue(true, horizontalScrollBar(), this);
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { placeCues(); });
    connect(horizontalScrollBar(), &QScrollBar::rangeChanged, this, [this] { placeCues(); });
    placeCues();
}

void ChipStrip::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    placeCues();
}

void ChipStrip::placeCues() {
    const QScrollBar* bar = horizontalScrollBar();
    const QRect shown = viewport()->geometry();
    m_moreLeft->setGeometry(shown.left(), shown.top(), m_moreLeft->width(), shown.height());
    // The right cue ends at the viewport's last column, since QRect::right() is one less than left
    // plus width.
    m_moreRight->setGeometry(shown.right() + 1 - m_moreRight->width(), shown.top(), m_moreRight->width(),
                             shown.height());
    // When the chips fit, the range is 0 to 0 and neither cue shows.
    m_moreLeft->setVisible(bar->value() > bar->minimum());
    m_moreRight->setVisible(bar->value() < bar->maximum());
    m_moreLeft->raise();
    m_moreRight->raise();
}

void ChipStrip::addChip(QWidget* chip) {
    m_row->insertWidget(m_row->count() - 1, chip);
    // Its chips are one Tab stop (see VorlinChip); the strip scrolls to the focused one.
    chip->installEventFilter(this);
}

bool ChipStrip::eventFilter(QObject* watched, QEvent* event) {
    // A FocusIn reaches the filter only from a chip, since addChip installs it on each one.
    // Scrolling keeps 16 px beside the chip to match the row's margins, and returning false still
    // lets the chip take focus.
    if (event->type() == QEvent::FocusIn && watched != viewport()) {
        ensureWidgetVisible(static_cast<QWidget*>(watched), 16, 0);
        return false;
    }
    if (watched != viewport() || event->type() != QEvent::Wheel)
        return QScrollArea::eventFilter(watched, event);
    auto* wheel = static_cast<QWheelEvent*>(event);
    // A vertical delta wins over a horizontal one and is halved; subtracting it turns wheel-down
    // (−120) into a move of +60 to the right. Returning true keeps the viewport from handling the
    // wheel itself.
    const int delta = wheel->angleDelta().y() != 0 ? wheel->angleDelta().y() : wheel->angleDelta().x();
    QScrollBar* bar = horizontalScrollBar();
    bar->setValue(bar->value() - delta / 2);
    return true;
}

void ChipStrip::paintEvent(QPaintEvent*) {
    // The viewport does not fill its own background, so the strip paints the surface colour behind
    // the chips.
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), tokens(this).surface());
}

QString countLine(int shown, int total, const QString& singular, const QString& plural) {
    // The first form applies only while fewer are shown than exist: (2, 7) gives "2 of 7 actions".
    // Otherwise `shown` is ignored and the singular applies only to exactly 1, so (0, 0) gives "0
    // actions".
    if (shown < total)
        return QStringLiteral("%1 of %2 %3").arg(shown).arg(total).arg(plural);
    return QStringLiteral("%1 %2").arg(total).arg(total == 1 ? singular : plural);
}

StyledText* countLineText(const QString& objectName, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(16, 12, 16, 8);
    auto* text = new StyledText(QString(), TextRole::BodySmall, box);
    text->setObjectName(objectName);
    text->setWeight(500);
    text->setColorToken(VorlinColors::ink3Token);
    row->addWidget(text);
    // The returned text's parent widget is the padded box; the caller must add that box, not the
    // text, to its layout.
    return text;
}

void keepSearchIn(AppBar* bar, kit::state::ConsumerWidget* screen,
                  const kit::state::StateProvider<QString>& query) {
    // `query` is held by reference and must outlive `screen`, the connection context that ends
    // both connections. Storing only when the lower-cased text differs avoids setting the same
    // value again.
    QObject::connect(bar, &AppBar::searchTextChanged, screen, [screen, &query](const QString& text) {
        kit::state::ProviderContainer* container = screen->container();
        const QString lower = text.toLower();
        if (container->read(query) != lower)
            container->notifier(query)->set(lower);
    });
    QObject::connect(bar, &AppBar::searchingChanged, screen, [bar, screen, &query](bool searching) {
        if (searching)
            return;
        // Blocking the field's signals keeps clear() from emitting searchTextChanged, so the query
        // is set to empty only once, here.
        const QSignalBlocker blocker(bar->searchField());
        bar->searchField()->clear();
        screen->container()->notifier(query)->set(QString());
    });
}

void restoreSearch(AppBar* bar, kit::state::ConsumerWidget* screen,
                   const kit::state::StateProvider<QString>& query) {
    // Needs enableSearch to have run first, since searchField() is null until then.
    const QString text = screen->container()->read(query);
    {
        // The blocker keeps this restore from being written back into the query it came from.
        const QSignalBlocker blocker(bar->searchField());
        bar->searchField()->setText(text);
    }
    if (!text.isEmpty())
        bar->setSearching(true);
}

} // namespace vorlin

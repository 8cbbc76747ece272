/*
 * Builds the settings page: an app bar over a scrolling column of section labels, a theme
 * segmented control and `SettingsRow` buttons. Each row is wired to a route push or to a detached
 * coroutine. `rebuild` runs from the watched providers and brings the theme selection and the
 * log-out subtitle in line with the current state. `chooseTheme` maps a segment back to a mode and
 * stores it. The same file provides the list, divider and row pieces that the other settings
 * screens share.
 */
#include "screens/settings/settings_screen.h"

#include "core/app_theme.h"
#include "core/support_config.h"
#include "core/vorlin_colors.h"
#include "providers/auth_providers.h"
#include "providers/auth_service.h"
#include "providers/theme_mode_provider.h"
#include "services/update_service.h"
#include "widgets/app_bar.h"
#include "widgets/detail_scaffolds.h"
#include "widgets/painting.h"
#include "widgets/segmented_control.h"
#include "widgets/styled_text.h"

#include <async/async.h>
#include <routing/router.h>
#include <ui/button_text.h>
#include <ui/dialog.h>
#include <ui/snack_bar.h>

#include <QFrame>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vorlin {

namespace {

// Indexed in the same order as the segments built in the constructor; `rebuild` and `chooseTheme`
// use it to convert between a mode and a segment index.
const ThemeMode kModes[] = {ThemeMode::Light, ThemeMode::Dark, ThemeMode::System};

// `_SectionLabel`: the text in upper case, in the small label style.
QWidget* sectionLabel(const QString& text, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(16, 16, 16, 6);
    auto* label = new StyledText(text.toUpper(), TextRole::LabelSmall, box);
    label->setObjectName(QStringLiteral("settingsSection"));
    row->addWidget(label);
    return box;
}

} // namespace

// The divider variant styles the line, and the fixed height of 1 keeps it one pixel tall.
QFrame* settingsDivider(QWidget* parent) {
    auto* line = new QFrame(parent);
    setVariant(line, variant::divider);
    line->setFrameShape(QFrame::HLine);
    line->setFixedHeight(1);
    return line;
}

// With `widgetResizable` on, the list stretches to the viewport width. Neither the viewport nor
// the list fills its background, so the page behind shows through.
ScrollingList scrollingList(QWidget* parent, const QMargins& margins, int spacing) {
    auto* scroll = new QScrollArea(parent);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->viewport()->setAutoFillBackground(false);
    auto* list = new QWidget(scroll);
    list->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(margins);
    column->setSpacing(spacing);
    scroll->setWidget(list);
    return {scroll, list, column};
}

// The title is stored as the button text and painted through `shownText`. Strong focus lets a row
// take keyboard focus and show the ring. `WA_Hover` repaints the row when the mouse enters or
// leaves, so the hover fill follows the mouse.
SettingsRow::SettingsRow(const QString& icon, const QString& title, const QString& subtitle,
                         Trailing trailing, bool danger, QWidget* parent)
    : QAbstractButton(parent)
    , m_icon(icon)
    , m_subtitle(subtitle)
    , m_trailing(trailing)
    , m_danger(danger) {
    kit::ui::setButtonText(this, title);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
}

void SettingsRow::setSubtitle(const QString& subtitle) {
    m_subtitle = subtitle;
    update();
}

QSize SettingsRow::sizeHint() const {
    return QSize(360, 64);
}

void SettingsRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const VorlinColors& palette = tokens(this);
    // The pressed colour takes precedence over the hover colour.
    if (isDown() || underMouse())
        painter.fillRect(rect(), isDown() ? palette.pressed() : palette.hover());
    // The ring is a rounded rectangle inset by 1 pixel, so the 2-pixel pen stays inside the row.
    if (hasFocus())
        painter.strokePath(
            [this] {
                QPainterPath p;
                p.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6, 6);
                return p;
            }(),
            QPen(palette.ring(), 2));
    // Danger rows paint both the icon and the title in the danger colour.
    const QColor accent = m_danger ? palette.danger() : palette.ink2();
    paintIcon(painter, m_icon, QRectF(16, (height() - 24) / 2.0, 24, 24), accent);
    const qreal left = 56;
    qreal right = width() - 16;
    // A trailing mark takes space from the right edge. With a width of 360, `right` starts at 344;
    // a chevron of 22 plus a gap of 12 moves it to 310, leaving 310 − 56 = 254 for the text.
    if (m_trailing != Trailing::None) {
        const qreal size = m_trailing == Trailing::Chevron ? 22 : 18;
        paintIcon(painter,
                  m_trailing == Trailing::Chevron ? QStringLiteral("chevron_right")
                                                  : QStringLiteral("open_in_new"),
                  QRectF(right - size, (height() - size) / 2.0, size, size), palette.muted());
        right -= size + 12;
    }
    const TextStyle& titleStyle = textStyles().style(TextRole::BodyLarge);
    const TextStyle& subtitleStyle = textStyles().style(TextRole::BodySmall);
    // Centres the title and subtitle as one block with a 2-pixel gap. For example, with a height
    // of 64 and line heights of 24 and 16, top = (64 − 24 − 16 − 2) / 2 = 11.
    const qreal top = (height() - titleStyle.lineHeight() - subtitleStyle.lineHeight() - 2) / 2.0;
    paintTextLine(painter, titleStyle.font(), titleStyle.lineHeight(), QPointF(left, top),
                  kit::ui::shownText(text()), m_danger ? palette.danger() : palette.ink(), right - left);
    paintTextLine(painter, subtitleStyle.font(), subtitleStyle.lineHeight(),
                  QPointF(left, top + titleStyle.lineHeight() + 2), m_subtitle, palette.muted(),
                  right - left);
}

SettingsScreen::SettingsScreen(QWidget* parent)
    : ConsumerWidget(parent) {
    setObjectName(QStringLiteral("settingsScreen"));
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    auto* bar = new AppBar(QStringLiteral("Settings"), this);
    bar->setObjectName(QStringLiteral("settingsAppBar"));
    page->addWidget(bar);

    // The scroll area gets stretch 1, so it fills the height below the app bar.
    const ScrollingList content = scrollingList(this, QMargins(0, 0, 0, 24), 0);
    QWidget* list = content.list;
    QVBoxLayout* column = content.column;
    page->addWidget(content.scroll, 1);

    column->addWidget(sectionLabel(QStringLiteral("Appearance"), list));
    // Starts on index 2 (System) until `rebuild` selects the watched mode.
    m_theme = new SegmentedControl({{QStringLiteral("Light"), QStringLiteral("light_mode")},
                                    {QStringLiteral("Dark"), QStringLiteral("dark_mode")},
                                    {QStringLiteral("System"), QStringLiteral("brightness_auto")}},
                                   2, list);
    m_theme->setObjectName(QStringLiteral("themeSegments"));
    connect(m_theme, &SegmentedControl::selectionChanged, this, &SettingsScreen::chooseTheme);
    auto* themeBox = new QWidget(list);
    auto* themeRow = new QHBoxLayout(themeBox);
    themeRow->setContentsMargins(16, 4, 16, 12);
    themeRow->addWidget(m_theme);
    themeRow->addStretch(1);
    column->addWidget(themeBox);

    // Creates a row inside the list, appends it to the column and returns it, so the caller can
    // connect its click.
    const auto addRow = [&](const char* name, const QString& icon, const QString& title,
                            const QString& subtitle, SettingsRow::Trailing trailing, bool danger = false) {
        auto* row = new SettingsRow(icon, title, subtitle, trailing, danger, list);
        row->setObjectName(QString::fromLatin1(name));
        column->addWidget(row);
        return row;
    };
    using Trailing = SettingsRow::Trailing;
    column->addWidget(settingsDivider(list));
    connect(addRow("notificationsRow", QStringLiteral("notifications"), QStringLiteral("Notifications"),
                   QStringLiteral("Reminders, push, and digest options"), Trailing::Chevron),
            &QAbstractButton::clicked, this, [this] { push(QStringLiteral("/settings/notifications")); });
    column->addWidget(settingsDivider(list));
    connect(addRow("anthropicRow", QStringLiteral("key"), QStringLiteral("Anthropic API Key"),
                   QStringLiteral("Used for resume import and AI features"), Trailing::Chevron),
            &QAbstractButton::clicked, this, [this] { push(QStringLiteral("/settings/anthropic")); });
    column->addWidget(settingsDivider(list));
    connect(addRow("updatesRow", QStringLiteral("system_update"), QStringLiteral("Check for Updates"),
                   QStringLiteral("Vorlin updates itself automatically"), Trailing::Chevron),
            &QAbstractButton::clicked, this, [] {
                // The updater shows the outcome in its own windows; a failure is only logged.
                kit::async::runDetached(UpdateService::instance().checkForUpdates(),
                                        QStringLiteral("Checking for updates"));
            });

    // The Support label is added only when at least one support row follows it.
    if (SupportConfig::isDonationEnabled() || SupportConfig::isContactEnabled()) {
        column->addWidget(settingsDivider(list));
        column->addWidget(sectionLabel(QStringLiteral("Support"), list));
    }
    if (SupportConfig::isDonationEnabled())
        connect(addRow("donationRow", QStringLiteral("favorite_border"), QStringLiteral("Support Vorlin"),
                       QStringLiteral("Help fund development"), Trailing::External),
                &QAbstractButton::clicked, this, [this] {
                    kit::async::runDetached(
                        openExternalUrl(this, SupportConfig::donationUrl(),
                                        QStringLiteral("Couldn't open the donation page.")),
                        QStringLiteral("Opening the donation page"));
                });
    if (SupportConfig::isContactEnabled())
        connect(addRow("contactRow", QStringLiteral("mail"), QStringLiteral("Contact Developer"),
                       QStringLiteral("Questions, feedback, or bug reports"), Trailing::External),
                &QAbstractButton::clicked, this, [this] {
                    kit::async::runDetached(
                        openExternalUrl(this, SupportConfig::contactUrl(),
                                        QStringLiteral("Couldn't open the contact page.")),
                        QStringLiteral("Opening the contact page"));
                });

    column->addWidget(settingsDivider(list));
    column->addWidget(sectionLabel(QStringLiteral("Account"), list));
    // The log-out row is kept in a member because `rebuild` updates its subtitle.
    m_logOut =
        addRow("logOutRow", QStringLiteral("logout"), QStringLiteral("Log Out"), QString(), Trailing::None);
    connect(m_logOut, &QAbstractButton::clicked, this,
            [this] { kit::async::runDetached(confirmSignOut(), QStringLiteral("Logging out")); });
    column->addWidget(settingsDivider(list));
    connect(addRow("deleteAccountRow", QStringLiteral("delete_forever"), QStringLiteral("Delete Account"),
                   QStringLiteral("Permanently remove your account and data"), Trailing::Chevron, true),
            &QAbstractButton::clicked, this, [this] { push(QStringLiteral("/settings/delete-account")); });
    column->addStretch(1);
}

void SettingsScreen::rebuild() {
    // Watching the provider reruns `rebuild` whenever the mode changes. If no entry in `kModes`
    // matches, the selection is left unchanged.
    const ThemeMode mode = watch(themeModeProvider);
    for (int i = 0; i < 3; ++i)
        if (kModes[i] == mode)
            m_theme->setSelectedIndex(i);
    const std::optional<kit::backend::User> user = watch(currentUserProvider);
    // The subtitle shows the signed-in email; with no user, or an empty email, it shows the
    // generic line.
    m_logOut->setSubtitle(user && !user->email.isEmpty() ? user->email
                                                         : QStringLiteral("End this session on this device"));
}

void SettingsScreen::chooseTheme(int index) {
    // Ignores indices outside the three segments, including a negative "no selection".
    if (index < 0 || index >= 3)
        return;
    const ThemeMode mode = kModes[index];
    const std::shared_ptr<ThemeModeNotifier> theme = notifier(themeModeProvider);
    // Picking the mode that is already current stores nothing.
    if (theme->state() == mode)
        return;
    kit::async::runDetached(theme->setMode(mode), QStringLiteral("Storing the theme mode"));
}

void SettingsScreen::push(const QString& location) {
    // The router is found from the widget tree. It is held by `QPointer` and checked again inside
    // the task, because the push runs later and the router may be gone by then.
    QPointer<kit::routing::Router> router = kit::routing::Router::of(this);
    if (!router)
        return;
    kit::async::runDetached(
        [router, location]() -> QCoro::Task<void> {
            if (router)
                co_await router->push(location);
        },
        QStringLiteral("Opening ") + location);
}

QCoro::Task<void> SettingsScreen::confirmSignOut() {
    // The window is taken first, so that a later message still reaches it.
    const QPointer<QWidget> host = window();
    // The auth service is read once, without watching, before the dialog is awaited.
    const std::shared_ptr<AuthService> auth = read(authServiceProvider);
    const QString title = QStringLiteral("Log out?");
    const QString message =
        QStringLiteral("Your data stays in your account and syncs back when you sign in again.");
    const QString cancel = QStringLiteral("Cancel");
    const QString confirm = QStringLiteral("Log out");
    // Choosing Cancel leaves the session untouched.
    const bool yes = co_await kit::ui::confirmDialog(this, title, message, cancel, confirm);
    if (!yes)
        co_return;
    try {
        co_await auth->signOut();
    } catch (...) {
        // A sign-out failure is reported as a snack bar on the saved window, and only if that
        // window still exists.
        const QString error = errorText(std::current_exception());
        if (host)
            kit::ui::showSnackBar(host, QStringLiteral("Couldn't log out: ") + error);
    }
}

} // namespace vorlin

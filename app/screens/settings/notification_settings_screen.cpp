/*
 * Edits the user's notification and reminder settings on a local working copy. A provider loads
 * the stored settings for the current user; rebuild takes its first value as both m_copy, which
 * the controls edit, and m_stored, the last saved state, and stops following the provider after
 * that. Every control writes through edit, which applies a Changes to m_copy and redraws all
 * controls through showCopy. store uploads a snapshot of the copy and merges the backend's answer
 * with edits made during the request, while holdsEdits compares copy and stored so the
 * unsaved-work guard can warn or save on leaving. Notification permission is asked once at
 * construction and gates the system switch.
 */
#include "screens/settings/notification_settings_screen.h"

#include "core/app_theme.h"
#include "core/vorlin_colors.h"
#include "providers/auth_providers.h"
#include "providers/auth_service.h"
#include "providers/repository_providers.h"
#include "screens/auth/auth_widgets.h"
#include "screens/settings/phone_verify_dialog.h"
#include "screens/settings/settings_screen.h"
#include "widgets/app_bar.h"
#include "widgets/detail_scaffolds.h"
#include "widgets/form_fields.h"
#include "widgets/load_failure.h"
#include "widgets/painting.h"
#include "widgets/styled_text.h"
#include "widgets/time_picker.h"
#include "widgets/toggle_switch.h"
#include "widgets/unsaved_work_guard.h"
#include "widgets/vorlin_chip.h"

#include <async/async.h>
#include <platform/platform.h>
#include <ui/centered_message.h>
#include <ui/flow_layout.h>
#include <ui/progress_ring.h>
#include <ui/snack_bar.h>

#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSlider>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace vorlin {

using kit::state::AsyncValue;
using kit::state::FutureProvider;
using kit::state::Ref;

namespace {

// Watches the current user, so a sign-in change refetches; with no user it resolves to defaults
// for an empty id without calling the repository. Disposed when no screen watches it.
const FutureProvider<NotificationSettings> notifSettingsProvider{
    [](Ref& ref) -> QCoro::Task<NotificationSettings> {
        const std::optional<kit::backend::User> user = ref.watch(currentUserProvider);
        if (!user)
            co_return NotificationSettings::defaults(QString());
        const std::shared_ptr<ReminderRepository> repository = ref.watch(reminderRepositoryProvider);
        co_return co_await repository->fetchNotificationSettings(user->id);
    },
    {.autoDispose = true, .name = "notifSettings"}};

struct LeadTime {
    int minutes;
    const char* label;
};
// Chip index follows this order; the chip loop indexes this table by m_chips' size, so both must
// hold the same count.
constexpr LeadTime kLeadTimes[] = {{15, "15 min"},   {30, "30 min"},     {60, "1 hour"},
                                   {120, "2 hours"}, {1440, "24 hours"}, {2880, "48 hours"}};

// `_SectionTitle`: small title style, semi-bold, in the primary colour.
StyledText* sectionTitle(const QString& text, QWidget* parent) {
    auto* title = new StyledText(text, TextRole::TitleSmall, parent);
    title->setObjectName(QStringLiteral("notifSection"));
    title->setWeight(600);
    title->setColorToken(VorlinColors::accentToken);
    return title;
}

StyledText* mutedText(const QString& text, QWidget* parent) {
    auto* label = new StyledText(text, TextRole::BodySmall, parent);
    label->setColorToken(VorlinColors::mutedToken);
    label->setWrap(true);
    return label;
}

// A title over a subtitle with the switch at the end.
QWidget* switchRow(ToggleSwitch* toggle, const QString& title, const QString& subtitle, QWidget* parent) {
    // The toggle is reparented into the row and sits at the end, vertically centred, while the two
    // texts take the stretch.
    auto* row = new QWidget(parent);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 4, 0, 4);
    line->setSpacing(16);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(new StyledText(title, TextRole::BodyLarge, row));
    texts->addWidget(mutedText(subtitle, row));
    line->addLayout(texts, 1);
    toggle->setParent(row);
    line->addWidget(toggle, 0, Qt::AlignVCenter);
    return row;
}

} // namespace

// A quiet-hour tile: the caption over the time text, on a rounded outlined card.
class TimeTile : public QAbstractButton {
public:
    TimeTile(const QString& caption, QWidget* parent)
        : QAbstractButton(parent)
        , m_caption(caption) {
        // The time shown is the button's own text, set by showCopy.
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setAttribute(Qt::WA_Hover);
    }
    QSize sizeHint() const override { return QSize(160, 72); }
    QSize minimumSizeHint() const override { return QSize(100, 72); }

protected:
    // Fills on hover or press and thickens the outline to 2px with the focus colour; the caption
    // sits at 16,12 and the time one caption line plus 14px lower, both clipped to the width less
    // 16px padding per side.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const VorlinColors& palette = tokens(this);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        if (isDown() || underMouse())
            painter.fillPath(shape, isDown() ? palette.pressed() : palette.hover());
        painter.strokePath(shape, QPen(hasFocus() ? palette.ring() : palette.line(), hasFocus() ? 2 : 1));
        const TextStyle& captionStyle = textStyles().style(TextRole::LabelMedium);
        const TextStyle& timeStyle = textStyles().style(TextRole::TitleLarge);
        paintTextLine(painter, captionStyle.font(), captionStyle.lineHeight(), QPointF(16, 12), m_caption,
                      palette.muted(), width() - 32);
        paintTextLine(painter, timeStyle.font(), timeStyle.lineHeight(),
                      QPointF(16, 14 + captionStyle.lineHeight()), text(), palette.ink(), width() - 32);
    }

private:
    QString m_caption;
};

// Parses "HH:MM", falling back per part: "7:5" gives 07:05, "25:30" gives 21:30, and an empty or
// unparsable string gives 21:00.
QTime quietHourStartingTime(const QString& text) {
    const QStringList parts = text.split(u':');
    bool hourOk = false;
    int hour = parts.value(0).toInt(&hourOk);
    if (!hourOk || hour < 0 || hour > 23)
        hour = 21;
    bool minuteOk = false;
    int minute = parts.size() > 1 ? parts.at(1).toInt(&minuteOk) : 0;
    if (!minuteOk || minute < 0 || minute > 59)
        minute = 0;
    return QTime(hour, minute);
}

QString quietHourText(const QTime& time) {
    // Zero-pads both parts, so 7:05 becomes "07:05", the form quietHourStartingTime reads back.
    return QStringLiteral("%1:%2")
        .arg(time.hour(), 2, 10, QLatin1Char('0'))
        .arg(time.minute(), 2, 10, QLatin1Char('0'));
}

NotificationSettingsScreen::NotificationSettingsScreen(QWidget* parent)
    : ConsumerWidget(parent) {
    setObjectName(QStringLiteral("notificationSettingsScreen"));
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    auto* bar = new AppBar(QStringLiteral("Notification Settings"), this);
    bar->setAutoBack(true);
    m_barSave = new QPushButton(QStringLiteral("Save"), bar);
    m_barSave->setObjectName(QStringLiteral("notifBarSave"));
    setVariant(m_barSave, variant::filled);
    // The box adds an 8px right margin and stays hidden until rebuild finds a loaded copy.
    auto* barSaveBox = new QWidget(bar);
    auto* barSaveRow = new QHBoxLayout(barSaveBox);
    barSaveRow->setContentsMargins(0, 0, 8, 0);
    barSaveRow->addWidget(m_barSave);
    bar->addAction(barSaveBox);
    barSaveBox->hide();
    page->addWidget(bar);

    m_body = new QStackedWidget(this);
    // Three pages share the body: loading, error and content; rebuild picks one.
    m_loading = kit::ui::centredLoading(m_body);
    m_loading->setObjectName(QStringLiteral("notifLoading"));
    m_body->addWidget(m_loading);
    m_error = new LoadFailure(
        {.name = QStringLiteral("notifError"), .retryName = QStringLiteral("notifRetry")},
        [this] { invalidate(notifSettingsProvider); }, m_body);
    m_body->addWidget(m_error);
    m_content = buildContent(m_body);
    m_body->addWidget(m_content);
    page->addWidget(m_body, 1);

    const auto startSave = [this] {
        kit::async::runDetached(save(), QStringLiteral("Saving reminder settings"));
    };
    connect(m_barSave, &QPushButton::clicked, this, startSave);
    connect(m_save, &QPushButton::clicked, this, startSave);
    // Leaving with unsaved edits shows the message and can save through store, whose bool tells
    // the guard whether saving succeeded.
    guardUnsavedWork(this, {.holdsWork = [this] { return holdsEdits(); },
                            .message = [] { return QStringLiteral("Your reminder settings are not saved."); },
                            .save = [this] { return store(); }});
    // Asked once per screen; until it answers the system switch stays disabled and off.
    kit::async::runDetached(askNotificationServer(), QStringLiteral("Asking for a notification server"));
}

QCoro::Task<void> NotificationSettingsScreen::askNotificationServer() {
    kit::async::Mounted<NotificationSettingsScreen> mounted(this);
    bool answered = false;
    try {
        // Any exception is logged and counts as no answer, leaving the system switch disabled.
        answered = co_await kit::platform::Platform::instance().notifications().requestPermission();
    } catch (...) {
        kit::async::logCurrentException(QStringLiteral("Asking for a notification server"));
    }
    if (!mounted)
        co_return;
    m_serverAnswered = answered;
    // Redraws so the system switch follows the answer; showCopy does nothing if the settings are
    // not loaded yet.
    showCopy();
}

QWidget* NotificationSettingsScreen::buildContent(QWidget* parent) {
    const ScrollingList content = scrollingList(parent, QMargins(16, 16, 16, 24), 12);
    content.scroll->setObjectName(QStringLiteral("notifContent"));
    QWidget* list = content.list;
    QVBoxLayout* column = content.column;

    column->addWidget(sectionTitle(QStringLiteral("General"), list));
    m_system = new ToggleSwitch(list);
    m_system->setObjectName(QStringLiteral("systemNotificationsSwitch"));
    column->addWidget(
        switchRow(m_system, QStringLiteral("System Notifications"),
                  QStringLiteral("Show local notifications for interviews, actions, and offers."), list));
    // Connected to clicked rather than toggled, so setChecked in showCopy does not feed back into
    // edit.
    connect(m_system, &QAbstractButton::clicked, this,
            [this](bool on) { edit({.systemNotificationsEnabled = on}); });

    column->addWidget(settingsDivider(list));
    column->addWidget(sectionTitle(QStringLiteral("SMS Reminders"), list));
    m_sms = new ToggleSwitch(list);
    m_sms->setObjectName(QStringLiteral("smsSwitch"));
    column->addWidget(
        switchRow(m_sms, QStringLiteral("SMS Reminders"),
                  QStringLiteral("Receive text message reminders (requires phone verification)."), list));
    connect(m_sms, &QAbstractButton::clicked, this, [this](bool on) { edit({.smsEnabled = on}); });

    m_phoneBlock = new QWidget(list);
    m_phoneBlock->setObjectName(QStringLiteral("phoneBlock"));
    auto* phoneColumn = new QVBoxLayout(m_phoneBlock);
    phoneColumn->setContentsMargins(0, 0, 0, 0);
    phoneColumn->setSpacing(8);
    m_phone = new AuthField(QStringLiteral("phoneField"), QStringLiteral("Phone Number"),
                            QStringLiteral("+1 (555) 000-0000"), QStringLiteral("phone"), m_phoneBlock);
    m_phone->edit()->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    phoneColumn->addWidget(m_phone);
    // textEdited fires only on typing, so the setText in rebuild does not count as an edit.
    connect(m_phone->edit(), &QLineEdit::textEdited, this, [this](const QString& text) {
        // Stored as typed; an emptied field holds no number. A changed number is not verified until the
        // backend says so.
        if (text.isEmpty())
            edit({.phoneVerified = false, .clearPhoneNumber = true});
        else
            edit({.phoneNumber = text, .phoneVerified = false});
    });
    m_verify = new QPushButton(QStringLiteral("Verify Phone Number"), m_phoneBlock);
    m_verify->setObjectName(QStringLiteral("verifyPhoneButton"));
    setVariant(m_verify, variant::outlined);
    phoneColumn->addWidget(m_verify, 0, Qt::AlignLeft);
    connect(m_verify, &QPushButton::clicked, this, [this] {
        if (m_copy)
            kit::async::runDetached(showVerifyDialog(*m_copy), QStringLiteral("Verifying the phone number"));
    });
    m_verified = new QWidget(m_phoneBlock);
    m_verified->setObjectName(QStringLiteral("phoneVerifiedMark"));
    auto* verifiedRow = new QHBoxLayout(m_verified);
    verifiedRow->setContentsMargins(0, 0, 0, 0);
    verifiedRow->setSpacing(6);
    verifiedRow->addWidget(
        new PaintedIcon(QStringLiteral("check_circle"), 18, VorlinColors::successToken, m_verified));
    auto* verifiedText = new StyledText(QStringLiteral("Phone verified"), TextRole::BodyMedium, m_verified);
    verifiedText->setColorToken(VorlinColors::successToken);
    verifiedRow->addWidget(verifiedText);
    verifiedRow->addStretch(1);
    phoneColumn->addWidget(m_verified);
    column->addWidget(m_phoneBlock);

    column->addWidget(settingsDivider(list));
    column->addWidget(sectionTitle(QStringLiteral("Quiet Hours"), list));
    column->addWidget(mutedText(QStringLiteral("No notifications will be sent during these hours."), list));
    auto* tiles = new QHBoxLayout;
    tiles->setSpacing(12);
    m_quietStart = new TimeTile(QStringLiteral("Start"), list);
    m_quietStart->setObjectName(QStringLiteral("quietStartTile"));
    m_quietEnd = new TimeTile(QStringLiteral("End"), list);
    m_quietEnd->setObjectName(QStringLiteral("quietEndTile"));
    tiles->addWidget(m_quietStart, 1);
    tiles->addWidget(m_quietEnd, 1);
    column->addLayout(tiles);
    connect(m_quietStart, &QAbstractButton::clicked, this,
            [this] { kit::async::runDetached(pickTime(true), QStringLiteral("Picking a quiet hour")); });
    connect(m_quietEnd, &QAbstractButton::clicked, this,
            [this] { kit::async::runDetached(pickTime(false), QStringLiteral("Picking a quiet hour")); });

    column->addWidget(settingsDivider(list));
    column->addWidget(sectionTitle(QStringLiteral("Interview Reminders"), list));
    column->addWidget(mutedText(QStringLiteral("Remind me before each scheduled interview:"), list));
    auto* chipBox = new QWidget(list);
    auto* chips = new kit::ui::FlowLayout(chipBox, 8, 8);
    chips->setContentsMargins(0, 0, 0, 0);
    // Each chip captures its minutes, so toggling is independent of the chip's position.
    for (std::size_t i = 0; i < m_chips.size(); ++i) {
        const int minutes = kLeadTimes[i].minutes;
        auto* chip = new VorlinChip(
            QString::fromLatin1(kLeadTimes[i].label), 0, false, [this, minutes] { toggleLeadTime(minutes); },
            chipBox);
        chip->setShowsCount(false);
        chip->setObjectName(QStringLiteral("leadTimeChip%1").arg(minutes));
        chips->addWidget(chip);
        m_chips[i] = chip;
    }
    column->addWidget(chipBox);

    column->addWidget(settingsDivider(list));
    column->addWidget(sectionTitle(QStringLiteral("Other Reminders"), list));
    // Ranges are 0 to 7 days for actions and offers and 1 to 30 for follow-ups; each move writes
    // into the copy through edit.
    m_actionDue = addSlider(list, QStringLiteral("actionDue"), QStringLiteral("Action due reminder"),
                            QStringLiteral("days before due date"), 0, 7,
                            [this](int v) { edit({.actionDueReminderDays = v}); });
    m_followUp = addSlider(list, QStringLiteral("followUp"), QStringLiteral("Follow-up nudge"),
                           QStringLiteral("days since last activity"), 1, 30,
                           [this](int v) { edit({.followUpNudgeDays = v}); });
    m_offerDeadline =
        addSlider(list, QStringLiteral("offerDeadline"), QStringLiteral("Offer deadline reminder"),
                  QStringLiteral("days before deadline"), 0, 7,
                  [this](int v) { edit({.offerDeadlineReminderDays = v}); });

    column->addSpacing(12);
    m_save = tallButton(QStringLiteral("Save Settings"), QStringLiteral("notifSaveSettings"), false, list);
    column->addWidget(m_save);
    column->addStretch(1);
    return content.scroll;
}

// Appends the slider box to the parent's layout itself, so the parent must already hold a
// QVBoxLayout. Steps of 1 make each key press or page click move one day; the returned Slider
// keeps the slider, its value label and unit for showCopy.
NotificationSettingsScreen::Slider
NotificationSettingsScreen::addSlider(QWidget* parent, const QString& name, const QString& label,
                                      const QString& unit, int min, int max, std::function<void(int)> store) {
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(4);
    auto* line = new QHBoxLayout;
    line->addWidget(new StyledText(label, TextRole::BodyLarge, box), 1);
    auto* value = new StyledText(QString(), TextRole::LabelMedium, box);
    value->setObjectName(name + QStringLiteral("Value"));
    value->setWeight(600);
    value->setColorToken(VorlinColors::accentToken);
    line->addWidget(value);
    column->addLayout(line);
    auto* slider = new QSlider(Qt::Horizontal, box);
    slider->setObjectName(name + QStringLiteral("Slider"));
    slider->setRange(min, max);
    slider->setSingleStep(1);
    slider->setPageStep(1);
    slider->setTickInterval(1);
    column->addWidget(slider);
    qobject_cast<QVBoxLayout*>(parent->layout())->addWidget(box);
    connect(slider, &QSlider::valueChanged, this, [store = std::move(store)](int v) { store(v); });
    return Slider{slider, value, unit};
}

// Only the first value is adopted; later provider values, as after an invalidate, never overwrite
// local edits.
void NotificationSettingsScreen::rebuild() {
    const AsyncValue<NotificationSettings> state = watch(notifSettingsProvider);
    if (!m_copy) {
        if (state.hasValue()) {
            m_copy = state.value();
            m_stored = state.value();
            // The field is filled once here; afterwards only typing changes it.
            m_phone->edit()->setText(m_copy->phoneNumber.value_or(QString()));
            showCopy();
            m_body->setCurrentWidget(m_content);
        } else if (state.hasError()) {
            m_error->setError(state.errorText());
            m_body->setCurrentWidget(m_error);
        } else {
            m_body->setCurrentWidget(m_loading);
        }
    }
    // Both save buttons exist only once a copy is loaded.
    m_barSave->parentWidget()->setVisible(m_copy.has_value());
}

void NotificationSettingsScreen::edit(const NotificationSettings::Changes& changes) {
    // Edits before loading are dropped.
    if (!m_copy)
        return;
    m_copy = m_copy->copyWith(changes);
    showCopy();
}

void NotificationSettingsScreen::showCopy() {
    if (!m_copy)
        return;
    const NotificationSettings& c = *m_copy;
    // On only while a notification server answers: without one nothing would show.
    m_system->setChecked(c.systemNotificationsEnabled && m_serverAnswered);
    m_system->setEnabled(m_serverAnswered);
    m_sms->setChecked(c.smsEnabled);
    // SMS depends on the copy's system flag, not on the permission answer.
    m_sms->setEnabled(c.systemNotificationsEnabled);
    m_phoneBlock->setVisible(c.smsEnabled);
    m_verify->setVisible(!c.phoneVerified);
    m_verified->setVisible(c.phoneVerified);
    m_quietStart->setText(c.quietHoursStart);
    m_quietEnd->setText(c.quietHoursEnd);
    for (std::size_t i = 0; i < m_chips.size(); ++i)
        m_chips[i]->setSelected(c.interviewReminderLeadTimes.contains(kLeadTimes[i].minutes));
    const auto showSlider = [](const Slider& s, int value) {
        // setValue clamps to the range and would report the clamped value as a move.
        const QSignalBlocker blocker(s.slider);
        s.slider->setValue(value);
        // Shows the number with its unit, as "3 days before due date".
        s.value->setText(QString::number(value) + u' ' + s.unit);
    };
    showSlider(m_actionDue, c.actionDueReminderDays);
    showSlider(m_followUp, c.followUpNudgeDays);
    showSlider(m_offerDeadline, c.offerDeadlineReminderDays);
    // Both save buttons show the busy state for the length of a store.
    kit::ui::setButtonBusy(m_barSave, m_saving, QColor(Qt::white));
    kit::ui::setButtonBusy(m_save, m_saving, QColor(Qt::white));
}

// Toggles membership: with [30, 60], toggling 60 gives [30] and toggling 15 gives [30, 60, 15], in
// append order.
void NotificationSettingsScreen::toggleLeadTime(int minutes) {
    if (!m_copy)
        return;
    QList<int> times = m_copy->interviewReminderLeadTimes;
    if (times.contains(minutes))
        times.removeAll(minutes);
    else
        times.append(minutes);
    edit({.interviewReminderLeadTimes = times});
}

QCoro::Task<void> NotificationSettingsScreen::pickTime(bool start) {
    if (!m_copy)
        co_return;
    kit::async::Mounted<NotificationSettingsScreen> mounted(this);
    const QTime initial = quietHourStartingTime(start ? m_copy->quietHoursStart : m_copy->quietHoursEnd);
    // A cancelled picker gives no time and leaves the copy unchanged.
    const std::optional<QTime> picked = co_await showTimePicker(this, initial);
    if (!mounted || !picked)
        co_return;
    const QString text = quietHourText(*picked);
    if (start)
        edit({.quietHoursStart = text});
    else
        edit({.quietHoursEnd = text});
}

QCoro::Task<void> NotificationSettingsScreen::showVerifyDialog(NotificationSettings copy) {
    kit::async::Mounted<NotificationSettingsScreen> mounted(this);
    const std::shared_ptr<AuthService> auth = read(authServiceProvider);
    const bool verified = co_await showPhoneVerifyDialog(this, auth, copy.phoneNumber);
    // Only the copy's mark changes; it reaches the backend on the next save.
    if (mounted && verified)
        edit({.phoneVerified = true});
}

bool NotificationSettingsScreen::holdsEdits() const {
    // The phone's mark is the backend's, set by verifying, not by Save.
    return m_copy && m_stored &&
           m_copy->copyWith({.phoneVerified = m_stored->phoneVerified}).toJson() != m_stored->toJson();
}

QCoro::Task<void> NotificationSettingsScreen::save() {
    // Drops store's result; the snack bar already reports it.
    co_await store();
}

QCoro::Task<bool> NotificationSettingsScreen::store() {
    // Refuses while nothing is loaded or a save is running, so two requests never overlap.
    if (!m_copy || m_saving)
        co_return false;
    kit::async::Mounted<NotificationSettingsScreen> mounted(this);
    // A snapshot taken before the await: edits made during the request are not sent, and the merge
    // below compares against this.
    const NotificationSettings settings = *m_copy;
    const std::shared_ptr<ReminderRepository> repository = read(reminderRepositoryProvider);
    m_saving = true;
    showCopy();
    QString failure;
    std::optional<NotificationSettings> stored;
    try {
        stored = co_await repository->upsertNotificationSettings(settings);
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    if (!mounted)
        co_return stored.has_value();
    // The backend decides the phone mark; what it stored is shown, over changes made meanwhile.
    if (stored && m_copy) {
        const bool sameNumber = m_copy->phoneNumber == settings.phoneNumber;
        // Unchanged since the snapshot: the backend's whole answer replaces the copy. Changed but
        // with the same number: only the verified mark is taken. A number changed meanwhile keeps
        // its unverified mark.
        if (m_copy->toJson() == settings.toJson())
            m_copy = *stored;
        else if (sameNumber)
            m_copy = m_copy->copyWith({.phoneVerified = stored->phoneVerified});
    }
    if (stored)
        m_stored = *stored;
    kit::ui::showSnackBar(this, failure.isEmpty() ? QStringLiteral("Settings saved.")
                                                  : QStringLiteral("Error: ") + failure);
    m_saving = false;
    showCopy();
    co_return stored.has_value();
}

} // namespace vorlin

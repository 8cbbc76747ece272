/*
 * Builds the account-deletion screen: a heading naming the current user, a list of what is
 * removed, a warning box, a confirmation field and a delete button that carries its own icon, ring
 * and label. Each edit of the field re-runs showState, which enables the button only while
 * isConfirmed holds; Enter or a click starts deleteAccount detached. deleteAccount sets
 * m_deleting, awaits the deletion service, then records success or the failure text, and showState
 * derives every widget's enabled, visible and text state from m_deleting, m_deleted and m_error.
 * After a success the button stays disabled and Cancel is hidden.
 */
#include "screens/settings/delete_account_screen.h"

#include "core/app_theme.h"
#include "core/vorlin_colors.h"
#include "providers/auth_providers.h"
#include "providers/service_providers.h"
#include "screens/settings/settings_screen.h"
#include "services/account_deletion_service.h"
#include "widgets/app_bar.h"
#include "widgets/detail_scaffolds.h"
#include "widgets/form_fields.h"
#include "widgets/painting.h"
#include "widgets/styled_text.h"

#include <async/async.h>
#include <routing/router.h>
#include <ui/progress_ring.h>

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vorlin {

namespace {

// The warning box: tinted with the error colour, with its icon and text in it.
class WarningBox : public QWidget {
public:
    explicit WarningBox(QWidget* parent)
        : QWidget(parent) {
        setObjectName(QStringLiteral("deleteWarning"));
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(14, 14, 14, 14);
        row->setSpacing(12);
        row->addWidget(new PaintedIcon(QStringLiteral("warning"), 22, VorlinColors::dangerToken, this), 0,
                       Qt::AlignTop);
        auto* text = new StyledText(QStringLiteral("This cannot be undone, and we cannot restore your data "
                                                   "afterwards. Export anything you want to keep first."),
                                    TextRole::BodyMedium, this);
        text->setColorToken(VorlinColors::dangerToken);
        text->setWrap(true);
        row->addWidget(text, 1);
    }

protected:
    // Fills a rounded rectangle with the danger colour at 8% opacity and strokes it at 40%; the
    // half-pixel inset keeps the 1px outline inside the widget so it is not clipped at the edges.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor danger = tokens(this).danger();
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        painter.fillPath(shape, withOpacity(danger, 0.08));
        painter.setPen(QPen(withOpacity(danger, 0.4), 1));
        painter.drawPath(shape);
    }
};

// Every text block on this screen wraps, so long sentences break to the column width instead of
// widening the page.
StyledText* wrapped(const QString& text, TextRole role, QWidget* parent) {
    auto* label = new StyledText(text, role, parent);
    label->setWrap(true);
    return label;
}

} // namespace

DeleteAccountScreen::DeleteAccountScreen(QWidget* parent)
    : ConsumerWidget(parent) {
    setObjectName(QStringLiteral("deleteAccountScreen"));
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    auto* bar = new AppBar(QStringLiteral("Delete Account"), this);
    bar->setAutoBack(true);
    page->addWidget(bar);
    // The scroll area takes the stretch under the app bar; all content is parented to the inner
    // list and stacked in its column with 12px spacing.
    const ScrollingList content = scrollingList(this, QMargins(20, 20, 20, 24), 12);
    QWidget* list = content.list;
    QVBoxLayout* column = content.column;
    page->addWidget(content.scroll, 1);

    // Starts empty; rebuild fills it from the current user.
    m_heading = wrapped(QString(), TextRole::TitleMedium, list);
    m_heading->setObjectName(QStringLiteral("deleteHeading"));
    column->addWidget(m_heading);
    column->addWidget(new StyledText(QStringLiteral("What gets removed:"), TextRole::LabelLarge, list));
    // The literals hold an em dash as UTF-8, so they are decoded with fromUtf8 before the bullet
    // is prepended.
    for (const char* item : {"Your profile \u2014 work history, education, and skills",
                             "Every company, contact, application, interview, and offer",
                             "Interview notes, prep material, and generated resumes",
                             "Files you have uploaded", "Reminders and activity history"})
        column->addWidget(
            wrapped(QStringLiteral("\u2022  ") + QString::fromUtf8(item), TextRole::BodyMedium, list));
    column->addWidget(new WarningBox(list));
    column->addWidget(
        wrapped(QStringLiteral("Your Anthropic API key is stored only on this device and is not part "
                               "of your account. Remove it in Settings, or uninstall the app."),
                TextRole::BodySmall, list));
    column->addWidget(new StyledText(QStringLiteral("Type DELETE to confirm"), TextRole::LabelLarge, list));
    m_confirmation = formLineEdit(QStringLiteral("deleteConfirmField"), list);
    m_confirmation->setPlaceholderText(QStringLiteral("DELETE"));
    // Ten characters leave room for spaces around the six letters, which isConfirmed trims away.
    m_confirmation->setMaxLength(10);
    m_confirmation->setInputMethodHints(Qt::ImhPreferUppercase | Qt::ImhNoPredictiveText);
    column->addWidget(m_confirmation);
    m_errorText = wrapped(QString(), TextRole::BodyMedium, list);
    m_errorText->setObjectName(QStringLiteral("deleteError"));
    m_errorText->setColorToken(VorlinColors::dangerToken);
    column->addWidget(m_errorText);

    m_delete = new QPushButton(list);
    m_delete->setObjectName(QStringLiteral("deleteAccountButton"));
    m_delete->setProperty("fill", QStringLiteral("danger"));
    m_delete->setFixedHeight(48);
    // The button gets its own layout so icon, ring and label sit centred between two stretches;
    // each child ignores the mouse so every click reaches the button.
    auto* inside = new QHBoxLayout(m_delete);
    inside->setContentsMargins(16, 0, 16, 0);
    inside->setSpacing(10);
    inside->addStretch(1);
    m_deleteIcon =
        new PaintedIcon(QStringLiteral("delete_forever"), 20, VorlinColors::onAccentToken, m_delete);
    m_deleteIcon->setAttribute(Qt::WA_TransparentForMouseEvents);
    inside->addWidget(m_deleteIcon);
    m_deletedIcon =
        new PaintedIcon(QStringLiteral("check_circle"), 20, VorlinColors::onAccentToken, m_delete);
    m_deletedIcon->setAttribute(Qt::WA_TransparentForMouseEvents);
    inside->addWidget(m_deletedIcon);
    auto* ring = new kit::ui::ProgressRing(18, 2, m_delete);
    ring->setColor(Qt::white);
    ring->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_deleteRing = ring;
    inside->addWidget(ring);
    m_deleteLabel = new StyledText(QString(), TextRole::LabelLarge, m_delete);
    m_deleteLabel->setObjectName(QStringLiteral("deleteAccountLabel"));
    m_deleteLabel->setFixedColor(Qt::white);
    m_deleteLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    inside->addWidget(m_deleteLabel);
    inside->addStretch(1);
    column->addWidget(m_delete);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), list);
    m_cancel->setObjectName(QStringLiteral("deleteCancelButton"));
    setVariant(m_cancel, variant::text);
    column->addWidget(m_cancel, 0, Qt::AlignHCenter);
    column->addStretch(1);

    // Shared by Enter and the button; deleteAccount's own guard ignores Enter while the text is
    // not confirmed or a deletion is running or done.
    const auto start = [this] {
        kit::async::runDetached(deleteAccount(), QStringLiteral("Deleting the account"));
    };
    connect(m_confirmation, &QLineEdit::textChanged, this, [this] { showState(); });
    connect(m_confirmation, &QLineEdit::returnPressed, this, start);
    connect(m_delete, &QPushButton::clicked, this, start);
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        // With nothing to pop, Cancel does nothing.
        if (auto* router = kit::routing::Router::of(this); router && router->canPop())
            router->pop();
    });
    // Sets the first state: button disabled until DELETE is typed, error hidden, label "Delete my
    // account".
    showState();
}

bool DeleteAccountScreen::isConfirmed() const {
    // For example " delete " becomes "DELETE" and confirms, while "DELETED" does not.
    return m_confirmation->text().trimmed().toUpper() == QLatin1String("DELETE");
}

void DeleteAccountScreen::rebuild() {
    // Re-runs when the watched user changes; without a user or with an empty email the
    // parenthesised part is left out.
    const std::optional<kit::backend::User> user = watch(currentUserProvider);
    QString heading = QStringLiteral("This permanently deletes your account");
    if (user && !user->email.isEmpty())
        heading += QStringLiteral(" (") + user->email + QLatin1Char(')');
    m_heading->setText(heading + QStringLiteral(" and everything in it."));
}

void DeleteAccountScreen::showState() {
    m_confirmation->setEnabled(!m_deleting);
    m_errorText->setText(m_error);
    m_errorText->setVisible(!m_error.isEmpty());
    // The button stays off after success, so a deleted account cannot be deleted twice.
    m_delete->setEnabled(isConfirmed() && !m_deleting && !m_deleted);
    m_deleteRing->setVisible(m_deleting);
    m_deleteIcon->setVisible(!m_deleting && !m_deleted);
    m_deletedIcon->setVisible(m_deleted);
    m_deleteLabel->setText(m_deleting  ? QStringLiteral("Deleting\u2026")
                           : m_deleted ? QStringLiteral("Account deleted")
                                       : QStringLiteral("Delete my account"));
    m_cancel->setVisible(!m_deleted);
    m_cancel->setEnabled(!m_deleting);
}

QCoro::Task<void> DeleteAccountScreen::deleteAccount() {
    // Repeats the button's checks, since Enter in the field bypasses the disabled button.
    if (!isConfirmed() || m_deleting || m_deleted)
        co_return;
    m_deleting = true;
    m_error.clear();
    showState();
    // Set before the await; if the screen is destroyed meanwhile, no member is touched afterwards.
    kit::async::Mounted<DeleteAccountScreen> mounted(this);
    const std::shared_ptr<AccountDeleter> deleter = read(accountDeletionServiceProvider);
    QString failure;
    try {
        // The deletion exception's message is shown as it stands; any other exception gets a
        // prefix naming the failed deletion.
        co_await deleter->deleteAccount();
    } catch (const AccountDeletionException& e) {
        failure = e.message();
    } catch (...) {
        failure = QStringLiteral("Couldn't delete your account: ") + errorText(std::current_exception());
    }
    if (!mounted)
        co_return;
    m_deleting = false;
    // Success is exactly an empty failure text; on failure m_deleted stays false and the button
    // re-enables, so the user can try again.
    m_deleted = failure.isEmpty();
    m_error = failure;
    showState();
}

} // namespace vorlin

#include "screens/settings/anthropic_settings_screen.h"

#include "core/app_theme.h"
#include "core/icons.h"
#include "core/vorlin_colors.h"
#include "screens/auth/auth_widgets.h"
#include "screens/settings/settings_screen.h"
#include "services/anthropic_client.h"
#include "widgets/app_bar.h"
#include "widgets/detail_scaffolds.h"
#include "widgets/form_fields.h"
#include "widgets/styled_text.h"
#include "widgets/unsaved_work_guard.h"

#include <async/async.h>
#include <platform/keychain_errors.h>
#include <platform/platform.h>
#include <ui/button_text.h>
#include <ui/dialog.h>
#include <ui/progress_ring.h>
#include <ui/snack_bar.h>
#include <ui/write_action.h>

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <memory>

namespace vorlin {

namespace {

// The information card on the highest surface tint.
class InfoCard : public QWidget {
public:
    explicit InfoCard(QWidget* parent)
        : QWidget(parent) {
        setObjectName(QStringLiteral("anthropicInfoCard"));
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(16, 16, 16, 16);
        column->setSpacing(8);
        auto* heading = new QHBoxLayout;
        heading->setSpacing(8);
        heading->addWidget(new PaintedIcon(QStringLiteral("info"), 20, VorlinColors::accentToken, this));
        auto* title = new StyledText(QStringLiteral("Bring your own key"), TextRole::TitleSmall, this);
        title->setWeight(600);
        heading->addWidget(title, 1);
        column->addLayout(heading);
        auto* text = new StyledText(
            QStringLiteral(
                "Vorlin uses your personal Anthropic API key for AI-powered features like resume "
                "import. The key is stored securely on this device only \u2014 it is never sent to "
                "Vorlin servers.\n\nGet a key at console.anthropic.com \u2192 API Keys."),
            TextRole::BodyMedium, this);
        text->setWrap(true);
        column->addWidget(text);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 12, 12);
        painter.fillPath(shape, tokens(this).sunken());
    }
};

QPushButton* wideButton(const QString& label, const QString& icon, const QString& name, const char* look,
                        QWidget* parent) {
    auto* button = new QPushButton(vorlinIcon(icon), kit::ui::buttonText(label), parent);
    button->setObjectName(name);
    if (look)
        setVariant(button, look);
    button->setIconSize(QSize(20, 20));
    return button;
}

} // namespace

AnthropicSettingsScreen::AnthropicSettingsScreen(QWidget* parent)
    : ConsumerWidget(parent) {
    setObjectName(QStringLiteral("anthropicSettingsScreen"));
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    auto* bar = new AppBar(QStringLiteral("Anthropic API Key"), this);
    bar->setAutoBack(true);
    page->addWidget(bar);
    m_body = new QStackedWidget(this);
    page->addWidget(m_body, 1);

    auto* loading = new QWidget(m_body);
    loading->setObjectName(QStringLiteral("anthropicLoading"));
    auto* loadingLayout = new QVBoxLayout(loading);
    loadingLayout->addWidget(new kit::ui::ProgressRing(loading), 0, Qt::AlignCenter);
    m_body->addWidget(loading);

    const ScrollingList content = scrollingList(m_body, QMargins(16, 16, 16, 24), 16);
    content.scroll->setObjectName(QStringLiteral("anthropicContent"));
    QWidget* list = content.list;
    QVBoxLayout* column = content.column;
    column->addWidget(new InfoCard(list));
    auto* notice = new StyledText(
        QStringLiteral("A system keychain is needed to keep the API key, and none answers on this "
                       "desktop. Start a keychain service (such as GNOME Keyring or KWallet), then open this "
                       "screen again to save your key."),
        TextRole::BodyMedium, list);
    notice->setObjectName(QStringLiteral("anthropicNoKeychain"));
    notice->setColorToken(VorlinColors::dangerToken);
    notice->setWrap(true);
    m_noKeychainNotice = notice;
    column->addWidget(notice);
    auto* locked = new StyledText(QStringLiteral("The keyring is locked. Unlock it to save the key."),
                                  TextRole::BodyMedium, list);
    locked->setObjectName(QStringLiteral("anthropicKeychainLocked"));
    locked->setColorToken(VorlinColors::dangerToken);
    locked->setWrap(true);
    m_lockedNotice = locked;
    column->addWidget(locked);
    m_key = new AuthField(QStringLiteral("anthropicKeyField"), QStringLiteral("API Key"),
                          QStringLiteral("sk-ant-..."), QString(), list);
    m_key->makeSecret(QStringLiteral("key"));
    m_key->edit()->setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase |
                                       Qt::ImhSensitiveData);
    column->addWidget(m_key);
    m_save = wideButton(QStringLiteral("Save"), QStringLiteral("save"), QStringLiteral("anthropicSaveButton"),
                        nullptr, list);
    column->addWidget(m_save);
    m_test = wideButton(QStringLiteral("Test connection"), QStringLiteral("network_check"),
                        QStringLiteral("anthropicTestButton"), variant::outlined, list);
    column->addWidget(m_test);
    m_remove = new QPushButton(vorlinIcon(QStringLiteral("delete"), false, tokens().danger()),
                               QStringLiteral("Remove key from device"), list);
    m_remove->setObjectName(QStringLiteral("anthropicRemoveButton"));
    m_remove->setProperty("tone", QStringLiteral("danger"));
    setVariant(m_remove, variant::text);
    column->addWidget(m_remove, 0, Qt::AlignLeft);
    column->addStretch(1);
    m_body->addWidget(content.scroll);

    connect(m_save, &QPushButton::clicked, this,
            [this] { kit::async::runDetached(save(), QStringLiteral("Saving the API key")); });
    connect(m_key->edit(), &QLineEdit::returnPressed, m_save, &QPushButton::click);
    guardUnsavedWork(this, {.holdsWork = [this] { return holdsTypedKey(); },
                            .message = [] { return QStringLiteral("Your API key is not saved."); },
                            .save = [this] { return store(); }});
    connect(m_test, &QPushButton::clicked, this,
            [this] { kit::async::runDetached(test(), QStringLiteral("Testing the API key")); });
    connect(m_remove, &QPushButton::clicked, this,
            [this] { kit::async::runDetached(remove(), QStringLiteral("Removing the API key")); });
    showState();
}

void AnthropicSettingsScreen::rebuild() {
    // Once shown, so that a failure's message reaches the window.
    if (m_loadStarted)
        return;
    m_loadStarted = true;
    kit::async::runDetached(load(), QStringLiteral("Reading the API key"));
}

void AnthropicSettingsScreen::snack(const QString& text) {
    kit::ui::showSnackBar(this, text);
}

void AnthropicSettingsScreen::showState() {
    m_body->setCurrentIndex(m_loading ? 0 : 1);
    m_remove->setVisible(m_keyStored);
    m_noKeychainNotice->setVisible(m_noKeychain);
    m_lockedNotice->setVisible(m_locked && !m_noKeychain);
    kit::ui::setButtonBusy(m_save, m_saving, QColor(Qt::white));
    kit::ui::setButtonBusy(m_test, m_testing);
    if (m_noKeychain)
        m_save->setEnabled(false);
}

QCoro::Task<void> AnthropicSettingsScreen::load() {
    kit::async::Mounted<AnthropicSettingsScreen> mounted(this);
    std::optional<QString> key;
    QString failure;
    bool noKeychain = false;
    bool locked = false;
    try {
        key = co_await m_settings.getAnthropicApiKey();
    } catch (const kit::platform::KeychainUnavailableException&) {
        noKeychain = true;
    } catch (const kit::platform::KeychainLockedException&) {
        locked = true;
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    if (!mounted)
        co_return;
    m_noKeychain = noKeychain;
    m_locked = locked;
    m_keyStored = key && !key->isEmpty();
    m_key->edit()->setText(key.value_or(QString()));
    m_storedKey = key.value_or(QString()).trimmed();
    m_loading = false;
    showState();
    if (!failure.isEmpty())
        kit::ui::showWriteFailure(this, QStringLiteral("Couldn't read the API key: "), failure,
                                  kit::ui::FailureLook::danger);
}

QCoro::Task<void> AnthropicSettingsScreen::save() {
    co_await store();
}

bool AnthropicSettingsScreen::holdsTypedKey() const {
    const QString key = m_key->text().trimmed();
    return !m_loading && !key.isEmpty() && key != m_storedKey;
}

QCoro::Task<bool> AnthropicSettingsScreen::store() {
    const QString key = m_key->text().trimmed();
    if (key.isEmpty()) {
        snack(QStringLiteral("Enter an API key first."));
        co_return false;
    }
    if (m_saving)
        co_return false;
    m_saving = true;
    showState();
    kit::async::Mounted<AnthropicSettingsScreen> mounted(this);
    QString failure;
    bool noKeychain = false;
    bool locked = false;
    try {
        co_await m_settings.setAnthropicApiKey(key);
    } catch (const kit::platform::KeychainUnavailableException&) {
        noKeychain = true;
    } catch (const kit::platform::KeychainLockedException&) {
        locked = true;
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    if (!mounted)
        co_return failure.isEmpty() && !noKeychain && !locked;
    m_locked = locked;
    if (noKeychain) {
        m_noKeychain = true;
    } else if (locked) {
        snack(QStringLiteral("The keyring is locked. Unlock it to save the key."));
    } else if (failure.isEmpty()) {
        m_keyStored = true;
        m_storedKey = key;
        snack(QStringLiteral("API key saved to device."));
    } else {
        snack(QStringLiteral("Couldn't save the API key: ") + failure);
    }
    m_saving = false;
    showState();
    co_return failure.isEmpty() && !noKeychain && !locked;
}

QCoro::Task<void> AnthropicSettingsScreen::test() {
    const QString key = m_key->text().trimmed();
    if (key.isEmpty()) {
        snack(QStringLiteral("Enter an API key first."));
        co_return;
    }
    m_testing = true;
    showState();
    kit::async::Mounted<AnthropicSettingsScreen> mounted(this);
    const auto client = std::make_shared<AnthropicClient>(key);
    // Leaving the screen ends the test.
    AnthropicClient::closeWhenDestroyed(this, client);
    QString outcome = QStringLiteral("Connection succeeded.");
    try {
        co_await client->testConnection();
    } catch (const AnthropicException& e) {
        outcome = QStringLiteral("Failed: ") + e.message();
    } catch (...) {
        outcome = QStringLiteral("Failed: ") + errorText(std::current_exception());
    }
    client->close();
    if (!mounted)
        co_return;
    snack(outcome);
    m_testing = false;
    showState();
}

QCoro::Task<void> AnthropicSettingsScreen::remove() {
    kit::async::Mounted<AnthropicSettingsScreen> mounted(this);
    const QString title = QStringLiteral("Remove API key?");
    const QString message =
        QStringLiteral("The key will be deleted from this device. AI-powered features like "
                       "resume import will stop working until you add it back.");
    const QString cancel = QStringLiteral("Cancel");
    const QString confirm = QStringLiteral("Remove");
    const bool yes =
        co_await kit::ui::confirmDialog(this, title, message, cancel, confirm, tokens(this).danger());
    if (!yes || !mounted)
        co_return;
    const kit::ui::WriteFailure failure{.prefix = QStringLiteral("Couldn't remove the API key: "),
                                        .look = kit::ui::FailureLook::danger};
    const bool removed = co_await kit::ui::runWrite(
        this, [&]() -> QCoro::Task<void> { co_await m_settings.deleteAnthropicApiKey(); }, failure);
    if (!removed || !mounted)
        co_return;
    m_key->edit()->clear();
    m_keyStored = false;
    m_storedKey.clear();
    showState();
    snack(QStringLiteral("API key removed."));
}

} // namespace vorlin

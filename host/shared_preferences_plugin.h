#pragma once

#include <platform/platform.h>

#include <QSettings>

namespace vorlin::host {

// The preferences store in the user's configuration folder (QSettings, organisation and application
// "Vorlin"). Values keep their type across runs: booleans, integers, decimals, texts and lists of texts.
class SharedPreferencesPlugin final : public kit::platform::PreferencesStore,
                                      public std::enable_shared_from_this<SharedPreferencesPlugin> {
public:
    SharedPreferencesPlugin();

    QString name() const { return QStringLiteral("SharedPreferencesPlugin"); }
    void registerWith(kit::platform::Platform& platform);

    QCoro::Task<std::optional<QVariant>> value(QString key) override;
    // Throws PlatformException for a value of another type, or when the file cannot be written.
    QCoro::Task<void> setValue(QString key, QVariant value) override;
    QCoro::Task<void> remove(QString key) override;

    QString fileName() const { return m_settings.fileName(); }

private:
    void sync();

    QSettings m_settings;
};

} // namespace vorlin::host

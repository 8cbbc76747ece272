#pragma once

#include "models/profile.h"

#include <state/consumer.h>

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QStringList>

#include <optional>

class QPushButton;
class QStackedWidget;
class QTabBar;
class QVBoxLayout;
class QWheelEvent;

namespace vorlin {

class HeaderClip;
class LoadFailure;
class ProfileHeader;

// The avatar text of a name: the first letters of its first and last words in upper case, the first
// letter of a one-word name, "?" for an empty or blank name.
QString profileInitials(const QString& name);

// "My Profile": the header with its in-place editor over a pinned tab bar of six tabs, whose pages are
// made when shown and dropped when left.
class ProfileScreen : public kit::state::ConsumerWidget {
    Q_OBJECT

public:
    explicit ProfileScreen(QWidget* parent = nullptr);
    ~ProfileScreen() override;

    static const QStringList& tabLabels();
    int currentTab() const { return m_tab; }
    // The shown tab's page.
    QWidget* currentPage() const { return m_page; }

protected:
    void rebuild() override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    friend class ProfileHeader;

    void showTab(int index);
    void makePage(int index);
    void populate(const Profile& profile);
    void startEditing();
    void cancelEditing();
    void showHeaderView();
    void addRole();
    void removeRole(const QString& role);
    QCoro::Task<void> saveProfile();
    QCoro::Task<bool> storeProfile();
    QStringList formValues() const;
    bool holdsEdits() const;

    QStackedWidget* m_body;
    QWidget* m_loading;
    LoadFailure* m_errorPage;
    QWidget* m_content;
    HeaderClip* m_clip;
    ProfileHeader* m_header;
    QWidget* m_strip;
    QTabBar* m_tabs;
    QWidget* m_pageBox;
    QVBoxLayout* m_pageLayout;
    QPointer<QWidget> m_page;
    int m_tab = 0;

    std::optional<Profile> m_loaded;
    bool m_hasLoaded = false;
    QStringList m_roles;
    // The form's fields when editing started.
    QStringList m_formAtStart;
    bool m_editing = false;
    bool m_saving = false;
};

} // namespace vorlin

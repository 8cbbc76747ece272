#pragma once

#include <state/consumer.h>

#include <QAbstractButton>
#include <QCoro/QCoroTask>
#include <QMargins>

class QFrame;
class QScrollArea;
class QVBoxLayout;

namespace vorlin {

class SegmentedControl;
class SettingsRow;

// "/settings": the theme mode, the ways into the reminder, AI key and account deletion screens, an
// update check, the support links and log-out.
class SettingsScreen : public kit::state::ConsumerWidget {
    Q_OBJECT

public:
    explicit SettingsScreen(QWidget* parent = nullptr);

protected:
    void rebuild() override;

private:
    void chooseTheme(int index);
    void push(const QString& location);
    QCoro::Task<void> confirmSignOut();

    SegmentedControl* m_theme = nullptr;
    SettingsRow* m_logOut = nullptr;
};

// The scrolling list of the settings screens: an unfilled list in a frameless scroll area; fill its
// column, whose widget is `list`.
struct ScrollingList {
    QScrollArea* scroll;
    QWidget* list;
    QVBoxLayout* column;
};
ScrollingList scrollingList(QWidget* parent, const QMargins& margins, int spacing);

// The one-pixel line between the groups of the settings lists.
QFrame* settingsDivider(QWidget* parent);

// A row of the settings lists: an icon, a title over a subtitle and an optional trailing mark.
class SettingsRow : public QAbstractButton {
    Q_OBJECT

public:
    enum class Trailing { None, Chevron, External };

    SettingsRow(const QString& icon, const QString& title, const QString& subtitle, Trailing trailing,
                bool danger = false, QWidget* parent = nullptr);

    QString title() const { return text(); }
    QString subtitle() const { return m_subtitle; }
    void setSubtitle(const QString& subtitle);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return QSize(200, 64); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_icon;
    QString m_subtitle;
    Trailing m_trailing;
    bool m_danger;
};

} // namespace vorlin

#pragma once

#include <QAbstractButton>
#include <QString>
#include <QWidget>

#include <functional>

namespace vorlin {

class StyledText;

// A flat text button in the light accent, as the section headers use it.
class AccentTextButton : public QAbstractButton {
    Q_OBJECT

public:
    explicit AccentTextButton(const QString& text, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A small upper-case heading, 32 high, with a "View all"-style button at the right end when an action
// is given.
class SectionHeader : public QWidget {
    Q_OBJECT

public:
    explicit SectionHeader(const QString& title, std::function<void()> onAction = {},
                           const QString& actionLabel = QStringLiteral("View all"),
                           QWidget* parent = nullptr);

    QString title() const { return m_title; }
    // The heading as shown (upper case).
    QString shownTitle() const;
    // Null when there is no action.
    QAbstractButton* actionButton() const { return m_button; }

    static constexpr int fixedHeight = 32;

    QSize sizeHint() const override;

private:
    QString m_title;
    StyledText* m_titleText;
    AccentTextButton* m_button = nullptr;
};

} // namespace vorlin

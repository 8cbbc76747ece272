#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class QPushButton;

namespace vorlin {

class StyledText;

// What a list shows when it has no rows: an icon in a tinted square, a title, a message and, when both
// a label and an action are given, a filled button. Centred, at most 460 wide.
class EmptyState : public QWidget {
    Q_OBJECT

public:
    EmptyState(const QString& icon, const QString& title, const QString& message,
               const QString& actionLabel = {}, std::function<void()> onAction = {},
               QWidget* parent = nullptr);

    QString iconName() const { return m_icon; }
    QString title() const;
    QString message() const;
    // Null unless both the label and the action were given.
    QPushButton* actionButton() const { return m_button; }

    static constexpr int maxWidth = 460;

private:
    QString m_icon;
    StyledText* m_title;
    StyledText* m_message;
    QPushButton* m_button = nullptr;
};

} // namespace vorlin

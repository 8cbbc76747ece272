#pragma once

#include <QString>
#include <QWidget>

namespace vorlin {

// A circle in the accent's tint with the first character of a name in upper case, or "?" for an empty
// name.
class InitialAvatar : public QWidget {
    Q_OBJECT

public:
    InitialAvatar(const QString& name, int diameter, int fontSize, QWidget* parent = nullptr);

    // Shows `text` (such as two initials) in place of the name's first character.
    void setInitials(const QString& text);
    // The character shown.
    QString initial() const { return m_initial; }
    static QString initialOf(const QString& name);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_initial;
    int m_fontSize;
};

} // namespace vorlin

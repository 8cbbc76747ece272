#pragma once

#include <QAbstractButton>
#include <QString>
#include <QWidget>

#include <functional>
#include <initializer_list>
#include <optional>

class QAction;
class QBoxLayout;
class QLineEdit;
class QPainter;
class QPushButton;
class QRectF;
class QVBoxLayout;

namespace vorlin {

class StyledText;

// A form field of the sign-in screens: a caption, the input with a leading icon and a hint, and the
// validator's message under it. Validated only when validate() is called.
class AuthField : public QWidget {
    Q_OBJECT

public:
    // The input is named `name`, the message "<name>Error".
    AuthField(const QString& name, const QString& label, const QString& hint, const QString& icon,
              QWidget* parent = nullptr);

    QLineEdit* edit() const { return m_edit; }
    QString text() const;
    // The rule over the field's text; none passes.
    void setRule(std::function<std::optional<QString>(const QString&)> rule) { m_rule = std::move(rule); }
    // Runs the rule and shows or clears its message; true when it passes.
    bool validate();
    // Hides the message and the input's error look until the next validate().
    void clearError();
    // The message shown, or an empty text.
    QString shownError() const;

    // Hides the text and adds an eye button at the end ("<name>Toggle") that shows and hides it; its tool
    // tip names the secret ("Show password"). The button is the Tab stop after the input; Return and Space
    // toggle it.
    void makeSecret(const QString& what = QStringLiteral("password"));
    bool isTextHidden() const;
    QAction* toggleAction() const { return m_toggle; }

private:
    void updateToggle();
    void showError(const std::optional<QString>& message);

    QLineEdit* m_edit;
    StyledText* m_error;
    QAction* m_toggle = nullptr;
    QString m_secretName;
    std::function<std::optional<QString>(const QString&)> m_rule;
};

// Validates every field (all of them show their messages); true when all pass.
bool validateAll(std::initializer_list<AuthField*> fields);

// A full-width button 52 high with corners of 12; filled, or outlined in the outline colour.
QPushButton* tallButton(const QString& label, const QString& objectName, bool outlined, QWidget* parent);

// A square tonal button, 56 by 56 with corners of 12, showing one icon on the primary container.
class TonalIconButton : public QAbstractButton {
    Q_OBJECT

public:
    TonalIconButton(const QString& icon, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_icon;
};

// A scrolling page whose content is centred in a column at most `maxWidth` wide; fill the returned
// column layout.
QVBoxLayout* centeredColumn(QWidget* page, QBoxLayout* pageLayout, int maxWidth = 420);

// A line of muted text followed by a link in the primary colour; returns the link.
StyledText* promptWithLink(const QString& prompt, const QString& link, const QString& linkName,
                           QBoxLayout* layout, QWidget* parent);

// The Google mark in a box: four stroked arcs and the blue bar.
void paintGoogleMark(QPainter& painter, const QRectF& box);

// The Google mark, 20 by 20.
class GoogleIcon : public QWidget {
public:
    explicit GoogleIcon(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The "Sign in with Apple" button: the Apple mark centred with the caption, black on a light theme and
// white on a dark one, 52 high with corners of 12. It never looks disabled.
class AppleSignInButton : public QAbstractButton {
    Q_OBJECT

public:
    explicit AppleSignInButton(QWidget* parent = nullptr);

    // True while painted in the white style.
    bool isWhiteStyle() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace vorlin

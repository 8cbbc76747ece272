#pragma once

#include <ui/error_text.h>

#include <QString>
#include <QWidget>

#include <exception>
#include <functional>

class QAbstractButton;

namespace vorlin {

class AppBar;
class StyledText;

// A page: an app bar with a title (and a back button when onBack is given) over a body. Without onBack
// the bar can still show the router's back arrow (appBar()->setAutoBack).
class ScaffoldPage : public QWidget {
    Q_OBJECT

public:
    ScaffoldPage(const QString& title, QWidget* body, std::function<void()> onBack = {},
                 QWidget* parent = nullptr);

    QString title() const;
    void setTitle(const QString& title);
    QWidget* body() const { return m_body; }
    AppBar* appBar() const { return m_appBar; }
    // Null until the bar has a back arrow.
    QAbstractButton* backButton() const;

    static constexpr int appBarHeight = 56;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AppBar* m_appBar;
    QWidget* m_body;
};

// The page a detail screen shows while it loads: the app bar titled "Loading…" over a centred progress
// ring.
ScaffoldPage* detailLoadingScaffold(std::function<void()> onBack = {}, QWidget* parent = nullptr);

// The page of a detail screen whose load failed: the app bar titled "Error" over the error's text,
// centred, without a prefix, and "Retry" ("detailErrorRetry").
ScaffoldPage* detailErrorScaffold(const QString& error, std::function<void()> onRetry,
                                  std::function<void()> onBack = {}, QWidget* parent = nullptr);
// Shows another error on a page made by detailErrorScaffold.
void setScaffoldError(QWidget* page, const QString& error);

// Puts `page` in `host`'s layout in place of `current`, which is deleted.
void replacePage(QWidget* host, QWidget*& current, QWidget* page);

// A floating bar on the error colour with `text`.
void showErrorBar(QWidget* anyWidgetInWindow, const QString& text);

// The text of a caught error: what() of a std::exception, else a generic text.
using kit::ui::errorText;

} // namespace vorlin

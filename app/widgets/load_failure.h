#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

namespace vorlin {

class StyledText;

// How a page or tab shows a failure in its body, mostly of a load: the failure's text after the page's
// prefix ("Error: " unless it says otherwise) and "Retry", which calls `onRetry` (none without it, as
// for a failed import).
// centred: the text in the middle of the space, selectable, a text button under it.
// inline: the text left-aligned in the flow of the page, wrapped, a text button beside it.
// card: a rounded card with a faint danger border, an error icon and the text in the danger colour.
// banner: a rounded card in the danger container colour with the text in the danger colour.
// titled: an error icon, `title`, the text muted under it and "Retry" (outlined with a refresh icon,
// or filled).
class LoadFailure : public QWidget {
    Q_OBJECT

public:
    enum class Look { centred, inline_, card, banner, titled, titledFilledRetry };

    struct Setup {
        QString name = {};
        // Defaults to "<name>Retry".
        QString retryName = {};
        // Defaults to "<name>Text".
        QString textName = {};
        QString prefix = QStringLiteral("Error: ");
        Look look = Look::centred;
        QString title = QStringLiteral("Something went wrong");
    };

    LoadFailure(const Setup& setup, std::function<void()> onRetry, QWidget* parent = nullptr);

    void setError(const QString& error);
    // The text shown, prefix included.
    QString text() const;
    QPushButton* retryButton() const { return m_retry; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Look m_look;
    QString m_prefix;
    QLabel* m_label = nullptr;
    StyledText* m_message = nullptr;
    QPushButton* m_retry = nullptr;
};

} // namespace vorlin

#pragma once

#include "widgets/row_list_page.h"

#include <state/consumer.h>
#include <ui/dialog.h>

#include <QFrame>
#include <QList>
#include <QString>

#include <functional>

class QJsonObject;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace kit::ui {
class RefreshableArea;
} // namespace kit::ui

namespace vorlin {

class EmptyState;

// The frame of a company tab that lists rows, on the widget-row list page: "Error: " and the error with
// "Retry" ("<name>Retry") on failure, an empty state without rows, else the rows with room below the last one
// for the small floating button at the bottom right. Its widgets are named after `name`: "<name>Tab",
// "<name>Loading",
// "<name>Error", "<name>Empty", "<name>List", "<name>Refreshable" and "<name>Fab".
class CompanyTabPage : public RowListPage {
    Q_OBJECT

public:
    struct EmptyContent {
        QString icon;
        QString title;
        QString message;
    };

    CompanyTabPage(QString companyId, const QString& name, const EmptyContent& empty, const QString& fabIcon,
                   const QString& fabTooltip, QWidget* parent = nullptr);

    QString companyId() const { return m_companyId; }
    QPushButton* floatingButton() const { return m_fab; }

    // Free space below the last row.
    static constexpr int bottomRoom = 80;

protected:
    void showEmpty() override;

    using FormBuilder =
        std::function<QWidget*(kit::state::ProviderContainer* container, kit::ui::DialogHandle<bool> handle,
                               std::function<void()> onSaved)>;
    // Opens a form dialog whose content is `contentWidth` wide; the `onSaved` given to `build` runs
    // `afterSave` on the provider container while it exists.
    void openFormDialog(int contentWidth, FormBuilder build,
                        std::function<void(kit::state::ProviderContainer&)> afterSave, const QString& what);

    // Opens the add dialog `Dialog`, made as Dialog(container, handle, companyId, onSaved); the tab's
    // rows follow the writes of their table.
    template <typename Dialog> void openAddDialog(int contentWidth, const QString& what) {
        const QString id = companyId();
        openFormDialog(
            contentWidth,
            [id](kit::state::ProviderContainer* container, kit::ui::DialogHandle<bool> handle,
                 std::function<void()> onSaved) -> QWidget* {
                return new Dialog(container, std::move(handle), id, std::move(onSaved));
            },
            {}, what);
    }

    // The floating button was pressed.
    virtual void addPressed() = 0;

    void resizeEvent(QResizeEvent* event) override;

private:
    void placeFloatingButton();

    QString m_companyId;
    EmptyState* m_empty;
    QPushButton* m_fab;
};

// A rounded card on the surface colour, with a horizontal layout inside (margins 16 by 12). With a tap
// action it shows a pointing hand, takes focus and runs it on a click, Return or Space.
class TabCard : public QFrame {
    Q_OBJECT

public:
    explicit TabCard(QWidget* parent = nullptr);

    void setOnTap(std::function<void()> onTap);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::function<void()> m_onTap;
    bool m_pressed = false;
};

// A company tab's card for a row with a role title: the title (a dash without one) over the lines that
// `addLines` puts in the column below it, and at its end the row's status as a medium badge
// (`defaultStatus` without one). Named "<name>Card", "<name>Title" and "<name>Status".
QWidget* roleCard(const QJsonObject& row, const QString& name, const QString& defaultStatus,
                  const std::function<void(QVBoxLayout* lines, QWidget* card)>& addLines);

// A rounded square `size` wide in the accent's tint with an icon in the accent.
class IconSquare : public QWidget {
public:
    IconSquare(const QString& icon, int size, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_icon;
};

} // namespace vorlin

#pragma once

// The page every profile entry tab is built on.

#include "core/app_theme.h"
#include "core/vorlin_colors.h"
#include "providers/repository_providers.h"
#include "screens/profile/entry_rules.h"
#include "widgets/form_dialog.h"
#include "widgets/row_list.h"
#include "widgets/row_list_page.h"

#include <state/consumer.h>
#include <ui/dialog.h>

#include <QAbstractButton>
#include <QCoro/QCoroTask>
#include <QDate>
#include <QPlainTextEdit>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace vorlin {

class FormScrollArea;
class StyledText;

// The page of an entry tab: a ring while loading, the error view, or the list frame: the empty block
// (a faint icon, a title, a subtitle and "Add Now") or the rows, and always the floating "Add". Named
// after `name`: "<name>Tab", "<name>Loading", "<name>Error", "<name>Empty", "<name>List",
// "<name>Add", "<name>AddNow".
class ProfileEntryTab : public RowListPage {
    Q_OBJECT

public:
    struct EmptyContent {
        QString icon;
        QString title;
        QString subtitle;
    };

    ProfileEntryTab(const QString& name, const EmptyContent& empty, QWidget* parent = nullptr);

    QPushButton* addButton() const { return m_fab; }

protected:
    void showEmpty() override;
    void partShown(QWidget* part) override;
    // Shows the list provider's state; a failed refetch keeps the rows shown.
    template <typename T, typename MakeRow>
    void showEntryList(const kit::state::AsyncValue<QList<T>>& state, MakeRow makeRow) {
        showList(state, makeRow, {}, true);
    }
    // Shows a page of the tab's own in place of the list (the floating controls hide); the tab owns it.
    void showPage(QWidget* page);
    // A control floating over the list's top-right corner, shown with the rows only when `visible`.
    void setCornerControl(QWidget* control);
    void setCornerVisible(bool visible);
    // Room left above the first row (for the corner control).
    void setTopRoom(int room);
    QScrollArea* listArea() const { return rowList(); }

    virtual void addPressed() = 0;
    virtual void retry() = 0;
    void reload() override { retry(); }

    // Writes through the profile repository, then invalidates `provider`; a failure passes to the caller.
    template <class T, class R>
    std::function<QCoro::Task<void>(T)> saveAction(R (ProfileRepository::*upsert)(T),
                                                   const kit::state::FutureProvider<QList<T>>& provider) {
        QPointer<kit::state::ProviderContainer> c(container());
        const kit::state::FutureProvider<QList<T>>* p = &provider;
        return [c, upsert, p](T entry) { return writeEntry<T, R>(c, upsert, p, std::move(entry)); };
    }
    // Confirms with `message`, deletes the entry of `id`, then invalidates `provider`; a failure shows
    // "Failed to delete: " and the error, and the row stays.
    void deleteEntry(const QString& message, QCoro::Task<void> (ProfileRepository::*remove)(QString),
                     const QString& id, const kit::state::detail::ProviderBase& provider);

    void resizeEvent(QResizeEvent* event) override;

private:
    template <class T, class R>
    static QCoro::Task<void> writeEntry(QPointer<kit::state::ProviderContainer> c,
                                        R (ProfileRepository::*upsert)(T),
                                        const kit::state::FutureProvider<QList<T>>* provider, T entry) {
        if (!c)
            throw std::runtime_error("The screen is closed");
        const std::shared_ptr<ProfileRepository> repository = c->read(profileRepositoryProvider);
        co_await (repository.get()->*upsert)(std::move(entry));
        if (c)
            c->invalidate(*provider);
    }
    void placeFloating();

    QWidget* m_empty;
    QPushButton* m_fab;
    QPointer<QWidget> m_corner;
    bool m_cornerVisible = false;
};

} // namespace vorlin

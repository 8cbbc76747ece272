#pragma once

#include "models/company.h"

#include <state/consumer.h>

#include <QCoro/QCoroTask>
#include <QString>
#include <QVariant>

#include <optional>

namespace vorlin {

// One company's page, pushed above the page that opened it: its name and status in the app bar, the
// eight tabs and "Delete company". Shows "Loading…", "Error" or "Not Found" pages in place of the tabs
// while there is no company to show.
class CompanyDetailScreen : public kit::state::ConsumerWidget {
    Q_OBJECT

public:
    explicit CompanyDetailScreen(QString id, QWidget* parent = nullptr);
    ~CompanyDetailScreen() override;

    QString id() const { return m_id; }
    // The selected tab (0 is Overview); it stays selected while the company is fetched again.
    int currentTab() const { return m_tab; }

    // The tab labels, in order.
    static const QStringList& tabLabels();

    // The Notes tab's text while it differs from the notes stored, shown or not.
    std::optional<QString> unsavedNotes() const;

    // What the page reports to the page under it when it closes after deleting its company.
    static constexpr const char* deletedResult = "deleted";

protected:
    void rebuild() override;
    void paintEvent(QPaintEvent* event) override;

private:
    class View;
    enum class Shown { nothing, loading, error, notFound, view };

    void showPage(QWidget* page, Shown kind);
    // The user's Back: asks first when there are unsaved notes.
    void back();
    void close(std::optional<QVariant> result = std::nullopt);
    // Before the page is left with unsaved notes: "Discard", "Cancel" or "Save"; true lets it go.
    QCoro::Task<bool> saveNotesBeforeLeaving();
    QCoro::Task<void> deleteCompany(Company company);

    QString m_id;
    QString m_companyName;
    int m_tab = 0;
    // The Notes tab's text not stored yet, kept while another tab shows.
    std::optional<QString> m_unsavedNotes;
    Shown m_shown = Shown::nothing;
    QWidget* m_page = nullptr;
    View* m_view = nullptr;
};

} // namespace vorlin

#pragma once

#include "models/company.h"

#include <state/consumer.h>

#include <QCoro/QCoroTask>
#include <QJsonValue>
#include <QString>

#include <functional>

class QAbstractButton;
class QVBoxLayout;

namespace vorlin {

class StarRow;
class StatusBadge;
class StyledText;

// The first tab of a company's page: pipeline status, interest level, details, links, notes and
// attachments. The status (through a picker), the interest level (a star) and the notes (an editor)
// can be changed; each change writes its one column.
class OverviewTab : public kit::state::ConsumerWidget {
    Q_OBJECT

public:
    explicit OverviewTab(Company company, QWidget* parent = nullptr);

    // A company that differs from the one given before replaces the one shown.
    void setCompany(const Company& company);
    // The company as shown (with this tab's own successful changes).
    const Company& company() const { return m_company; }

    // The words shown for the stored contact origins; other values are shown as stored.
    static QString contactOriginLabel(const QString& origin);

private:
    class InfoCard;

    void present();
    QCoro::Task<void> updateField(QString column, QJsonValue value, Company changed);
    // Shows a change that was stored.
    void applyChange(Company changed);
    QCoro::Task<void> showStatusPicker();
    QCoro::Task<void> showNotesEditor();
    void openLink(const QString& link);

    Company m_company;
    Company m_given;

    StatusBadge* m_statusBadge;
    StarRow* m_stars;
    StyledText* m_level;
    QWidget* m_details;
    QVBoxLayout* m_detailRows;
    QWidget* m_links;
    QVBoxLayout* m_linkRows;
    StyledText* m_notes;
    QWidget* m_editNotes = nullptr;
};

} // namespace vorlin

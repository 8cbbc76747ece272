#pragma once

#include <state/consumer.h>

#include "models/dashboard_stats.h"
#include "widgets/grouped_card.h"

#include <QAbstractButton>
#include <QList>
#include <QString>
#include <QVBoxLayout>
#include <QWidget>

#include <functional>

class QScrollArea;

namespace vorlin {

class StyledText;

// The blocks of the dashboard: the figures, a titled block of rows and the needs-you card.
namespace dashboard {

class StatFigure;

// Shows one of its pages at a time; only the shown one counts for the size.
class PageSwitch : public QWidget {
public:
    explicit PageSwitch(QWidget* parent);

    void addPage(QWidget* page);
    void setCurrent(QWidget* page);
    QWidget* current() const { return m_current; }

private:
    QVBoxLayout* m_column;
    QWidget* m_current = nullptr;
};

// The card a block shows when its figures could not be read.
QWidget* errorCard(const QString& text, QWidget* parent);

// The five figures: boxes while they load, a sideways strip of tiles when narrow, a row of cards when wide.
class Figures : public PageSwitch {
public:
    std::function<void(const QString&)> onOpen;

    explicit Figures(QWidget* parent);

    void present(const kit::state::AsyncValue<DashboardStats>& stats, bool wide);

private:
    void show(QWidget* page) { setCurrent(page); }

    QScrollArea* m_loading;
    QWidget* m_error;
    QVBoxLayout* m_errorSlot;
    QWidget* m_errorCard = nullptr;
    QString m_errorText;
    QScrollArea* m_narrow;
    QWidget* m_wideRow;
    QList<StatFigure*> m_tiles;
    QList<StatFigure*> m_cards;
};

// A titled block: loading, error, empty or its rows.
class Section : public QWidget {
public:
    Section(const QString& name, const QString& title, std::function<void()> onViewAll,
            const QString& emptyIcon, const QString& emptyText, QWidget* parent);

    // Returns whether the rows are to be made anew.
    template <class T> bool present(const kit::state::AsyncValue<QList<T>>& state) {
        if (state.hasError()) {
            const QString text = state.errorText();
            if (text != m_errorText || !m_errorCard) {
                delete m_errorCard;
                m_errorCard = errorCard(text, m_error);
                m_errorColumn->addWidget(m_errorCard);
                m_errorText = text;
            }
            showPage(m_error);
            return false;
        }
        if (!state.hasValue()) {
            showPage(m_loading);
            return false;
        }
        if (state.value().isEmpty()) {
            showPage(m_empty);
            return false;
        }
        showPage(m_rows);
        return true;
    }

    void setRows(const QList<QWidget*>& rows);

    QWidget* currentPage() const { return m_content->current(); }

private:
    void showPage(QWidget* page) { m_content->setCurrent(page); }

private:
    PageSwitch* m_content;
    QWidget* m_loading;
    QWidget* m_error;
    QVBoxLayout* m_errorColumn;
    QWidget* m_errorCard = nullptr;
    QString m_errorText;
    QWidget* m_empty;
    GroupedCard* m_rows;
};

// The count of what needs the user today, opening the actions or the interviews.
class NeedsYouCard : public QAbstractButton {
public:
    explicit NeedsYouCard(QWidget* parent);

    void present(int overdue, int today);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    StyledText* m_total;
    StyledText* m_line;
    int m_overdue = 0;
};

} // namespace dashboard

} // namespace vorlin

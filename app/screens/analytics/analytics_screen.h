#pragma once

#include <state/consumer.h>

#include <QSet>
#include <QString>

class QStackedWidget;

namespace vorlin {

class AppBar;
class LoadFailure;
struct AnalyticsData;

// Three views of the whole search: companies by pipeline status, the response rate and interview
// outcomes. The figures of a user are fetched again on each visit, the last ones staying on screen
// until the new ones arrive.
class AnalyticsScreen : public kit::state::ConsumerWidget {
    Q_OBJECT

public:
    explicit AnalyticsScreen(QWidget* parent = nullptr);
    ~AnalyticsScreen() override;

protected:
    void rebuild() override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    class Body;

    AppBar* m_appBar;
    QStackedWidget* m_pages;
    QWidget* m_nothing;
    QWidget* m_loading;
    LoadFailure* m_failure;
    Body* m_body;
    // Users whose figures this visit has already sent for again.
    QSet<QString> m_refreshed;
};

} // namespace vorlin

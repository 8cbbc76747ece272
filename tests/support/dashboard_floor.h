#pragma once

// The dashboard benchmarks' floor: a plain window that makes the dashboard's reads (the same requests,
// all at once, as its client sends them: the statuses in keyset pages, three figures counted by the
// server), reads each answer as a JSON document, and shows the figures
// and the three sections in labels. Links only QtWidgets and QtNetwork, so that it also serves as a
// program of its own (bench_startup_reads) for the start-up benchmark.

#include <QJsonArray>
#include <QList>
#include <QNetworkAccessManager>
#include <QUrl>
#include <QWidget>

#include <functional>

class QLabel;
class QNetworkReply;

namespace dashboard_floor {

class Window : public QWidget {
public:
    Window(QByteArray anonKey, QByteArray accessToken);
    // Sends `reads` (stats first: companies, interviews this week, overdue and pending offers; then the
    // overdue actions, the upcoming interviews and the recent activity) and calls `shown` once their
    // figures and rows are set and painted.
    void load(const QList<QUrl>& reads, std::function<void()> shown);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void answered();

    QByteArray m_anonKey;
    QByteArray m_token;
    QNetworkAccessManager m_network;
    QList<QNetworkReply*> m_replies;
    QList<QLabel*> m_labels;
    std::function<void()> m_shown;
    bool m_filled = false;
    QUrl m_statusUrl;
    QJsonArray m_statuses;
    int m_statusTotal = 0;
    bool m_statusesRead = false;
};

// The reads of the environment the start-up benchmark gives the floor program: BENCH_FLOOR_READS
// (one address a line).
QList<QUrl> readsFromEnvironment();

} // namespace dashboard_floor

#pragma once

// The dashboard's and analytics' benchmark floors. `Counts` does a figure block's reads as plainly as
// they can be done: every count a HEAD with `Prefer: count=exact`, all sent at once, and optionally one
// column's rows in keyset pages of 1,000 (the next asked for once a page is read). `Window` is a plain
// window that does the dashboard's reads that way and shows the figures and the three sections in
// labels. Links only QtWidgets and QtNetwork, so that it also serves as a program of its own
// (bench_startup_reads) for the start-up benchmark.

#include <QHash>
#include <QJsonArray>
#include <QList>
#include <QNetworkAccessManager>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QNetworkReply;

namespace dashboard_floor {

// The key headers every read carries.
QNetworkRequest keyed(const QUrl& url, const QByteArray& anonKey, const QByteArray& token);

class Counts : public QObject {
public:
    struct Result {
        QList<int> counts;
        // The values of the paged column, each with its count of rows and its earliest `created_at`
        // (the order they were first met in).
        QHash<QString, int> values;
        QHash<QString, QString> firstAt;
    };

    Counts(QNetworkAccessManager& network, QByteArray anonKey, QByteArray token);
    // Counts each of `counts`; with `paged` (an address with its select, filters and `order=id.asc`), reads
    // its rows and counts `column`'s values (a missing one as `missing`), each with the earliest
    // `created_at`. Calls `done` once all are in.
    void run(const QList<QUrl>& counts, const std::optional<QUrl>& paged, const QString& column,
             const QString& missing, std::function<void(const Result&)> done);

private:
    void page(const QByteArray& afterId);
    void settle();

    QNetworkAccessManager& m_network;
    QByteArray m_anonKey;
    QByteArray m_token;
    QList<QNetworkReply*> m_replies;
    std::optional<QUrl> m_paged;
    QString m_column;
    QString m_missing;
    bool m_pagesDone = true;
    Result m_result;
    std::function<void(const Result&)> m_done;
};

class Window : public QWidget {
public:
    Window(QByteArray anonKey, QByteArray accessToken);
    ~Window() override;
    // Sends `reads` (the counted figures first, as dashboardReads gives them; then the overdue actions,
    // the upcoming interviews and the recent activity) and calls `shown` once their figures and rows
    // are set and painted.
    void load(const QList<QUrl>& reads, std::function<void()> shown);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void answered();

    QByteArray m_anonKey;
    QByteArray m_token;
    QNetworkAccessManager m_network;
    Counts m_counts;
    QList<QNetworkReply*> m_replies;
    QList<QLabel*> m_labels;
    std::function<void()> m_shown;
    std::optional<Counts::Result> m_figures;
    bool m_filled = false;
};

// The reads of the environment the start-up benchmark gives the floor program: BENCH_FLOOR_READS
// (one address a line).
QList<QUrl> readsFromEnvironment();

} // namespace dashboard_floor

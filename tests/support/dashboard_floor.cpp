/*
 * Does the dashboard's reads plainly, as a benchmark floor. Counts sends one HEAD per count, all
 * at once. Given a paged address, it also walks that address's rows in keyset pages of 1,000, then
 * calls its callback once everything is in. Window runs Counts on the first five reads and plain
 * GETs on the last three. answered fills the eight labels once both sides are done, and the paint
 * that follows schedules the shown callback.
 */
#include "dashboard_floor.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QNetworkReply>
#include <QTimer>
#include <QVBoxLayout>

#include <stdexcept>
#include <utility>

namespace dashboard_floor {

namespace {

// The labels of the five figures the dashboard shows, in the order of dashboardReads.
const char* const kFigures[] = {"Interviewing", "In Contact", "This Week", "Overdue", "Offers"};
constexpr int kFigureCount = 5;
constexpr int kListCount = 3;

// The total of a counted answer's Content-Range.
int totalOf(QNetworkReply* reply) {
    const QByteArray range = reply->rawHeader("Content-Range");
    return range.mid(range.lastIndexOf('/') + 1).toInt();
}

// Ends the process on any failed reply, so no figures are reported from a partial read.
void requireAnswered(QNetworkReply* reply) {
    if (reply->error() != QNetworkReply::NoError)
        qFatal("a floor read failed: %s", qPrintable(reply->errorString()));
}

} // namespace

QNetworkRequest keyed(const QUrl& url, const QByteArray& anonKey, const QByteArray& token) {
    QNetworkRequest request(url);
    request.setRawHeader("Accept", "application/json");
    request.setRawHeader("apikey", anonKey);
    request.setRawHeader("Authorization", "Bearer " + token);
    return request;
}

Counts::Counts(QNetworkAccessManager& network, QByteArray anonKey, QByteArray token)
    : m_network(network)
    , m_anonKey(std::move(anonKey))
    , m_token(std::move(token)) {}

void Counts::run(const QList<QUrl>& counts, const std::optional<QUrl>& paged, const QString& column,
                 const QString& missing, std::function<void(const Result&)> done) {
    // Replies of a previous run are deleted first, so settle waits only on this run's replies.
    qDeleteAll(m_replies);
    m_replies.clear();
    m_result = {};
    m_done = std::move(done);
    m_paged = paged;
    m_column = column;
    m_missing = missing;
    // With no paged read there are no pages to wait for, so settle waits only on the counts.
    m_pagesDone = !paged;
    for (const QUrl& url : counts) {
        QNetworkRequest request = keyed(url, m_anonKey, m_token);
        request.setRawHeader("Prefer", "count=exact");
        QNetworkReply* reply = m_network.head(request);
        connect(reply, &QNetworkReply::finished, this, [this] { settle(); });
        m_replies.append(reply);
    }
    if (paged)
        page({});
}

void Counts::page(const QByteArray& afterId) {
    // Each page asks for up to 1,000 rows with an id above the last one read; the first page has
    // no lower bound.
    QByteArray address = m_paged->toEncoded() + "&limit=1000";
    if (!afterId.isEmpty())
        address += "&id=gt." + afterId;
    QNetworkReply* reply = m_network.get(keyed(QUrl::fromEncoded(address), m_anonKey, m_token));
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        requireAnswered(reply);
        const QJsonArray rows = QJsonDocument::fromJson(reply->readAll()).array();
        reply->deleteLater();
        for (const QJsonValue& row : rows) {
            const QJsonObject object = row.toObject();
            const QJsonValue value = object.value(m_column);
            // Any non-string value, null or absent included, is counted under m_missing.
            const QString word = value.isString() ? value.toString() : m_missing;
            ++m_result.values[word];
            const QString at = object.value(QLatin1String("created_at")).toString();
            QString& first = m_result.firstAt[word];
            // Keeps the smallest created_at string met for each value; the first row seen sets it.
            if (first.isEmpty() || at < first)
                first = at;
        }
        // A full page may have more after it: 2,500 rows take pages of 1,000, 1,000 and 500, and
        // the short page ends the walk. Exactly 1,000 rows take a second, empty page.
        if (rows.size() == 1000) {
            page(rows.last().toObject().value(QLatin1String("id")).toString().toLatin1());
            return;
        }
        m_pagesDone = true;
        settle();
    });
}

void Counts::settle() {
    // Called on each reply's end and on the last page; it goes on only once every part has
    // arrived.
    if (!m_pagesDone)
        return;
    for (QNetworkReply* reply : std::as_const(m_replies))
        if (!reply->isFinished())
            return;
    if (!m_done)
        return;
    for (QNetworkReply* reply : std::as_const(m_replies)) {
        requireAnswered(reply);
        m_result.counts.append(totalOf(reply));
    }
    std::exchange(m_done, nullptr)(m_result);
}

// m_network is declared before m_counts, so the manager Counts keeps a reference to already exists
// when Counts is built.
Window::Window(QByteArray anonKey, QByteArray accessToken)
    : m_anonKey(std::move(anonKey))
    , m_token(std::move(accessToken))
    , m_counts(m_network, m_anonKey, m_token) {
    resize(1280, 820);
    auto* column = new QVBoxLayout(this);
    for (int i = 0; i < kFigureCount + kListCount; ++i) {
        auto* label = new QLabel(QStringLiteral("Loading\u2026"), this);
        label->setWordWrap(true);
        column->addWidget(label);
        m_labels.append(label);
    }
    column->addStretch();
}

Window::~Window() = default;

void Window::load(const QList<QUrl>& reads, std::function<void()> shown) {
    if (reads.size() != m_labels.size())
        throw std::runtime_error("the floor needs the dashboard's eight reads");
    m_shown = std::move(shown);
    m_filled = false;
    m_figures.reset();
    qDeleteAll(m_replies);
    m_replies.clear();
    // No paged read: only the five HEAD counts, whose totals land in m_figures.
    m_counts.run(reads.mid(0, kFigureCount), std::nullopt, {}, {}, [this](const Counts::Result& result) {
        m_figures = result;
        answered();
    });
    for (const QUrl& url : reads.mid(kFigureCount)) {
        QNetworkReply* reply = m_network.get(keyed(url, m_anonKey, m_token));
        connect(reply, &QNetworkReply::finished, this, [this] { answered(); });
        m_replies.append(reply);
    }
}

void Window::answered() {
    // Runs from both the Counts callback and each list reply, in whatever order they come. It goes
    // on only when the figures are set and all three replies have finished.
    if (!m_figures)
        return;
    for (QNetworkReply* reply : std::as_const(m_replies))
        if (!reply->isFinished())
            return;
    for (int i = 0; i < kFigureCount; ++i)
        m_labels[i]->setText(
            QStringLiteral("%1: %2").arg(QLatin1String(kFigures[i])).arg(m_figures->counts[i]));
    // Each row becomes "<field> · <company name>", one line per row; a row without companies gives
    // an empty name.
    const auto rows = [](const QJsonArray& answer, const char* field) {
        QStringList lines;
        for (const QJsonValue& row : answer) {
            const QJsonObject object = row.toObject();
            lines.append(
                object.value(QLatin1String(field)).toString() + QStringLiteral(" \u00b7 ") +
                object.value(QLatin1String("companies")).toObject().value(QLatin1String("name")).toString());
        }
        return lines.join(u'\n');
    };
    const char* const fields[] = {"title", "type", "description"};
    for (int i = 0; i < kListCount; ++i) {
        requireAnswered(m_replies[i]);
        m_labels[kFigureCount + i]->setText(
            rows(QJsonDocument::fromJson(m_replies[i]->readAll()).array(), fields[i]));
    }
    m_filled = true;
    update();
}

void Window::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    if (!m_filled || !m_shown)
        return;
    // The labels paint after their parent: the frame is done once the loop is back.
    QTimer::singleShot(0, this, [this] {
        // Exchanging empties m_shown first, so the callback runs once even if more paints follow.
        if (auto shown = std::exchange(m_shown, nullptr))
            shown();
    });
}

QList<QUrl> readsFromEnvironment() {
    QList<QUrl> reads;
    for (const QByteArray& line : qgetenv("BENCH_FLOOR_READS").split('\n'))
        if (!line.isEmpty())
            reads.append(QUrl::fromEncoded(line));
    return reads;
}

} // namespace dashboard_floor

#include "dashboard_floor.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMap>
#include <QNetworkReply>
#include <QTimer>
#include <QVBoxLayout>

#include <stdexcept>
#include <utility>

namespace dashboard_floor {

Window::Window(QByteArray anonKey, QByteArray accessToken)
    : m_anonKey(std::move(anonKey))
    , m_token(std::move(accessToken)) {
    resize(1280, 820);
    auto* column = new QVBoxLayout(this);
    for (int i = 0; i < 7; ++i) {
        auto* label = new QLabel(QStringLiteral("Loading\u2026"), this);
        label->setWordWrap(true);
        column->addWidget(label);
        m_labels.append(label);
    }
    column->addStretch();
}

void Window::load(const QList<QUrl>& reads, std::function<void()> shown) {
    if (reads.size() != m_labels.size())
        throw std::runtime_error("the floor needs the dashboard's seven reads");
    m_shown = std::move(shown);
    m_filled = false;
    qDeleteAll(m_replies);
    m_replies.clear();
    m_statuses = QJsonArray();
    m_statusesRead = false;
    m_statusUrl = reads.first();
    for (qsizetype i = 0; i < reads.size(); ++i) {
        const bool counted = i >= 1 && i <= 3;
        QNetworkRequest request(reads.at(i));
        request.setRawHeader("Accept", "application/json");
        request.setRawHeader("apikey", m_anonKey);
        request.setRawHeader("Authorization", "Bearer " + m_token);
        if (counted || i == 0)
            request.setRawHeader("Prefer", "count=exact");
        QNetworkReply* reply = counted ? m_network.head(request) : m_network.get(request);
        connect(reply, &QNetworkReply::finished, this, [this] { answered(); });
        m_replies.append(reply);
    }
}

// The total of a counted answer's Content-Range.
static int totalOf(QNetworkReply* reply) {
    const QByteArray range = reply->rawHeader("Content-Range");
    return range.mid(range.lastIndexOf('/') + 1).toInt();
}

void Window::answered() {
    for (QNetworkReply* reply : m_replies)
        if (!reply->isFinished())
            return;
    for (QNetworkReply* reply : m_replies)
        if (reply->error() != QNetworkReply::NoError)
            qFatal("a floor read failed: %s", qPrintable(reply->errorString()));
    // The statuses come in keyset pages, as the dashboard's client reads them.
    if (!m_statusesRead) {
        QNetworkReply* page = m_replies.first();
        if (m_statuses.isEmpty())
            m_statusTotal = totalOf(page);
        const QJsonArray rows = QJsonDocument::fromJson(page->readAll()).array();
        for (const QJsonValue& row : rows)
            m_statuses.append(row);
        if (rows.isEmpty() || (rows.size() < 1000 && m_statuses.size() >= m_statusTotal)) {
            m_statusesRead = true;
        } else {
            QNetworkRequest request(
                QUrl::fromEncoded(m_statusUrl.toEncoded() + "&id=gt." +
                                  rows.last().toObject().value("id").toString().toLatin1()));
            request.setRawHeader("Accept", "application/json");
            request.setRawHeader("apikey", m_anonKey);
            request.setRawHeader("Authorization", "Bearer " + m_token);
            page->deleteLater();
            m_replies[0] = m_network.get(request);
            connect(m_replies[0], &QNetworkReply::finished, this, [this] { answered(); });
            return;
        }
    }
    QList<QJsonArray> answers;
    for (QNetworkReply* reply : m_replies)
        answers.append(
            QJsonDocument::fromJson(reply == m_replies.first() ? QByteArray("[]") : reply->readAll())
                .array());
    QMap<QString, int> byStatus;
    for (const QJsonValue& row : std::as_const(m_statuses))
        ++byStatus[row.toObject().value(QLatin1String("status")).toString()];
    QStringList statuses;
    for (auto it = byStatus.cbegin(); it != byStatus.cend(); ++it)
        statuses.append(it.key() + QStringLiteral(": ") + QString::number(it.value()));
    m_labels[0]->setText(statuses.join(QStringLiteral(", ")));
    m_labels[1]->setText(QStringLiteral("Interviews this week: %1").arg(totalOf(m_replies.at(1))));
    m_labels[2]->setText(QStringLiteral("Overdue: %1").arg(totalOf(m_replies.at(2))));
    m_labels[3]->setText(QStringLiteral("Pending offers: %1").arg(totalOf(m_replies.at(3))));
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
    m_labels[4]->setText(rows(answers.at(4), "title"));
    m_labels[5]->setText(rows(answers.at(5), "type"));
    m_labels[6]->setText(rows(answers.at(6), "description"));
    m_filled = true;
    update();
}

void Window::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    if (!m_filled || !m_shown)
        return;
    // The labels paint after their parent: the frame is done once the loop is back.
    QTimer::singleShot(0, this, [this] {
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

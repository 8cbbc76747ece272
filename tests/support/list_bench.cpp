#include "list_bench.h"

#include "bench_support.h"

#include "core/dates.h"
#include "widgets/vorlin_chip.h"

#include <net/http.h>
#include <state/consumer.h>

#include <QApplication>
#include <QChildEvent>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QListView>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTest>
#include <QTextStream>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <exception>
#include <malloc.h>
#include <map>
#include <memory>
#include <stdexcept>
#include <vector>

namespace list_bench {

namespace {

// Watches the replies of `client` until stopped, and tells when the largest answer's last byte came.
// The client's own code runs first on a reply's end (it awaits it from the start), so the end itself
// would be seen only after the answer was read; its bytes are seen as they come.
class ReplyWatch : public QObject {
public:
    ReplyWatch(kit::net::Client* client, const QElapsedTimer& clock)
        : m_client(client)
        , m_clock(clock) {
        client->installEventFilter(this);
    }
    void stop() {
        m_client->removeEventFilter(this);
        m_stopped = true;
    }
    // -1 when no answer brought a byte.
    double largestAnswerEndMs() const { return m_largestEndMs; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // A child is added while it is still being made: it is a reply only once the loop runs again.
        if (watched == m_client && event->type() == QEvent::ChildAdded) {
            const QPointer<QObject> child = static_cast<QChildEvent*>(event)->child();
            QMetaObject::invokeMethod(
                this,
                [this, child] {
                    if (auto* reply = qobject_cast<kit::net::Reply*>(child.data()))
                        connect(reply, &kit::net::Reply::downloadProgress, this, [this](qint64 received) {
                            // the rows come in pages of about one size: the last byte of the last of
                            // them, whatever small answers come after
                            if (m_stopped || received < m_largestBytes / 4)
                                return;
                            m_largestBytes = std::max(m_largestBytes, received);
                            m_largestEndMs = msSince(m_clock);
                        });
                },
                Qt::QueuedConnection);
        }
        return false;
    }

private:
    kit::net::Client* m_client;
    const QElapsedTimer& m_clock;
    bool m_stopped = false;
    qint64 m_largestBytes = 0;
    double m_largestEndMs = -1;
};

// A page the router has no route for: its plain error page reads nothing.
const QString kIdleLocation = QStringLiteral("/list-bench-idle");
// A page inside the navigation shell that reads only the signed-in user: from it, a list is visited as
// a user visits it, with the shell already made.
const QString kShellLocation = QStringLiteral("/settings/delete-account");
constexpr int kRowHeight = 64;
constexpr int kFirstLoads = 31;

double percentile95(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const auto rank = static_cast<size_t>(std::ceil(0.95 * static_cast<double>(values.size()))) - 1;
    return values[std::min(rank, values.size() - 1)];
}

// Resident memory after the allocator gave back what it holds free, so that two readings differ by
// what is in use.
double residentMiB() {
    malloc_trim(0);
    const qint64 kib = residentKiB();
    return kib < 0 ? -1 : static_cast<double>(kib) / 1024.0;
}

void settle(QAbstractItemView* view) {
    view->doItemsLayout();
    view->viewport()->repaint();
}

// Down one page on even runs, back half the way on odd ones.
void scrollPage(QAbstractItemView* view, int run) {
    QScrollBar* bar = view->verticalScrollBar();
    bar->setValue(run % 2 == 0 ? bar->value() + view->viewport()->height() : bar->value() / 2);
}

// ---- The floor

class FloorModel : public QAbstractListModel {
public:
    using QAbstractListModel::beginResetModel;
    using QAbstractListModel::endResetModel;

    std::vector<FloorRow> rows;
    // Each row's title and subtitle, case-folded once when read.
    std::vector<QString> folded;
    std::vector<int> shown;

    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(shown.size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::DisplayRole || !index.isValid())
            return {};
        return rows[static_cast<size_t>(shown[static_cast<size_t>(index.row())])].title;
    }
    const FloorRow& row(int at) const { return rows[static_cast<size_t>(shown[static_cast<size_t>(at)])]; }

    void setRows(std::vector<FloorRow> read) {
        rows = std::move(read);
        folded.reserve(rows.size());
        for (const FloorRow& r : rows)
            folded.push_back((r.title + u'\n' + r.subtitle).toCaseFolded());
    }

    void filter(const QString& needle, const QString& status) {
        const QString foldedNeedle = needle.toCaseFolded();
        beginResetModel();
        shown.clear();
        for (size_t i = 0; i < rows.size(); ++i) {
            if (!status.isEmpty() && rows[i].status != status)
                continue;
            if (!foldedNeedle.isEmpty() && !folded[i].contains(foldedNeedle))
                continue;
            shown.push_back(static_cast<int>(i));
        }
        endResetModel();
    }
};

class FloorDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {0, kRowHeight}; }
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const FloorRow& row = static_cast<const FloorModel*>(index.model())->row(index.row());
        const QRect r = option.rect.adjusted(16, 8, -16, -8);
        const int half = r.height() / 2;
        painter->drawText(QRect(r.left(), r.top(), r.width(), half), Qt::AlignLeft | Qt::AlignVCenter,
                          row.title);
        painter->drawText(QRect(r.left(), r.top() + half, r.width(), half), Qt::AlignLeft | Qt::AlignVCenter,
                          row.subtitle);
        painter->drawText(QRect(r.left(), r.top(), r.width(), half), Qt::AlignRight | Qt::AlignVCenter,
                          row.status);
        painter->drawText(QRect(r.left(), r.top() + half, r.width(), half), Qt::AlignRight | Qt::AlignVCenter,
                          row.date);
    }
};

// The floor's page: made anew for each load, as the list's page is for each visit.
class FloorPage : public QWidget {
public:
    FloorPage(const QString& filterStatus, QWidget* parent)
        : QWidget(parent)
        , m_filterStatus(filterStatus) {
        auto* column = new QVBoxLayout(this);
        search = new QLineEdit(this);
        chip = new QPushButton(filterStatus, this);
        chip->setCheckable(true);
        view = new QListView(this);
        view->setUniformItemSizes(true);
        view->setItemDelegate(new FloorDelegate(view));
        view->setModel(&model);
        column->addWidget(search);
        column->addWidget(chip);
        column->addWidget(view, 1);
        connect(search, &QLineEdit::textChanged, this, [this] { refilter(); });
        connect(chip, &QPushButton::toggled, this, [this] { refilter(); });
    }

    void refilter() { model.filter(search->text(), chip->isChecked() ? m_filterStatus : QString()); }

    QLineEdit* search;
    QPushButton* chip;
    QListView* view;
    FloorModel model;

private:
    QString m_filterStatus;
};

class Floor : public QWidget {
public:
    Floor(const ListUnderTest& list, QSize size)
        : m_list(list) {
        resize(size);
        m_column = new QVBoxLayout(this);
        m_column->setContentsMargins(0, 0, 0, 0);
    }

    // Makes the page, then the same keyset pages as the list's client reads (rowsPages), read into the four
    // fields and shown. `received` is set to the time on `clock` at which the last page's last byte came.
    void load(const test_support::BackendApi& api, const QByteArray& token, const QString& userId,
              const QElapsedTimer& clock, double& received) {
        clear();
        page = new FloorPage(m_list.floorFilterStatus, this);
        m_column->addWidget(page);
        page->show();
        std::vector<FloorRow> rows;
        readPages(
            api, token, userId,
            [&](const QByteArray& body) {
                if (m_list.floorRows) {
                    std::vector<FloorRow> more = m_list.floorRows(body);
                    rows.insert(rows.end(), std::make_move_iterator(more.begin()),
                                std::make_move_iterator(more.end()));
                    return;
                }
                const QJsonArray array = QJsonDocument::fromJson(body).array();
                for (const QJsonValue& value : array)
                    rows.push_back(m_list.floorRow(value.toObject()));
            },
            [&] { received = msSince(clock); });
        page->model.setRows(std::move(rows));
        page->refilter();
    }

    // The list's query in keyset pages on `id` (its own order left to the client), over the one kept
    // connection of this side's network manager: the first page asks for the count, each next one for the
    // rows after the last id, up to an empty page or a short one the count confirms. Each next page is
    // asked for before the page before it is read, as the list's client does. `take` gets each page's
    // bytes; `lastByte`, when set, runs once the last page's bytes are in, before they are read. The rows
    // read in all.
    qsizetype readPages(const test_support::BackendApi& api, const QByteArray& token, const QString& userId,
                        const std::function<void(const QByteArray&)>& take,
                        const std::function<void()>& lastByte = {}) {
        const QString base = pagedQuery(m_list.rowsQuery, userId);
        const auto ask = [&](const QString& after, bool first) {
            QNetworkRequest request(
                api.url(QStringLiteral("/rest/v1/") + base +
                        (after.isEmpty() ? QString() : QStringLiteral("&id=gt.") + after)));
            request.setRawHeader("apikey", api.env().anonKey.toUtf8());
            request.setRawHeader("Authorization", "Bearer " + token);
            request.setRawHeader("Accept", "application/json");
            if (first)
                request.setRawHeader("Prefer", "count=exact");
            return std::unique_ptr<QNetworkReply>(m_network.get(request));
        };
        qsizetype read = 0;
        qint64 total = -1;
        std::unique_ptr<QNetworkReply> reply = ask(QString(), true);
        for (bool first = true;; first = false) {
            waitUntil([&] { return reply->isFinished(); }, "the floor's request did not finish");
            if (reply->error() != QNetworkReply::NoError)
                throw std::runtime_error("the floor's request failed: " + reply->errorString().toStdString());
            const QByteArray body = reply->readAll();
            if (first) {
                const QByteArray range = reply->rawHeader("Content-Range");
                bool ok = false;
                total = range.mid(range.lastIndexOf('/') + 1).toLongLong(&ok);
                if (!ok)
                    total = -1;
            }
            // every row starts with its id, and the rows come by id: the last "id" is the last row's
            const qsizetype key = body.lastIndexOf("{\"id\":\"");
            const qsizetype rows = body.count("{\"id\":\"");
            read += rows;
            const bool last = rows == 0 || (rows < kPageRows && total >= 0 && read >= total);
            std::unique_ptr<QNetworkReply> next;
            if (!last) {
                const qsizetype start = key + 7;
                next = ask(QString::fromLatin1(body.mid(start, body.indexOf('"', start) - start)), false);
            } else if (lastByte) {
                lastByte();
            }
            take(body);
            if (last)
                return read;
            reply = std::move(next);
        }
    }

    // The list's query with its order replaced by the keyset's, for the signed-in user.
    static QString pagedQuery(const QString& rowsQuery, const QString& userId) {
        QStringList parts = rowsQuery.split(u'&');
        parts.removeIf([](const QString& part) { return part.startsWith(QLatin1String("order=")); });
        return parts.join(u'&') + QStringLiteral("&user_id=eq.") + userId +
               QStringLiteral("&order=id.asc&limit=%1").arg(kPageRows);
    }

    static constexpr int kPageRows = 1000;

    // Gives back the page and its rows, as a window closed and made anew would.
    void clear() {
        delete page;
        page = nullptr;
    }

    FloorPage* page = nullptr;

private:
    const ListUnderTest& m_list;
    QVBoxLayout* m_column;
    QNetworkAccessManager m_network;
};

// Tells when `view` first paints once its rows changed after arm(): the end of a step that goes the
// window's own way, from an input event through whatever the page schedules to the painted frame.
class FramePainted : public QObject {
public:
    explicit FramePainted(QAbstractItemView* view)
        : m_view(view) {
        view->viewport()->installEventFilter(this);
    }
    void arm() {
        m_painted = false;
        m_changed = false;
        m_rows = m_view->model()->rowCount();
        m_model = m_view->model();
        const auto changed = [this] { m_changed = true; };
        m_connections = {
            connect(m_model, &QAbstractItemModel::modelReset, this, changed),
            connect(m_model, &QAbstractItemModel::layoutChanged, this, changed),
            connect(m_model, &QAbstractItemModel::rowsInserted, this, changed),
            connect(m_model, &QAbstractItemModel::rowsRemoved, this, changed),
            connect(m_model, &QAbstractItemModel::dataChanged, this, changed),
        };
    }
    bool painted() const { return m_painted; }
    void disarm() {
        for (const auto& connection : m_connections)
            disconnect(connection);
        m_connections.clear();
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint && !m_painted &&
            (m_changed || m_view->model() != m_model || m_view->model()->rowCount() != m_rows))
            m_painted = true;
        return false;
    }

private:
    QAbstractItemView* m_view;
    QAbstractItemModel* m_model = nullptr;
    int m_rows = 0;
    bool m_changed = false;
    bool m_painted = false;
    std::vector<QMetaObject::Connection> m_connections;
};

// ---- The figures

struct Side {
    double firstLoadMs = 0;
    // From the answer's last byte received to the rows painted.
    double clientMs = 0;
    double memoryMiB = 0;
    std::vector<double> keystrokes;
    std::vector<double> filters;
    std::vector<double> scrolls;
};

void printLine(QTextStream& out, const char* what, double value, double floor, const char* unit) {
    out << what << ": " << QString::number(value, 'f', 2) << " " << unit << ", floor "
        << QString::number(floor, 'f', 2) << " " << unit << ", ratio "
        << QString::number(floor > 0 ? value / floor : 0, 'f', 2) << "\n";
}

// The list's read at 25,000, 50,000 and 100,000 rows, each of a user of its own, beside the bare client
// with the list's reader over the same pages: ms per 1,000 rows, and how that grows from 50,000 to 100,000.
void printGrowth(QTextStream& out, const ListUnderTest& list, QSize size) {
    std::map<int, std::pair<double, double>> perThousand;
    for (const int n : {25000, 50000, 100000}) {
        AppFixture sized(QStringLiteral("bench-growth-") + list.name,
                         AppFixture::Options{.windowSize = size, .direct = true});
        list.seed(sized, n);
        Floor bare(list, size);
        std::vector<double> reads, floorReads;
        for (int i = 0; i < 3; ++i) {
            QElapsedTimer t;
            t.start();
            qsizetype floorRows = 0;
            bare.readPages(
                sized.api(), sized.user().accessToken, sized.user().id, [&](const QByteArray& body) {
                    floorRows += qsizetype(list.floorRows ? list.floorRows(body).size()
                                                          : QJsonDocument::fromJson(body).array().size());
                });
            floorReads.push_back(msSince(t));
            t.restart();
            ReadRows listRead = list.read(sized.client());
            reads.push_back(msSince(t));
            const qsizetype listRows = listRead.count;
            listRead.held.reset();
            if (listRows != n || floorRows != n)
                throw std::runtime_error("a read did not get every row");
            QCoreApplication::processEvents();
        }
        perThousand[n] = {median(reads) * 1000.0 / n, median(floorReads) * 1000.0 / n};
        const QByteArray what = "rows read at " + QByteArray::number(n) + " rows, per 1,000 rows";
        printLine(out, what.constData(), perThousand[n].first, perThousand[n].second, "ms");
    }
    out << "growth of the read per 1,000 rows, 100,000 over 50,000: "
        << QString::number(perThousand[100000].first / perThousand[50000].first, 'f', 2) << ", floor "
        << QString::number(perThousand[100000].second / perThousand[50000].second, 'f', 2)
        << " (target: at most 1.15)\n";
}

int runBoth(const ListUnderTest& list, int rows, int runs) {
    QTextStream out(stdout);
    const QSize size(1180, 800);
    AppFixture app(QStringLiteral("bench-") + list.name,
                   AppFixture::Options{.windowSize = size, .direct = true});
    list.seed(app, rows);
    app.start(kIdleLocation);

    // Its window is up before it is measured, as the application's is.
    auto floorSide = std::make_unique<Floor>(list, size);
    Floor& bare = *floorSide;
    bare.show();
    if (!QTest::qWaitForWindowExposed(&bare))
        throw std::runtime_error("the floor's window was not shown");
    QElapsedTimer timer;
    timer.start();
    double received = 0;
    // The floor's network manager makes its first request here, uncounted, as the list's client made
    // its own at sign-in.
    bare.load(app.api(), app.user().accessToken, app.user().id, timer, received);
    bare.clear();
    QCoreApplication::processEvents();

    auto* network = app.client()->findChild<kit::net::Client*>();
    if (!network)
        throw std::runtime_error("the backend client's network access was not found");

    // Floor and list alternate, so a change in the machine's load falls on both. Each list visit is a
    // first one: a new window with a new provider container, from a page of the shell; every other one
    // from a page outside the shell, so that it makes the shell too.
    Side floor;
    Side shown;
    std::vector<double> floorLoads, floorClient, shownLoads, shownClient, withShellLoads;
    QWidget* page = nullptr;
    auto visit = [&](const QString& from, bool measureMemory) {
        app.start(from);
        // The page it starts on has read what it reads.
        QCoreApplication::processEvents();
        // The list's own requests for its rows, as its client receives the last byte of their answers.
        // Replies do not tell their address: the rows' answers (pages) are by far the largest the page
        // gets.
        ReplyWatch answered(network, timer);
        const double before = measureMemory ? residentMiB() : 0;
        timer.restart();
        app.router()->go(list.location);
        waitUntil(
            [&] {
                page = app.currentPage();
                return page && list.loaded(page);
            },
            "the list did not load");
        settle(list.view(page));
        const double loadMs = msSince(timer);

        answered.stop();
        const double received = answered.largestAnswerEndMs();
        if (received < 0)
            throw std::runtime_error("the list's request for its rows was not seen");
        if (measureMemory)
            shown.memoryMiB = residentMiB() - before;
        return std::pair{loadMs, loadMs - received};
    };
    for (int sample = 0; sample < kFirstLoads; ++sample) {
        bare.clear();
        QCoreApplication::processEvents();
        const double before = residentMiB();
        timer.restart();
        bare.load(app.api(), app.user().accessToken, app.user().id, timer, received);
        settle(bare.page->view);
        floorLoads.push_back(msSince(timer));
        floorClient.push_back(floorLoads.back() - received);
        if (sample == 0)
            floor.memoryMiB = residentMiB() - before;
        if (bare.page->model.rowCount() != rows)
            throw std::runtime_error("the floor does not show every row");

        if (sample % 2 == 1) {
            withShellLoads.push_back(visit(kIdleLocation, false).first);
            continue;
        }
        const auto [loadMs, clientMs] = visit(kShellLocation, sample == 0);
        shownLoads.push_back(loadMs);
        shownClient.push_back(clientMs);
    }
    floor.firstLoadMs = median(floorLoads);
    floor.clientMs = median(floorClient);
    shown.firstLoadMs = median(shownLoads);
    shown.clientMs = median(shownClient);
    QAbstractItemView* view = list.view(page);
    const int shownRows = list.shownRows(page);
    if (shownRows == 0)
        throw std::runtime_error("the list shows no row");

    auto* consumer = qobject_cast<kit::state::ConsumerWidget*>(page);
    QLineEdit* field = list.openSearch ? list.openSearch(page) : nullptr;
    QAbstractButton* chip = list.filterChip ? list.filterChip(page) : nullptr;
    if (!consumer || (list.openSearch && !field) || (list.filterChip && !chip))
        throw std::runtime_error("the list's search or filter chip was not found");
    auto settleApp = [&] {
        consumer->rebuildNow();
        settle(view);
    };
    auto step = [&](std::vector<double>& into, const std::function<void()>& input,
                    const std::function<void()>& done) {
        QElapsedTimer t;
        t.start();
        input();
        done();
        into.push_back(msSince(t));
        QCoreApplication::processEvents();
    };
    // A key event, then the window's own loop until the list's next frame painted with the new rows.
    auto keystroke = [&](std::vector<double>& into, QLineEdit* input, QAbstractItemView* target,
                         Qt::Key key) {
        FramePainted frame(target);
        QCoreApplication::processEvents();
        frame.arm();
        QElapsedTimer t;
        t.start();
        QTest::keyClick(input, key);
        waitUntil([&] { return frame.painted(); }, "a keystroke painted no new rows", 30000);
        into.push_back(msSince(t));
        frame.disarm();
        QCoreApplication::processEvents();
    };
    // The read alone: the list's repository beside the bare client over the same keyset pages.
    std::vector<double> reads, bareReads, readerReads, letGo;
    if (list.read) {
        const int samples = std::clamp(runs / 6, 3, 11);
        for (int i = 0; i < samples; ++i) {
            QElapsedTimer t;
            t.start();
            const qsizetype bareRows =
                bare.readPages(app.api(), app.user().accessToken, app.user().id, [](const QByteArray&) {});
            bareReads.push_back(msSince(t));
            t.restart();
            qsizetype readerRows = 0;
            bare.readPages(app.api(), app.user().accessToken, app.user().id, [&](const QByteArray& body) {
                readerRows += qsizetype(list.floorRows ? list.floorRows(body).size()
                                                       : QJsonDocument::fromJson(body).array().size());
            });
            readerReads.push_back(msSince(t));
            t.restart();
            ReadRows listRead = list.read(app.client());
            reads.push_back(msSince(t));
            const qsizetype listRows = listRead.count;
            t.restart();
            listRead.held.reset();
            letGo.push_back(msSince(t));
            if (bareRows != rows || listRows != rows || readerRows != rows)
                throw std::runtime_error("a read did not get every row");
            QCoreApplication::processEvents();
        }
    }
    FloorPage& floorPage = *bare.page;
    // Run by run, the two sides alternate, so a change in the machine's load falls on both.
    for (int i = 0; i < runs; ++i) {
        const Qt::Key key = i % 2 == 0 ? Qt::Key_1 : Qt::Key_Backspace;
        if (field) {
            keystroke(floor.keystrokes, floorPage.search, floorPage.view, key);
            keystroke(shown.keystrokes, field, view, key);
        }
        if (chip) {
            step(
                floor.filters, [&] { floorPage.chip->click(); }, [&] { settle(floorPage.view); });
            step(
                shown.filters, [&] { chip->click(); }, settleApp);
        }
        step(
            floor.scrolls, [&] { scrollPage(floorPage.view, i); },
            [&] { floorPage.view->viewport()->repaint(); });
        step(
            shown.scrolls, [&] { scrollPage(view, i); }, [&] { view->viewport()->repaint(); });
    }

    const int floorRows = floorPage.model.rowCount();
    // The program alone, as a user runs it: the floor's rows and widgets are given back first.
    floorSide.reset();
    const double total = residentMiB();

    out << list.name << ": " << rows << " rows stored, " << shownRows << " shown (floor " << floorRows
        << "), " << runs << " runs of each step\n";
    out << "first load: median of " << shownLoads.size() << " visits from a page of the shell, "
        << withShellLoads.size() << " from outside it, " << floorLoads.size() << " of the floor\n";
    if (!reads.empty()) {
        printLine(out, "rows read in keyset pages (the list's read beside a bare client)", median(reads),
                  median(bareReads), "ms");
        printLine(out, "rows read in keyset pages (beside a bare client with the list's reader)",
                  median(reads), median(readerReads), "ms");
        out << "the list's records let go after its read: median " << QString::number(median(letGo), 'f', 2)
            << " ms\n";
    }
    printLine(out, "first load", shown.firstLoadMs, floor.firstLoadMs, "ms");
    printLine(out, "first load, client part", shown.clientMs, floor.clientMs, "ms");
    printLine(out, "first load, the shell made too", median(withShellLoads), floor.firstLoadMs, "ms");
    if (field)
        printSteps(out, "search keystroke", shown.keystrokes, floor.keystrokes);
    if (chip)
        printSteps(out, "filter change", shown.filters, floor.filters);
    printSteps(out, "scroll one page", shown.scrolls, floor.scrolls);
    printLine(out, "memory of the shown list", shown.memoryMiB, floor.memoryMiB, "MiB");
    printLine(out, "memory per row", shown.memoryMiB * 1024.0 / rows, floor.memoryMiB * 1024.0 / rows, "KiB");
    out << "resident memory with the list shown (the floor freed): " << QString::number(total, 'f', 1)
        << " MiB\n";
    if (list.extraStep)
        list.extraStep(page, runs, out);
    out.flush();
    if (list.read)
        printGrowth(out, list, size);
    return 0;
}

} // namespace

void printSteps(QTextStream& out, const char* what, const std::vector<double>& app,
                const std::vector<double>& floor) {
    out << what << ": median " << QString::number(median(app), 'f', 2) << " ms (p95 "
        << QString::number(percentile95(app), 'f', 2) << "), floor " << QString::number(median(floor), 'f', 2)
        << " ms (p95 " << QString::number(percentile95(floor), 'f', 2) << "), ratio "
        << QString::number(median(app) / median(floor), 'f', 2) << "\n";
}

void storeRows(AppFixture& app, const QString& table, int count, const std::function<QJsonObject(int)>& row) {
    for (int first = 0; first < count; first += 1000) {
        QJsonArray rows;
        for (int i = first; i < std::min(count, first + 1000); ++i) {
            QJsonObject values = row(i);
            values.insert(QStringLiteral("user_id"), app.user().id);
            rows.append(values);
        }
        const auto response =
            app.api().sendJson("POST", QStringLiteral("/rest/v1/") + table, app.user().accessToken, rows,
                               {{"Prefer", "return=minimal"}});
        if (response.status != 201)
            throw std::runtime_error("storing the " + table.toStdString() +
                                     " failed: " + response.body.toStdString());
    }
}

QAbstractButton* chipLabelled(QWidget* page, const QString& label) {
    for (auto* chip : page->findChildren<vorlin::VorlinChip*>())
        if (chip->label() == label)
            return chip;
    return nullptr;
}

int run(int argc, char** argv, const ListUnderTest& list) {
    // As the program does.
    vorlin::dates::readLocalZoneOnce();
    QApplication application(argc, argv);
    const int rows = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 5000;
    const int runs = argc > 2 ? std::max(1, QByteArray(argv[2]).toInt()) : 60;
    try {
        return runBoth(list, rows, runs);
    } catch (const std::exception& e) {
        QTextStream(stderr) << "bench " << list.name << ": " << e.what() << "\n";
        return 1;
    }
}

} // namespace list_bench

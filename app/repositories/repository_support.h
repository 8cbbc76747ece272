#pragma once

// What the repositories share: the signed-in user of the backend client, time stamps and turning rows
// into records.

#include "core/json_reader.h"

#include <backend/answer_reader.h>
#include <backend/backend_client.h>
#include <backend/backend_exception.h>
#include <backend/sorted_runs.h>

#include <QCoro/QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <algorithm>
#include <exception>
#include <functional>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

namespace vorlin {

// A write that records its owner while nobody is signed in; thrown before anything is sent.
class NotSignedInError : public kit::backend::AuthException {
public:
    NotSignedInError();
};

namespace repository {

// How far a write of a repository has come.
enum class WriteStep { sent, stored, failed };
// Told as each write of a repository to `table` goes out and as it ends.
using WriteObserver = std::function<void(const QString& table, WriteStep step)>;

// Tells the observer that a write to the table went out, and, when it goes, that the write ended:
// failed when it goes because the write threw.
class WriteNotice {
public:
    WriteNotice(const WriteObserver& observer, QString table)
        : m_observer(observer)
        , m_table(std::move(table)) {
        tell(WriteStep::sent);
    }
    ~WriteNotice() { tell(std::uncaught_exceptions() > 0 ? WriteStep::failed : WriteStep::stored); }
    WriteNotice(const WriteNotice&) = delete;
    WriteNotice& operator=(const WriteNotice&) = delete;

private:
    void tell(WriteStep step) noexcept {
        try {
            if (m_observer)
                m_observer(m_table, step);
        } catch (...) {
        }
    }

    const WriteObserver m_observer;
    const QString m_table;
};

// The id of the current session's user; none when signed out.
std::optional<QString> currentUserId(const kit::backend::BackendClient& client);
// The same, or NotSignedInError.
QString requireUserId(const kit::backend::BackendClient& client);

// The current local time as ISO-8601 text without a zone.
QString nowStamp();

// Each row read with T::fromJson; one unreadable row fails the whole list.
template <class T> QList<T> records(const QJsonArray& rows) {
    QList<T> result;
    result.reserve(rows.size());
    for (const auto& row : rows)
        result.append(T::fromJson(row.toObject()));
    return result;
}

// The records `read` builds from the bytes of a list answer; bytes that are no list of rows fail as an
// answer that could not be read, like `execute()`.
template <class Read> auto recordsOf(const QByteArray& body, Read read) {
    try {
        return read(QByteArrayView(body));
    } catch (const JsonSyntaxError&) {
        kit::backend::throwUnreadableAnswer();
    }
}

// After a long list was read and its answer let go: hands the memory the load used and freed back to the
// system (glibc keeps it otherwise). Does nothing after a short one.
void releaseLoadMemory(qsizetype answerBytes);

// recordsOf() of an answer that is let go before the records are handed on, so both are not held at once,
// and whose memory is then handed back.
template <class Read> auto recordsOfAnswer(QByteArray body, Read read) {
    auto records = recordsOf(body, read);
    const qsizetype answerBytes = body.size();
    body = QByteArray();
    releaseLoadMemory(answerBytes);
    return records;
}

// Every record of a read page by page (QueryBuilder::readPages on `id`), each page read with `read` as
// recordsOf() reads one answer, by the ascending order of `key` (taken once from each), those of equal
// key keeping their `id` order (`id` gives it). Each page is put in order as it comes, while the next one is
// on its way, and the pages are merged once at the end; each record is moved once more, into its place. The
// `id` of a record.
struct RecordId {
    template <class T> const QString& operator()(const T& record) const { return record.id; }
};

// The records T::fromJson makes of the rows of one answer's bytes, for sortedRecordsOfPages().
template <class T> QList<T> rowRecords(QByteArrayView body) {
    return records<T>(kit::backend::readRowList(QByteArray::fromRawData(body.data(), body.size())));
}

template <class T, class Read, class Key, class Id = RecordId>
QCoro::Task<QList<T>> sortedRecordsOfPages(kit::backend::QueryBuilder query, Read read, Key key, Id id = {}) {
    using K = decltype(key(std::declval<const T&>()));
    QList<T> all;
    const auto before = [](const std::pair<K, qsizetype>& a, const std::pair<K, qsizetype>& b) {
        return a.first < b.first;
    };
    kit::backend::SortedRuns<std::pair<K, qsizetype>, decltype(before)> order(before);
    qsizetype answerBytes = 0;
    co_await query.readPages(
        [&] {
            all.clear();
            order.clear();
        },
        [&](QByteArray page) {
            answerBytes += page.size();
            QList<T> records = recordsOf(page, read);
            page = QByteArray();
            kit::backend::PageTaken taken;
            taken.keys.reserve(records.size());
            for (const T& record : std::as_const(records))
                taken.keys.append(id(record));
            const qsizetype first = all.size();
            if (all.isEmpty())
                all = std::move(records);
            else
                all.append(std::move(records));
            order.reserve(static_cast<size_t>(all.size()));
            for (qsizetype i = first; i < all.size(); ++i)
                order.add({key(std::as_const(all)[i]), i});
            order.endRun();
            return taken;
        });
    QList<T> sorted;
    sorted.reserve(all.size());
    for (auto& entry : order.take())
        sorted.append(std::move(all[entry.second]));
    all = QList<T>();
    releaseLoadMemory(answerBytes);
    co_return sorted;
}

QList<QJsonObject> maps(const QJsonArray& rows);
// The same, ordered by the `name` of the row each holds embedded under `embedded` (links have no order of
// their own); rows without one last.
QList<QJsonObject> mapsByEmbeddedName(const QJsonArray& rows, const QString& embedded);

// A new row's id, made by the client (a dialog keeps one for all its attempts).
QString newRowId();

// Inserts one row into `table` and returns it as stored (with the `select` columns). `values` gets an
// `id` first when it has none. An insert that meets its id already stored (a resent request, or the
// user's retry with the same id after a lost answer) stores no second row: it writes `values` to the
// stored one (all but `id`, `user_id` and `created_at`) and returns it.
QCoro::Task<QJsonObject> insertOnce(kit::backend::BackendClient& client, QString table, QJsonObject& values,
                                    QString select = QStringLiteral("*"));

// Inserts the rows, each given an id first when it has none; rows whose id is stored already stay as
// they are.
QCoro::Task<void> insertAllOnce(kit::backend::BackendClient& client, QString table, QJsonArray rows);

// The one row an update or delete returned; a not-found BackendException (404) when it matched none.
QJsonObject requireRow(const QJsonArray& rows);

} // namespace repository
} // namespace vorlin

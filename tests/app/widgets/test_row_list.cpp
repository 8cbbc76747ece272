// The rows of a RowList kept by key: what is made, kept, placed and focused as the rows change.
#include "widgets/row_list.h"

#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>

using vorlin::RowList;

namespace {

struct Record {
    QString id;
    QString text;
    int height = 40;
    bool operator==(const Record&) const = default;
};

// A row of a fixed height with a button named "rowButton" showing the record's text.
QWidget* rowOf(const Record& record, int* made) {
    ++*made;
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("row"));
    row->setFixedHeight(record.height);
    auto* line = new QVBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    auto* button = new QPushButton(record.text, row);
    button->setObjectName(QStringLiteral("rowButton"));
    line->addWidget(button);
    return row;
}

QList<RowList::Row> rowsOf(const QList<Record>& records, int* made, bool shaped = true) {
    QList<RowList::Row> rows;
    for (const Record& record : records)
        rows << RowList::Row::of(
            record.id, record, [record, made] { return rowOf(record, made); },
            shaped ? QStringLiteral("h%1").arg(record.height) : QString());
    return rows;
}

QList<Record> numbered(int count) {
    QList<Record> records;
    for (int i = 0; i < count; ++i)
        records << Record{QString::number(i), QStringLiteral("Row %1").arg(i), i % 3 == 0 ? 60 : 40};
    return records;
}

QStringList shownTexts(RowList* list) {
    QStringList texts;
    for (QWidget* row : list->madeRows())
        texts << row->findChild<QPushButton*>(QStringLiteral("rowButton"))->text();
    return texts;
}

// The row list in a shown window of 400 by 300.
struct Window {
    QWidget window;
    RowList* list;
    Window() {
        window.resize(400, 300);
        auto* column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        list = new RowList(QMargins(16, 12, 16, 80), &window);
        column->addWidget(list);
        window.show();
        window.activateWindow();
        if (!QTest::qWaitForWindowActive(&window))
            qWarning("the window is not active");
    }
};

} // namespace

class TestRowList : public QObject {
    Q_OBJECT

private slots:
    // Rows are placed 8 apart inside the margins, and those with a shape are made only near the view,
    // while the column is as high as all rows.
    void placesRowsAndMakesThoseInView() {
        Window w;
        int made = 0;
        const QList<Record> records = numbered(500);
        w.list->setRows(rowsOf(records, &made));
        QTest::qWait(10);
        QVERIFY2(made < 30, qPrintable(QString::number(made)));
        int total = 12 + 80 - 8;
        for (const Record& record : records)
            total += record.height + 8;
        QCOMPARE(w.list->widget()->height(), total);
        const QList<QWidget*> rows = w.list->madeRows();
        QCOMPARE(rows[0]->geometry(), QRect(16, 12, w.list->viewport()->width() - 32, 60));
        QCOMPARE(rows[1]->geometry().top(), 12 + 60 + 8);
        QCOMPARE(rows[1]->height(), 40);

        // Scrolling makes the rows that come into view, at their places.
        w.list->verticalScrollBar()->setValue(4000);
        QTest::qWait(10);
        int y = 12;
        int index = 0;
        while (y + records[index].height + 8 <= 4100) {
            y += records[index].height + 8;
            ++index;
        }
        QWidget* shown = nullptr;
        for (QWidget* row : w.list->madeRows())
            if (row->property(RowList::rowKeyProperty).toString() == records[index].id)
                shown = row;
        QVERIFY(shown);
        QCOMPARE(shown->findChild<QPushButton*>("rowButton")->text(), records[index].text);
        QCOMPARE(shown->y(), y);
        QVERIFY2(made < 50, qPrintable(QString::number(made)));
    }

    // A row whose record changed is made again alone; the others keep their widgets and the list keeps
    // its scroll position; a row moved keeps its widget at its new place; rows gone are deleted.
    void keepsUnchangedRowsByKey_data() {
        QTest::addColumn<bool>("shaped");
        QTest::newRow("shaped rows") << true;
        QTest::newRow("rows made at once") << false;
    }
    void keepsUnchangedRowsByKey() {
        QFETCH(bool, shaped);
        Window w;
        int made = 0;
        QList<Record> records = numbered(40);
        w.list->setRows(rowsOf(records, &made, shaped));
        QTest::qWait(10);
        w.list->verticalScrollBar()->setValue(200);
        QTest::qWait(10);
        QList<QPointer<QWidget>> before;
        for (QWidget* row : w.list->madeRows())
            before << row;
        const int madeBefore = made;

        records[6].text = QStringLiteral("Changed");
        std::swap(records[7], records[8]);
        records.removeAt(9);
        w.list->setRows(rowsOf(records, &made, shaped));
        QCOMPARE(made, madeBefore + 1);
        QCOMPARE(w.list->verticalScrollBar()->value(), 200);
        QTest::qWait(10);
        int kept = 0;
        for (const QPointer<QWidget>& row : before)
            kept += row ? 1 : 0;
        QCOMPARE(kept, before.size() - 2);
        QStringList expected;
        for (const Record& record : records)
            expected << record.text;
        const QStringList shown = shownTexts(w.list);
        QCOMPARE(shown, expected.mid(expected.indexOf(shown.first()), shown.size()));
        // Each row sits below the one above it.
        const QList<QWidget*> rows = w.list->madeRows();
        for (int i = 1; i < rows.size(); ++i)
            if (w.list->madeRows().size() == records.size())
                QCOMPARE(rows[i]->y(), rows[i - 1]->geometry().bottom() + 1 + 8);
    }

    // A row that grows (a part of it shown) pushes the rows below it down.
    void rowThatGrowsIsPlacedAgain() {
        Window w;
        QWidget* more = nullptr;
        QList<RowList::Row> rows;
        for (int i = 0; i < 3; ++i)
            rows << RowList::Row::of(QString::number(i), i, [i, &more] {
                auto* row = new QWidget;
                auto* column = new QVBoxLayout(row);
                column->addWidget(new QPushButton(QStringLiteral("Row %1").arg(i), row));
                if (i == 0) {
                    more = new QPushButton(QStringLiteral("More"), row);
                    more->setMinimumHeight(100);
                    more->hide();
                    column->addWidget(more);
                }
                return row;
            });
        w.list->setRows(rows);
        QTest::qWait(10);
        QWidget* first = w.list->rowWidget("0");
        QWidget* second = w.list->rowWidget("1");
        const int before = first->height();
        QCOMPARE(second->y(), first->y() + before + 8);
        more->show();
        QTRY_VERIFY(first->height() >= before + 100);
        QCOMPARE(first->height(), first->sizeHint().height());
        QCOMPARE(second->y(), first->y() + first->height() + 8);
        QVERIFY(more->geometry().bottom() < first->height());
    }

    // The focus stays on a kept row; on a row made again it passes to the part of the same name; Tab
    // goes through the rows in their shown order whatever the order they were made in.
    void focusAndTabOrderFollowTheRows() {
        Window w;
        int made = 0;
        QList<Record> records = numbered(5);
        w.list->setRows(rowsOf(records, &made));
        auto buttonOf = [&](const QString& key) {
            return w.list->rowWidget(key)->findChild<QPushButton*>(QStringLiteral("rowButton"));
        };
        buttonOf("2")->setFocus();
        QVERIFY(buttonOf("2")->hasFocus());
        records[2].text = QStringLiteral("Two");
        // The changed row moves to the top.
        records.move(2, 0);
        w.list->setRows(rowsOf(records, &made));
        QVERIFY(buttonOf("2")->hasFocus());
        QCOMPARE(buttonOf("2")->text(), QStringLiteral("Two"));

        QStringList order{"2"};
        for (int i = 0; i < 4; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget* focused = QApplication::focusWidget();
            QWidget* row = focused ? focused->parentWidget() : nullptr;
            order << (row ? row->property(RowList::rowKeyProperty).toString() : QString());
        }
        QCOMPARE(order, (QStringList{"2", "0", "1", "3", "4"}));
    }

    // Tab and Shift+Tab go on through rows not made yet, scrolling them into view.
    void tabReachesRowsNotMadeYet() {
        Window w;
        int made = 0;
        const QList<Record> records = numbered(200);
        w.list->setRows(rowsOf(records, &made));
        QTest::qWait(10);
        QWidget* last = w.list->madeRows().last();
        const int lastIndex = static_cast<int>(
            records.indexOf(*std::find_if(records.begin(), records.end(), [&](const Record& r) {
                return r.id == last->property(RowList::rowKeyProperty).toString();
            })));
        last->findChild<QPushButton*>()->setFocus();
        for (int i = 1; i <= 20; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget* focused = QApplication::focusWidget();
            QVERIFY(focused && focused->parentWidget());
            QCOMPARE(focused->parentWidget()->property(RowList::rowKeyProperty).toString(),
                     records[lastIndex + i].id);
            // In view.
            const QPoint at = focused->mapTo(w.list->viewport(), QPoint());
            QVERIFY(at.y() >= 0 && at.y() + focused->height() <= w.list->viewport()->height());
        }
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget()->parentWidget()->property(RowList::rowKeyProperty).toString(),
                 records[lastIndex + 19].id);
    }
};

QTEST_MAIN(TestRowList)
#include "test_row_list.moc"

// The table's rows read from the store: the same texts, rows and orders as
// the rows given whole showed them, while a load fills the store and while
// the store is busy; Open with rows shown before it ends and the indexes
// built behind the table.
#include <QLabel>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <functional>
#include <vector>

#include "cdr_test_util.h"
#include "tallix/core/cdr_columns.h"
#include "tallix/core/cdr_filter.h"
#include "tallix/core/cdr_store.h"
#include "tallix/core/cdr_view.h"
#include "tallix/core/status_text.h"
#include "tallix/gui/cdr_model.h"

namespace {

// Enough rows that reading them all goes through the model's kept blocks
// more than once.
const int kRecords = Ccdr_model::BLOCK_ROWS * Ccdr_model::BLOCKS_KEPT + 700;

const int kCallerPos = kCdrColumns[CDRC_CALLER_NUMBER].tablePos;
const int kDurationPos = kCdrColumns[CDRC_DURATION].tablePos;

// Few callers and durations, so that orders have ties; every record has a
// number.
std::vector<Ccdr_record> makeRecords(int count)
{
    QRandomGenerator random(34);
    std::vector<Ccdr_record> records;
    for (int i = 0; i < count; ++i) {
        const QByteArray caller = QByteArray::number(random.bounded(100, 130)) + (random.bounded(3) ? "12" : "");
        const QByteArray called = QByteArray::number(random.bounded(5000, 5100));
        Ccdr_record r = makeRecord(caller.constData(), called.constData());
        r.duration = random.bounded(4) ? random.bounded(0, 6) : 0;
        r.flags = CDRF_SETUP_TIME | CDRF_RELEASE_TIME | CDRF_ADDRESS_A;
        if (r.duration)
            r.flags |= CDRF_CONNECT_TIME;
        r.setup_time = 1774650000 + i * 7;
        r.connect_time = r.setup_time + 3;
        r.release_time = r.setup_time + 3 + r.duration;
        setText(r.address_a, QByteArray::number(random.bounded(1000)).constData());
        setText(r.FCI, i % 5 ? "" : "f\xc3\xbcr");
        records.push_back(r);
    }
    return records;
}

Ccdr_view filterView(const char *number, Ccdr_filter::Where where, Ccdr_filter::How how, Ccdr_filter::Order order)
{
    Ccdr_filter filter;
    filter.number = number;
    filter.where = where;
    filter.how = how;
    filter.order = order;
    Ccdr_view view;
    CdrFilterView(filter, view);
    return view;
}

// A view, and the places of the records it shows top first, worked out from
// the records themselves.
struct Cexpected_view {
    Ccdr_view view;
    std::function<bool(const Ccdr_record &)> selects;
    // Before in the table; ties newest first. None: newest first.
    std::function<bool(const Ccdr_record &, const Ccdr_record &)> before;
};

std::vector<int> expectedPlaces(const std::vector<Ccdr_record> &records, const Cexpected_view &expected)
{
    std::vector<int> places;
    for (int i = static_cast<int>(records.size()) - 1; i >= 0; --i) {
        if (expected.selects(records[static_cast<size_t>(i)]))
            places.push_back(i);
    }
    if (expected.before)
        std::stable_sort(places.begin(), places.end(), [&](int a, int b) {
            return expected.before(records[static_cast<size_t>(a)], records[static_cast<size_t>(b)]);
        });
    return places;
}

// The table's rows as the model of whole rows showed them: the view's
// records as the store gives them back, made into texts one by one.
void fillTheOldWay(Ccdr_store &store, const Ccdr_view &view, Ccdr_model &model)
{
    model.clear(!view.shownAsGiven);
    model.beginBatch();
    store.forEachRecord(view, [&model](const Ccdr_record &record) {
        if (!record.isValid())
            return true;
        Ccdr_texts texts;
        texts.make(record);
        model.addRow(texts);
        return true;
    });
    model.endBatch();
}

QString cell(const QAbstractItemModel &model, int row, int column)
{
    return model.index(row, column).data().toString();
}

} // namespace

Q_DECLARE_METATYPE(Cexpected_view)

class tst_table_rows : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void rowsAsWholeRowsShowedThem_data();
    void rowsAsWholeRowsShowedThem();
    void busyStoreRowsComeOnceItAnswers();
    void viewInPlaceOfTheTableShowsItsRowsWhole();
    void openShowsRowsAsItReadsAndIndexesBehind();
    void openIntoAStoreThatRefusesShowsWhatItRead_data();
    void openIntoAStoreThatRefusesShowsWhatItRead();

private:
    Ccdr_store m_store;
    std::vector<Ccdr_record> m_records;
};

void tst_table_rows::initTestCase()
{
    m_records = makeRecords(kRecords);
    {
        Ccdr_store::Bulk_load load(m_store, true);
        for (const Ccdr_record &record : m_records)
            QCOMPARE(m_store.insert(&record), 0);
    }
    // Stored through the console: returned by a select, never shown.
    Cdb_query blank(m_store.database());
    QCOMPARE(blank.query("insert into tbl_cdr(caller_number, called_number) values(' ', '')"), ERR_OK);
}

void tst_table_rows::rowsAsWholeRowsShowedThem_data()
{
    QTest::addColumn<Cexpected_view>("expected");
    const auto all = [](const Ccdr_record &) { return true; };
    const auto duration = [](const Ccdr_record &r) { return r.duration; };
    QTest::newRow("all") << Cexpected_view{CdrAllRecordsView(), all, nullptr};
    QTest::newRow("talk") << Cexpected_view{CdrTalkView(), [](const Ccdr_record &r) { return r.duration > 0; },
                                            nullptr};
    QTest::newRow("caller") << Cexpected_view{
        CdrCallerView("11712"), [](const Ccdr_record &r) { return QByteArray(r.caller_number) == "11712"; }, nullptr};
    QTest::newRow("oldest first")
        << Cexpected_view{filterView("", Ccdr_filter::CALLER, Ccdr_filter::EXACT, Ccdr_filter::OLDEST_FIRST), all,
                          [](const Ccdr_record &a, const Ccdr_record &b) { return a.setup_time < b.setup_time; }};
    QTest::newRow("longest first")
        << Cexpected_view{filterView("", Ccdr_filter::CALLER, Ccdr_filter::EXACT, Ccdr_filter::LONGEST_FIRST), all,
                          [duration](const Ccdr_record &a, const Ccdr_record &b) { return duration(a) > duration(b); }};
    QTest::newRow("any number contains, shortest first")
        << Cexpected_view{filterView("12", Ccdr_filter::ANY_NUMBER, Ccdr_filter::CONTAINS, Ccdr_filter::SHORTEST_FIRST),
                          [](const Ccdr_record &r) {
                              return QByteArray(r.caller_number).contains("12") ||
                                     QByteArray(r.called_number).contains("12");
                          },
                          [duration](const Ccdr_record &a, const Ccdr_record &b) { return duration(a) < duration(b); }};
    QTest::newRow("by caller")
        << Cexpected_view{filterView("", Ccdr_filter::CALLER, Ccdr_filter::EXACT, Ccdr_filter::BY_CALLER), all,
                          [](const Ccdr_record &a, const Ccdr_record &b) {
                              return std::strcmp(a.caller_number, b.caller_number) < 0;
                          }};
    QTest::newRow("none") << Cexpected_view{CdrCallerView("nobody"), [](const Ccdr_record &) { return false; },
                                            nullptr};
}

void tst_table_rows::rowsAsWholeRowsShowedThem()
{
    QFETCH(Cexpected_view, expected);
    Ccdr_model model(nullptr, &m_store);
    QVERIFY(model.showView(expected.view, [](int64_t) { return true; }));

    const std::vector<int> places = expectedPlaces(m_records, expected);
    QCOMPARE(places.empty(), QTest::currentDataTag() == QByteArray("none"));
    QCOMPARE(model.rowCount(), static_cast<int>(places.size()));
    // At most 8 bytes a row to find it by; none at all for rows in the
    // store's order without gaps.
    const bool storeOrder = QTest::currentDataTag() == QByteArray("all") ||
                            QTest::currentDataTag() == QByteArray("oldest first");
    QVERIFY(model.rowidBytes() <= 8 * places.size());
    QCOMPARE(model.rowidBytes() == 0, storeOrder || places.empty());
    Ccdr_model whole;
    fillTheOldWay(m_store, expected.view, whole);
    QCOMPARE(whole.rowCount(), model.rowCount());
    // Top to bottom, then the top rows again: in a view of more rows than
    // the kept blocks hold, theirs were given up on the way down.
    const int again = std::min(model.rowCount(), 2 * Ccdr_model::BLOCK_ROWS);
    for (int pass = 0; pass < 2; ++pass) {
        for (int row = 0; row < (pass == 0 ? model.rowCount() : again); ++row) {
            const Ccdr_record &record = m_records[static_cast<size_t>(places[static_cast<size_t>(row)])];
            if (cell(model, row, kCallerPos) != QString::fromUtf8(record.caller_number) ||
                cell(model, row, kDurationPos) != QString::number(record.duration))
                QFAIL(qPrintable(QString("row %1 is not record %2").arg(row).arg(places[static_cast<size_t>(row)])));
            for (int c = 0; c < Ccdr_model::COLUMNS; ++c) {
                if (cell(model, row, c) != cell(whole, row, c))
                    QFAIL(qPrintable(QString("row %1, column %2: \"%3\" instead of \"%4\"")
                                         .arg(row)
                                         .arg(c)
                                         .arg(cell(model, row, c), cell(whole, row, c))));
            }
        }
    }
}

void tst_table_rows::busyStoreRowsComeOnceItAnswers()
{
    Ccdr_model model(nullptr, &m_store);
    QVERIFY(model.showView(CdrAllRecordsView(), [](int64_t) { return true; }));
    const QString newest = QString::fromUtf8(m_records.back().caller_number);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

    // The console's statement holds the store: nothing is read meanwhile.
    m_store.setStatementRunning(true);
    QCOMPARE(cell(model, 0, kCallerPos), QString());
    QTest::qWait(300);
    QCOMPARE(cell(model, 0, kCallerPos), QString());
    m_store.setStatementRunning(false);
    changed.clear();
    QVERIFY(changed.wait(2000));
    QCOMPARE(cell(model, 0, kCallerPos), newest);

    // A load's rows come as it stores them, last on top.
    Ccdr_store store;
    Ccdr_model loaded(nullptr, &store);
    QAbstractItemModelTester tester(&loaded, QAbstractItemModelTester::FailureReportingMode::QtTest);
    {
        Ccdr_store::Bulk_load load(store, true);
        for (size_t i = 0; i < 300; ++i)
            store.insert(&m_records[i]);
        loaded.takeNewRows(true);
        QCOMPARE(loaded.rowCount(), 300);
        for (size_t i = 300; i < 600; ++i)
            store.insert(&m_records[i]);
        loaded.takeNewRows(true);
    }
    QCOMPARE(loaded.rowCount(), 600);
    for (int row : {0, 299, 300, 599})
        QCOMPARE(cell(loaded, row, kCallerPos), QString::fromUtf8(m_records[static_cast<size_t>(599 - row)].caller_number));
}

void tst_table_rows::viewInPlaceOfTheTableShowsItsRowsWhole()
{
    // A view has no row ids to find its rows by again.
    Ccdr_store store;
    Cdb_query console(store.database());
    QCOMPARE(console.query("drop table tbl_cdr"), ERR_OK);
    QCOMPARE(console.query("create view tbl_cdr as with recursive c(x) as (select 1 union all select x + 1 from c "
                           "where x < 2000) select 0 as direction, 'n' || x as caller_number, '' as dialed_number, "
                           "'' as called_number, x % 7 as duration, '' as setup_time, '' as alert_time, "
                           "'' as connect_time, '' as release_time, '' as external_line, 0 as service, "
                           "'' as address, '' as FCI from c"),
             ERR_OK);
    Ccdr_model model(nullptr, &store);
    int64_t looks = 0;
    QVERIFY(model.showView(CdrAllRecordsView(), [&looks](int64_t rows) { return (looks = rows) > 0; }));
    QCOMPARE(model.rowCount(), 2000);
    QCOMPARE(looks, int64_t(2000));
    QCOMPARE(cell(model, 0, kCallerPos), QString("n2000"));
    QCOMPARE(cell(model, 1999, kCallerPos), QString("n1"));
    QCOMPARE(cell(model, 1, kDurationPos), QString::number(1999 % 7));

    // Stopped, it keeps what it read.
    QVERIFY(model.showView(CdrTalkView(), [](int64_t rows) { return rows < 1024; }));
    QCOMPARE(model.rowCount(), 1024);
    // Six of every seven have a duration: the 1024th is x = 7 * 170 + 4.
    QCOMPARE(cell(model, 0, kCallerPos), QString("n1194"));

    // One without end is never asked for row ids, which it would never
    // finish giving.
    QCOMPARE(console.query("drop view tbl_cdr"), ERR_OK);
    QCOMPARE(console.query("create view tbl_cdr as with recursive c(x) as (select 1 union all select x + 1 from c) "
                           "select 0 as direction, 'n' || x as caller_number, '' as dialed_number, "
                           "'' as called_number, 0 as duration, '' as setup_time, '' as alert_time, "
                           "'' as connect_time, '' as release_time, '' as external_line, 0 as service, "
                           "'' as address, '' as FCI from c"),
             ERR_OK);
    Ccdr_model endless(nullptr, &store);
    QVERIFY(endless.showView(CdrAllRecordsView(), [](int64_t rows) { return rows < 1024; }));
    QCOMPARE(endless.rowCount(), 1024);
    QCOMPARE(cell(endless, 0, kCallerPos), QString("n1024"));
}

void tst_table_rows::openShowsRowsAsItReadsAndIndexesBehind()
{
    // Big enough for Open to paint the window on its way and for its
    // indexes to take a while, small enough to stay a few seconds.
    const int kOpened = 300000;
    QTemporaryDir dir;
    const QString path = dir.filePath("day.cdr");
    QProcess gen;
    gen.start(QStringLiteral(CDRGEN), {"--profile", "flat", "--format", "bin", "--count", QString::number(kOpened),
                                       "--seed", "3", "--out", path});
    QVERIFY(gen.waitForFinished(60000) && gen.exitCode() == 0);

    Ccdr_store store;
    Cfrm_main window(store);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTableView *table = window.findChild<QTableView *>(QStringLiteral("cdrView"));
    QLabel *indexingLabel = window.findChild<QLabel *>(QStringLiteral("label_indexing"));
    QVERIFY(table && indexingLabel);

    // What the table held each time the window was painted during Open.
    std::vector<int> seen;
    QStringList topCallers;
    QTimer look;
    look.setInterval(20);
    connect(&look, &QTimer::timeout, [&] {
        seen.push_back(table->model()->rowCount());
        topCallers << cell(*table->model(), 0, kCallerPos);
    });
    look.start();
    window.openCdrFiles({path});
    look.stop();
    const int rows = table->model()->rowCount();
    QCOMPARE(rows, kOpened);

    QVERIFY2(!seen.empty(), "the window was never painted during Open");
    // A row the load holds the store for shows empty until it lets go, and
    // is painted again then.
    bool shownBeforeTheEnd = false;
    for (size_t i = 0; i < seen.size(); ++i)
        shownBeforeTheEnd |= seen[i] > 0 && seen[i] < rows && !topCallers[static_cast<int>(i)].isEmpty();
    QVERIFY2(shownBeforeTheEnd, "no rows were shown before Open ended");
    QVERIFY(std::is_sorted(seen.begin(), seen.end()));

    // The indexes come behind the table, the status bar saying so.
    QVERIFY(store.indexing());
    QVERIFY(!indexingLabel->isHidden());
    const QString top = cell(*table->model(), 0, kCallerPos);
    QVERIFY(!top.isEmpty());

    // A query waits for them, then shows what it always showed.
    window.findChild<QAction *>(QStringLiteral("action_QueryAll"))->trigger();
    QVERIFY(!store.indexing());
    QCOMPARE(table->model()->rowCount(), kOpened);
    QCOMPARE(cell(*table->model(), 0, kCallerPos), top);
    QTRY_VERIFY(indexingLabel->isHidden());
    Cdb_query indexes(store.database());
    QCOMPARE(indexes.prepare("select count(*) from sqlite_master where type = 'index'"), ERR_OK);
    QCOMPARE(indexes.step(), ERR_ROW);
    QCOMPARE(indexes.getRowInt64(0), int64_t(3));
}

void tst_table_rows::openIntoAStoreThatRefusesShowsWhatItRead_data()
{
    QTest::addColumn<QStringList>("statements");
    QTest::addColumn<QString>("refusedWhere"); // of the records read, those refused
    QTest::newRow("a view in the table's place")
        << QStringList{"drop table tbl_cdr", "create view tbl_cdr as select 1 as a, 'x' as b"} << "1";
    QTest::newRow("a trigger that refuses every insert")
        << QStringList{"create trigger t before insert on tbl_cdr begin select raise(abort, 'no'); end"} << "1";
    QTest::newRow("a trigger that refuses some")
        << QStringList{"create trigger t before insert on tbl_cdr when new.duration % 3 = 0 "
                       "begin select raise(abort, 'no'); end"}
        << "duration % 3 = 0";
}

void tst_table_rows::openIntoAStoreThatRefusesShowsWhatItRead()
{
    QFETCH(QStringList, statements);
    QFETCH(QString, refusedWhere);
    QTemporaryDir dir;
    const QString path = dir.filePath("day.cdr");
    QProcess gen;
    gen.start(QStringLiteral(CDRGEN), {"--format", "bin", "--count", "500", "--seed", "5", "--out", path});
    QVERIFY(gen.waitForFinished(60000) && gen.exitCode() == 0);

    // The console changed the store so that it takes none or only some of
    // the records read: the table shows them all the same.
    Ccdr_store store;
    Cdb_query console(store.database());
    for (const QString &statement : statements)
        QCOMPARE(console.query(statement.toUtf8().constData()), ERR_OK);
    Cfrm_main window(store);
    window.openCdrFiles({path});
    QTableView *table = window.findChild<QTableView *>(QStringLiteral("cdrView"));
    QVERIFY(table);
    // Row for row what an Open into the store's own table shows.
    Ccdr_store own;
    Cfrm_main ownWindow(own);
    ownWindow.openCdrFiles({path});
    QAbstractItemModel *expected = ownWindow.findChild<QTableView *>(QStringLiteral("cdrView"))->model();
    QCOMPARE(expected->rowCount(), 500);
    QCOMPARE(table->model()->rowCount(), 500);
    for (int row = 0; row < 500; ++row) {
        for (int column = 0; column < Ccdr_model::COLUMNS; ++column)
            QCOMPARE(cell(*table->model(), row, column), cell(*expected, row, column));
    }
    QVERIFY(!cell(*table->model(), 0, kCallerPos).isEmpty());

    // The status bar tells how many of them the SQL does not see.
    Cdb_query refused(own.database());
    QCOMPARE(refused.prepare(("select count(*) from tbl_cdr where " + refusedWhere).toUtf8().constData()), ERR_OK);
    QCOMPARE(refused.step(), ERR_ROW);
    const int64_t count = refused.getRowInt64(0);
    QVERIFY(count > 0);
    const QString status = window.findChild<QLabel *>(QStringLiteral("label_status"))->text();
    QVERIFY2(status.contains(QString::fromStdString(CdrCallsText(count)) + " not in the SQL table"), qPrintable(status));
}

QTEST_MAIN(tst_table_rows)
#include "tst_table_rows.moc"

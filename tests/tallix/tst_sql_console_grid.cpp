// The SQL console's result grid, its keys and its list of the store's
// tables, on a store of the test's own.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFont>
#include <QHeaderView>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>

#include <functional>
#include <memory>

#include "stowix2/db_query.h"
#include "tallix/core/cdr_store.h"
#include "tallix/gui/frm_sql_query.h"
#include "tallix/gui/message_input.h"
#include "tallix/gui/sql_result_grid.h"
#include "tallix/gui/sql_result_model.h"
#include "tallix/gui/sql_schema_list.h"

using Rows = QList<QStringList>;
// addColumn and QFETCH carry the rows through QVariant, which needs the type declared, at global
// scope and before its first use.
Q_DECLARE_METATYPE(Rows)

// A row in a failure message: "[a|b]".
char *toString(const QStringList &row)
{
    // QtTest releases the text with delete[], which matches the new[] in qstrdup.
    return qstrdup(("[" + row.join('|') + "]").toUtf8().constData());
}

namespace {

// Runs until stopped, whatever the store holds.
const char kEndless[] = "with recursive c(x) as (select 1 union all select x + 1 from c) select count(*) from c";

// A cell as the grid shows it; a cell in the style of NULL (italic, in a
// colour of its own) in square brackets.
QString shown(const QModelIndex &index)
{
    const QString text = index.data().toString();
    const bool italic = index.data(Qt::FontRole).value<QFont>().italic();
    const bool coloured = index.data(Qt::ForegroundRole).isValid();
    // Both marks are required, which tells three look-alikes apart: null gives "[NULL]", an empty
    // text gives "" and the text 'NULL' gives "NULL" without brackets.
    return italic && coloured ? "[" + text + "]" : text;
}

// The entries of the list: "name | type", children indented.
QStringList entries(const QTreeWidget *list)
{
    QStringList lines;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *top = list->topLevelItem(i);
        lines << top->text(0) + " | " + top->text(1);
        // One level of children is enough here: columns and indexes both hang directly under their
        // table.
        for (int c = 0; c < top->childCount(); ++c)
            lines << "  " + top->child(c)->text(0) + " | " + top->child(c)->text(1);
    }
    return lines;
}

QStringList topEntries(const QTreeWidget *list)
{
    QStringList names;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        names << list->topLevelItem(i)->text(0);
    return names;
}

QTreeWidgetItem *findEntry(const QTreeWidget *list, const QString &name)
{
    // Searches column 0, the names, at all depths, so it finds columns as well as tables. Of
    // several matches the first is taken; without one the result is null, which doubleClick()
    // reports as a failure.
    const QList<QTreeWidgetItem *> found = list->findItems(name, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.first();
}

} // namespace

// Each test, and each data row of a test, gets a new store and a new console from init(). Tables
// made or rows inserted by one therefore cannot reach the next, and no test has to tidy up.
class tst_sql_console_grid : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void gridShowsTheLastResult_data();
    void gridShowsTheLastResult();
    void gridHoldsTheTranscriptsRowsFromOneRun();
    void headerClickSorts();
    void copyGivesTsvWithAHeader();
    void f5Runs_data();
    void f5Runs();
    void schemaListFollowsTheStore();
    void schemaListWaitsForTheStatement();
    void doubleClickInsertsTheName();

private:
    MessageInput *input() const { return console->findChild<MessageInput *>(); }
    Csql_result_grid *grid() const { return console->findChild<Csql_result_grid *>("resultGrid"); }
    Csql_schema_list *list() const { return console->findChild<Csql_schema_list *>("schemaList"); }
    QTextEdit *output() const;
    // Types text and runs it with Ctrl+Return; returns once it has ended.
    void run(const QString &text);
    QStringList headers() const;
    Rows gridRows() const;
    void clickHeader(int column);
    void doubleClick(QTreeWidgetItem *item);
    int count(const char *sql);

    // Declared before console and so destroyed after it, the same order cleanup() keeps: the
    // console works on this store.
    std::unique_ptr<Ccdr_store> store;
    std::unique_ptr<Cfrm_sql_query> console;
};

QTextEdit *tst_sql_console_grid::output() const
{
    for (QTextEdit *edit : console->findChildren<QTextEdit *>()) {
        // MessageInput is a QTextEdit too, so the search by type also finds the input; what
        // remains is the transcript.
        if (!qobject_cast<MessageInput *>(edit))
            return edit;
    }
    return nullptr;
}

void tst_sql_console_grid::run(const QString &text)
{
    input()->setPlainText(text);
    input()->moveCursor(QTextCursor::End);
    QTest::keyClick(input(), Qt::Key_Return, Qt::ControlModifier);
}

QStringList tst_sql_console_grid::headers() const
{
    QStringList names;
    const QAbstractItemModel *model = grid()->model();
    for (int c = 0; c < model->columnCount(); ++c)
        names << model->headerData(c, Qt::Horizontal).toString();
    return names;
}

Rows tst_sql_console_grid::gridRows() const
{
    Rows rows;
    const QAbstractItemModel *model = grid()->model();
    for (int r = 0; r < model->rowCount(); ++r) {
        QStringList row;
        for (int c = 0; c < model->columnCount(); ++c)
            row << shown(model->index(r, c));
        rows << row;
    }
    return rows;
}

void tst_sql_console_grid::clickHeader(int column)
{
    QHeaderView *header = grid()->horizontalHeader();
    // sectionViewportPosition() allows for scrolling, so the point is in the coordinates of the
    // viewport, which is the widget that gets the header's mouse events.
    const QPoint middle(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                        header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, middle);
}

void tst_sql_console_grid::doubleClick(QTreeWidgetItem *item)
{
    // A null item records the failure and leaves this helper; the calling test itself goes on to
    // its next line.
    QVERIFY(item);
    // Has to come before visualItemRect(): the rectangle is relative to the viewport, and for an
    // entry scrolled out of sight its centre would lie outside it.
    list()->scrollToItem(item);
    const QPoint middle = list()->visualItemRect(item).center();
    // A double click as the system delivers it: a click, then the second
    // press as a double click.
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, Qt::NoModifier, middle);
    QTest::mouseDClick(list()->viewport(), Qt::LeftButton, Qt::NoModifier, middle);
}

int tst_sql_console_grid::count(const char *sql)
{
    Cdb_query query(store->database());
    // A statement that does not compile or gives no row yields -1, which no count(*) can return.
    if (query.prepare(sql) != ERR_OK || query.step() != ERR_ROW)
        return -1;
    return static_cast<int>(query.getRowInt64(0));
}

void tst_sql_console_grid::initTestCase()
{
    // Makes conversions to and from the local 8-bit encoding use UTF-8 whatever the machine's
    // locale is.
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
}

void tst_sql_console_grid::init()
{
    store.reset(new Ccdr_store);
    console.reset(new Cfrm_sql_query(*store, nullptr));
    console->show();
    // Key and focus checks need the window to be active, not merely shown.
    QVERIFY(QTest::qWaitForWindowActive(console.get()));
    QVERIFY(grid());
    QVERIFY(list());
}

void tst_sql_console_grid::cleanup()
{
    // Checked before anything is destroyed, as a running statement would still be using both the
    // console and its store.
    QVERIFY(!console->isRunning());
    console.reset();
    store.reset();
}

void tst_sql_console_grid::gridShowsTheLastResult_data()
{
    QTest::addColumn<QString>("statement");
    QTest::addColumn<QStringList>("headers");
    QTest::addColumn<Rows>("rows");

    QTest::newRow("rows") << "select 1 as n, 'one' as word union all select 2, 'two'" << QStringList{"n", "word"}
                          << Rows{{"1", "one"}, {"2", "two"}};
    QTest::newRow("no rows: the names") << "select caller_number, duration from tbl_cdr"
                                        << QStringList{"caller_number", "duration"} << Rows{};
    // Three values that would look alike as plain text, and a fraction, which must keep its
    // digits.
    QTest::newRow("NULL apart from an empty text and the text NULL")
        << "select null as a, '' as b, 'NULL' as c, 2.5 as d" << QStringList{"a", "b", "c", "d"}
        << Rows{{"[NULL]", "", "NULL", "2.5"}};
    // A short blob is given in full. A long one is cut after its first bytes, with an ellipsis and
    // its full size.
    QTest::newRow("blobs") << "select x'00ff41' as b, zeroblob(40) as z" << QStringList{"b", "z"}
                           << Rows{{"x'00ff41'", QString::fromUtf8("x'00000000000000000000000000000000\u2026' "
                                                                   "(40 bytes)")}};
    QTest::newRow("a statement without a result") << "create table t (a)" << QStringList{} << Rows{};
    QTest::newRow("an error") << "select nope from tbl_cdr" << QStringList{} << Rows{};
    // The smallest 64-bit integer has no positive counterpart, so abs() fails on the third row
    // after two have come. The grid must then be empty, not left with those two.
    QTest::newRow("an error after rows")
        << "with c(x) as (values (1), (2), (-9223372036854775808)) select abs(x) from c" << QStringList{} << Rows{};
    QTest::newRow("several statements: the last one's") << "select 1 as a; select 2 as b" << QStringList{"b"}
                                                        << Rows{{"2"}};
}

void tst_sql_console_grid::gridShowsTheLastResult()
{
    QFETCH(QString, statement);
    QFETCH(QStringList, headers);
    QFETCH(Rows, rows);

    // Fills the grid first. For the cases that expect nothing, an empty grid then shows that the
    // old result was cleared, not that the grid had never been filled.
    run("select 'before' as earlier");
    QCOMPARE(gridRows(), Rows{{"before"}});
    run(statement);
    // The fetched variable headers hides the method of that name, hence this->.
    QCOMPARE(this->headers(), headers);
    QCOMPARE(gridRows(), rows);
}

void tst_sql_console_grid::gridHoldsTheTranscriptsRowsFromOneRun()
{
    // Run twice, the insert would have stored its rows twice.
    run("insert into tbl_cdr (caller_number) values ('701'), ('702') returning caller_number");
    QCOMPARE(gridRows(), (Rows{{"701"}, {"702"}}));
    QCOMPARE(count("select count(*) from tbl_cdr"), 2);

    // The rows the transcript shows, and not one more.
    run("with recursive c(x) as (select 1 union all select x + 1 from c where x < 10005) select x from c");
    const QAbstractItemModel *model = grid()->model();
    QCOMPARE(model->rowCount(), int(Cfrm_sql_query::SHOWN_ROWS));
    QCOMPARE(model->index(0, 0).data().toString(), QString("1"));
    QCOMPARE(model->index(model->rowCount() - 1, 0).data().toString(), QString::number(Cfrm_sql_query::SHOWN_ROWS));
    const QTextDocument *document = output()->document();
    // The last block is the closing line, so the note stands in the one before it.
    QCOMPARE(document->lastBlock().previous().text(), QString("[5 rows not shown; 10 005 rows in all]"));
    int shownLines = 0;
    // Counts back from the end to the ">>>" marker, which is not counted. With 10000 rows shown
    // that makes 10002 lines; taking off the note and the closing line leaves 10000.
    for (QTextBlock b = document->lastBlock(); b.isValid() && b.text() != ">>>"; b = b.previous())
        ++shownLines;
    QCOMPARE(shownLines - 2, model->rowCount());
}

void tst_sql_console_grid::headerClickSorts()
{
    const QString statement = "select 9 as n, '9' as t union all select 10, '10' union all select null, 'x' "
                              "union all select 2.5, null union all select 100, '100'";
    run(statement);
    const Rows asTheyCame{{"9", "9"}, {"10", "10"}, {"[NULL]", "x"}, {"2.5", "[NULL]"}, {"100", "100"}};
    QCOMPARE(gridRows(), asTheyCame);
    QHeaderView *header = grid()->horizontalHeader();
    // Section -1 means that no column carries the sort arrow.
    QCOMPARE(header->sortIndicatorSection(), -1);

    clickHeader(0);
    // NULL comes first and numbers go by value. Compared as text, 10 and 100 would come before 2.5
    // and 9.
    QCOMPARE(gridRows(), (Rows{{"[NULL]", "x"}, {"2.5", "[NULL]"}, {"9", "9"}, {"10", "10"}, {"100", "100"}}));
    QCOMPARE(header->sortIndicatorSection(), 0);
    QCOMPARE(header->sortIndicatorOrder(), Qt::AscendingOrder);
    // The rows keep the numbers they came with.
    QCOMPARE(grid()->model()->headerData(0, Qt::Vertical).toInt(), 3);

    clickHeader(0);
    // A second click on the same column turns the whole order round, which puts NULL last.
    QCOMPARE(gridRows(), (Rows{{"100", "100"}, {"10", "10"}, {"9", "9"}, {"2.5", "[NULL]"}, {"[NULL]", "x"}}));
    QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);

    // Texts as texts, even when they hold digits.
    clickHeader(1);
    // A newly clicked column starts ascending although the last one was descending. Character by
    // character "10" comes before "100", and both before "9".
    QCOMPARE(gridRows(), (Rows{{"2.5", "[NULL]"}, {"10", "10"}, {"100", "100"}, {"9", "9"}, {"[NULL]", "x"}}));

    // The next result shows as it comes.
    run(statement);
    // The sort belongs to the old result: running the statement again brings back the order of
    // arrival and removes the arrow.
    QCOMPARE(gridRows(), asTheyCame);
    QCOMPARE(header->sortIndicatorSection(), -1);
}

void tst_sql_console_grid::copyGivesTsvWithAHeader()
{
    // The values cover what tab-separated text has to quote: a tab inside a value and double
    // quotes. The empty text and the nulls show what becomes of missing values.
    run("select 1 as n, 'a' || char(9) || 'b' as t, null as z union all select 2, 'say \"hi\"', 'x' "
        "union all select 3, '', null");
    grid()->selectRow(0);
    // Select without Clear adds row 2 to row 0, leaving row 1 out, so the copy has to cope with a
    // selection that has a gap.
    grid()->selectionModel()->select(grid()->model()->index(2, 0),
                                     QItemSelectionModel::Select | QItemSelectionModel::Rows);
    grid()->setFocus();

    // NULL as an empty field, as Save result as ... writes it.
    const QString expected = "n\tt\tz\n1\t\"a\tb\"\t\n3\t\t\n";
    // Emptied before each copy to be tested, so that text left from an earlier one cannot pass for
    // it.
    QApplication::clipboard()->clear();
    QTest::keyClick(grid(), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), expected);

    // The grid's menu offers the same.
    QApplication::clipboard()->clear();
    // Under this policy Qt builds the context menu from the widget's actions(). Being a child of
    // the grid is not enough for the action to appear there, so both are checked.
    QCOMPARE(grid()->contextMenuPolicy(), Qt::ActionsContextMenu);
    QAction *copy = grid()->findChild<QAction *>("action_CopyResultRows");
    QVERIFY(copy && grid()->actions().contains(copy));
    copy->trigger();
    QCOMPARE(QApplication::clipboard()->text(), expected);

    // Rows as the grid shows them, after sorting.
    clickHeader(0);
    // The second click gives descending order, 3, 2, 1, so row 1 is the one with the quotes. They
    // are doubled and the field is put in quotes.
    clickHeader(0);
    grid()->selectRow(1);
    QTest::keyClick(grid(), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), QString("n\tt\tz\n2\t\"say \"\"hi\"\"\"\tx\n"));
}

void tst_sql_console_grid::f5Runs_data()
{
    QTest::addColumn<QString>("focus");
    QTest::newRow("in the input") << "input";
    QTest::newRow("in the grid") << "grid";
    QTest::newRow("in the list of tables") << "list";
}

void tst_sql_console_grid::f5Runs()
{
    QFETCH(QString, focus);
    // The casts give the three branches of the conditional a common type, QWidget *.
    QWidget *target = focus == "input" ? static_cast<QWidget *>(input())
                      : focus == "grid" ? static_cast<QWidget *>(grid())
                                        : static_cast<QWidget *>(list());
    input()->setPlainText("select 7 as seven");
    target->setFocus();
    QTest::keyClick(target, Qt::Key_F5);
    QCOMPARE(headers(), QStringList{"seven"});
    QCOMPARE(gridRows(), Rows{{"7"}});
    // Running takes the text out of the input and echoes it in the transcript, also when the focus
    // was elsewhere.
    QCOMPARE(input()->toPlainText(), QString());
    QVERIFY(output()->toPlainText().contains("select 7 as seven"));
}

void tst_sql_console_grid::schemaListFollowsTheStore()
{
    const QStringList cdr = entries(list());
    QCOMPARE(cdr.first(), QString("tbl_cdr | table"));
    QVERIFY(cdr.contains("  caller_number | char(33)"));
    QVERIFY(cdr.contains("  duration | INT"));
    QVERIFY(cdr.contains("  tbl_cdr_index_clr | index (caller_number)"));
    // One line for the table, 13 for its columns and 3 for its indexes. The exact size also rules
    // out further tables in the list.
    QCOMPARE(cdr.size(), 1 + 13 + 3);
    QVERIFY(findEntry(list(), "tbl_cdr")->isExpanded());

    run("create table extra (id integer, label text)");
    // A new table is added at the end. Its types are listed in capitals although the statement
    // writes them small, while char(33) above keeps its small letters.
    QCOMPARE(entries(list()), (cdr + QStringList{"extra | table", "  id | INTEGER", "  label | TEXT"}));
    run("create view extra_labels as select label from extra");
    QCOMPARE(topEntries(list()), (QStringList{"tbl_cdr", "extra", "extra_labels"}));
    QCOMPARE(findEntry(list(), "extra_labels")->text(1), QString("view"));
    // Two statements in one input; once both are done the list must be just what it was at the
    // start.
    run("drop view extra_labels; drop table extra");
    QCOMPARE(entries(list()), cdr);
}

void tst_sql_console_grid::schemaListWaitsForTheStatement()
{
    // The list is read again once the whole input has ended, not while
    // the store is the statement's.
    bool listedWhileRunning = true;
    bool called = false;
    // Looks every 5 ms whether a statement is running and tries again up to the given number of
    // times, 2000 making at least ten seconds. It has to be started before run(), which does not
    // return until the input has ended; the timer fires inside that wait.
    std::function<void(int)> whenRunning = [&](int triesLeft) {
        QTimer::singleShot(5, console.get(), [&, triesLeft] {
            if (console->isRunning()) {
                called = true;
                listedWhileRunning = topEntries(list()).contains("early");
                console->stopStatement();
            } else if (triesLeft > 0) {
                whenRunning(triesLeft - 1);
            }
        });
    };
    whenRunning(2000);
    // The first statement ends at once and the second does not end by itself, so the timer finds
    // the console running with the new table already made.
    run(QString("create table early (a); ") + kEndless);
    QVERIFY(called);
    QVERIFY(!listedWhileRunning);
    // Stopping the second statement does not undo the first: its table is there, and the list now
    // shows it.
    QCOMPARE(topEntries(list()), (QStringList{"tbl_cdr", "early"}));
}

void tst_sql_console_grid::doubleClickInsertsTheName()
{
    input()->setPlainText("select  from tbl_cdr");
    QTextCursor cursor = input()->textCursor();
    // Position 7 is between the two blanks after "select". The 13 characters of caller_number go
    // in there, which leaves the cursor at 20.
    cursor.setPosition(7);
    input()->setTextCursor(cursor);

    doubleClick(findEntry(list(), "caller_number"));
    QCOMPARE(input()->toPlainText(), QString("select caller_number from tbl_cdr"));
    QCOMPARE(input()->textCursor().position(), 20);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(input()));

    // A table's name; its entry stays unfolded.
    input()->clear();
    doubleClick(findEntry(list(), "tbl_cdr"));
    QCOMPARE(input()->toPlainText(), QString("tbl_cdr"));
    // By default a double click folds or unfolds a tree entry; here it must leave the entry as it
    // was.
    QVERIFY(findEntry(list(), "tbl_cdr")->isExpanded());

    // A name that a statement has to quote comes quoted.
    run("create table \"odd name\" (x)");
    doubleClick(findEntry(list(), "odd name"));
    // The input holds nothing but the quoted name, because run() left it empty.
    QCOMPARE(input()->toPlainText(), QString("\"odd name\""));
}

QTEST_MAIN(tst_sql_console_grid)
#include "tst_sql_console_grid.moc"

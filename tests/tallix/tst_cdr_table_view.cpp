/*
 * Drives the table of call records in the real main window with mouse, keyboard and help events,
 * and checks selection, copying, column widths, tooltips and scrolling. Tests put rows straight
 * into the store with insertRow and then trigger the query action, since the table shows them only
 * after a query. The newest row comes out on top, so row 0 is the last one inserted. One window
 * serves all tests; init empties store, table and clipboard, and a test that changes the view's
 * settings has to put them back.
 */
#include <QAction>
#include <QClipboard>
#include <QHeaderView>
#include <QHelpEvent>
#include <QScrollBar>
#include <QTextCodec>
#include <QToolTip>
#include <QtTest>

#include "cdr_test_util.h"
#include "tallix/gui/cdr_table_view.h"
#include "tallix/gui/frm_main.h"

namespace {

// Also fixes the column numbers used below: 1 is the caller, 4 the external line, 6 the setup time
// and 12 the FCI, which is the last column.
const char *const kHeaderLine = "direction\tcaller_number\tdialed_number\tcalled_number\texternal_line\t"
                                "duration (s)\tsetup_time\talert_time\tconnect_time\trelease_time\tservice\t"
                                "address\tFCI\n";

// The values are a bracketed SQL list in the order of the seven columns named here. It goes into
// the statement as it stands, so the caller does the quoting and can use expressions such as
// char(9).
void insertRow(const QByteArray &values)
{
    Cdb_query q(cdr_db);
    const QByteArray sql = "insert into tbl_cdr(direction, caller_number, called_number, duration, setup_time, "
                           "external_line, FCI) values" + values;
    QCOMPARE(q.query(sql.constData()), ERR_OK);
}

} // namespace

class tst_cdr_table_view : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void copiesSelectedRowsAsSpreadsheetsPasteThem();
    void selectAllCopiesEveryRow();
    void columnsFitTheRowsInView();
    void cutCellShowsItsTextAsTooltip();
    void everyCommandShowsTheTopRow();

private:
    // Found by object name, so the name in the window and the one here have to stay the same.
    Ccdr_table_view *view() const { return window->findChild<Ccdr_table_view *>("cdrView"); }
    void click(int row, Qt::KeyboardModifiers modifiers)
    {
        // visualRect gives viewport coordinates, so the click has to go to the viewport and not to
        // the view around it.
        const QRect cell = view()->visualRect(view()->model()->index(row, 1));
        QTest::mouseClick(view()->viewport(), Qt::LeftButton, modifiers, cell.center());
    }
    void queryAll() { window->findChild<QAction *>("action_QueryAll")->trigger(); }

    Cfrm_main *window = nullptr;
};

void tst_cdr_table_view::initTestCase()
{
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
    window = new Cfrm_main;
    window->show();
    // Clicks, visible rows and column widths need a window that is really on screen.
    QVERIFY(QTest::qWaitForWindowExposed(window));
}

void tst_cdr_table_view::init()
{
    // Store and table are emptied separately. The clipboard is cleared so that a copy left by an
    // earlier test cannot pass for a new one.
    CdrDbDeleteAll();
    window->clearCdrRows();
    QApplication::clipboard()->clear();
}

void tst_cdr_table_view::copiesSelectedRowsAsSpreadsheetsPasteThem()
{
    insertRow("(0, '100', '200', 30, '2026-03-29 14:05:00', 'T1', 'plain')");
    // 1774785900 is 12:05:00 UTC on 2026-03-29. The expected 14:05:00 therefore holds for a
    // display time two hours ahead of UTC on that day, and is the same moment as in the first row.
    insertRow("(1, '101', '201', 0, '@1774785900', 'T2', 'tab' || char(9) || 'and' || char(10) || 'line')");
    insertRow("(0, '102', '202', 5, '', 'T1', 'say \"hi\"')");
    insertRow("(2, '103', '203', 7, '', '', '')");
    queryAll();
    QCOMPARE(tableColumn(window, 1), QStringList({"103", "102", "101", "100"}));

    // Click, Shift+click, Ctrl+click: rows 1 and 2, and row 3 too, not 0.
    click(1, Qt::NoModifier);
    click(2, Qt::ShiftModifier);
    // The first Ctrl+click adds row 0 and the second takes it out again, leaving rows 1 and 2
    // selected.
    click(0, Qt::ControlModifier);
    click(0, Qt::ControlModifier);
    click(3, Qt::ControlModifier);
    QTest::keyClick(view(), Qt::Key_C, Qt::ControlModifier);

    // Rows come out from top to bottom, each ended by a line feed. Cells holding a tab, line feed
    // or quote are put in quotes with inner quotes doubled; other cells stay bare.
    const QString expected = QString(kHeaderLine) +
                             "0\t102\t\t202\tT1\t5\t\t\t\t\t0\t\t\"say \"\"hi\"\"\"\n"
                             "1\t101\t\t201\tT2\t0\t2026-03-29 14:05:00\t\t\t\t0\t\t\"tab\tand\nline\"\n"
                             "0\t100\t\t200\tT1\t30\t2026-03-29 14:05:00\t\t\t\t0\t\tplain\n";
    QCOMPARE(QApplication::clipboard()->text(), expected);
}

void tst_cdr_table_view::selectAllCopiesEveryRow()
{
    for (int i = 0; i < 50; ++i)
        insertRow(QByteArray("(0, '") + QByteArray::number(i) + "', '', 0, '', '', '')");
    queryAll();
    QTest::keyClick(view(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(view(), Qt::Key_C, Qt::ControlModifier);
    const QStringList lines = QApplication::clipboard()->text().split('\n');
    // The text ends in a line feed, so split gives one empty piece after it: 52 for 50 rows.
    QCOMPARE(lines.size(), 1 + 50 + 1); // header, rows, nothing after the last line end
    QCOMPARE(lines[1].section('\t', 1, 1), QString("49"));
    QCOMPARE(lines[50].section('\t', 1, 1), QString("0"));
}

void tst_cdr_table_view::columnsFitTheRowsInView()
{
    // The oldest row, far below the view, holds a line name that must not
    // widen its column; the rows on top have texts wider than 100 pixels.
    const QFontMetrics metrics(view()->font());
    // The name grows until it nearly reaches the width limit but stays below it. Column 4 being
    // narrower than this text then shows that the row was not measured, and not that the limit cut
    // the width.
    QString wide = "external_line";
    while (metrics.horizontalAdvance(wide + "WW") < Ccdr_table_view::MAX_FITTED_WIDTH - 40)
        wide += 'W';
    insertRow("(0, '1', '2', 0, '', '" + wide.toLatin1() + "', '')");
    for (int i = 0; i < 300; ++i)
        insertRow("(0, '+353747640000" + QByteArray::number(i) + "', '2', 0, '2026-03-29 14:05:00+0200', '', 'x')");
    queryAll();

    Ccdr_table_view *v = view();
    QHeaderView *header = v->horizontalHeader();
    const QAbstractItemModel *m = v->model();
    for (int c : {1, 6}) {
        const QString text = m->index(0, c).data().toString();
        // Strictly wider than the bare text, since a cell also needs room for its margins.
        QVERIFY2(header->sectionSize(c) > metrics.horizontalAdvance(text), qPrintable(text));
        QVERIFY(header->sectionSize(c) <= Ccdr_table_view::MAX_FITTED_WIDTH);
    }
    // A column is as wide as its header when its cells are narrower.
    QVERIFY(header->sectionSize(0) >= metrics.horizontalAdvance("direction"));
    QVERIFY(header->sectionSize(4) >= metrics.horizontalAdvance("external_line"));
    QVERIFY(header->sectionSize(4) < metrics.horizontalAdvance(wide));
}

void tst_cdr_table_view::cutCellShowsItsTextAsTooltip()
{
    const QByteArray longText = "a text far too long for a column of forty pixels";
    insertRow("(0, '1', '2', 0, '', '', '" + longText + "')");
    queryAll();
    Ccdr_table_view *v = view();
    // The FCI is the last column; while it stretches to fill the view, it would not keep the 40
    // pixels set below.
    v->horizontalHeader()->setStretchLastSection(false);
    // The event is sent straight to the viewport, so neither a real pointer nor the tooltip delay
    // is involved.
    auto hover = [v](int column) {
        const QPoint at = v->visualRect(v->model()->index(0, column)).center();
        QHelpEvent help(QEvent::ToolTip, at, v->viewport()->mapToGlobal(at));
        QApplication::sendEvent(v->viewport(), &help);
    };

    // Has to come before the long text: once a tooltip is up, its text would still be there to
    // read.
    hover(1); // "1" fits its column
    QCOMPARE(QToolTip::text(), QString());
    v->horizontalHeader()->resizeSection(12, 40);
    hover(12);
    QCOMPARE(QToolTip::text(), QString::fromLatin1(longText));
    // The window is shared, so the next test needs the stretching back.
    v->horizontalHeader()->setStretchLastSection(true);
}

void tst_cdr_table_view::everyCommandShowsTheTopRow()
{
    for (int i = 0; i < 500; ++i)
        insertRow(QByteArray("(0, '") + QByteArray::number(i) + "', '', 0, '', '', '')");
    queryAll();
    Ccdr_table_view *v = view();
    v->scrollToBottom();
    QApplication::processEvents();
    // Makes sure that the view really was scrolled down; otherwise the check for 0 below would
    // pass without the query doing anything.
    QVERIFY(v->verticalScrollBar()->value() > 0);

    queryAll();
    // Lets layout and scrolling that the view has put off take place before the position is read.
    QApplication::processEvents();
    QCOMPARE(v->verticalScrollBar()->value(), 0);
    QCOMPARE(v->indexAt(QPoint(5, 5)).row(), 0);
}

QTEST_MAIN(tst_cdr_table_view)
#include "tst_cdr_table_view.moc"

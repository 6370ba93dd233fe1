// The statistics window over the main window's current view: the figures
// it shows, copying a table, saving all of them, an empty store.
#include <QAction>
#include <QClipboard>
#include <QFileDialog>
#include <QScreen>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabWidget>
#include <QTabWidget>
#include <QTableView>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTableView>
#include <QtCharts/QBarCategoryAxis>
#include <QtCharts/QCategoryAxis>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QHeaderView>
#include <QtTest>

#include "cdr_test_util.h"
#include "dialog_answer.h"
#include "tallix/core/cdr_stats_report.h"
#include "tallix/gui/frm_main.h"
#include "tallix/gui/frm_statistics.h"
#include "zub3/zub_time.h"

using namespace QtCharts;

namespace {

// Turns a "yyyy-mm-dd hh:mm:ss" text into the timestamp a record holds, so that the calls below
// can be written as readable times.
int64_t at(const char *text)
{
    ZubTimestamp t = 0;
    ZubStrToDateTime(text, t);
    return t;
}

// Finds a figure by the exact text of its row's first cell and gives the second, so the tests
// don't depend on the order of the rows. An unknown name gives a text no figure has, and the
// comparison then fails with a readable message instead of reading past the table.
QString value(const Ccdr_stats_table &totals, const char *figure)
{
    for (const std::vector<Ccdr_stats_cell> &row : totals.rows) {
        if (row[0].text == figure)
            return QString::fromStdString(row[1].text);
    }
    return QStringLiteral("(no such row)");
}

// Gives one column's texts in row order, so that a whole column can be compared at once. The index
// isn't checked: c must be less than the number of cells in a row. A table without rows gives an
// empty list.
QStringList column(const Ccdr_stats_table &table, size_t c)
{
    QStringList texts;
    for (const std::vector<Ccdr_stats_cell> &row : table.rows)
        texts << QString::fromStdString(row[c].text);
    return texts;
}

} // namespace

// The tests share one main window, and through it one statistics window, so grouping, sorting,
// size and current tab carry over from one test to the next. Qt Test runs the slots in the order
// declared here, and init() before each data row too. init() resets the store and the main
// window's view but nothing in the statistics window, so a test that groups or sorts there puts
// that back itself.
class tst_frm_statistics : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void commandInTheQueryMenu();
    void figuresOfTheCurrentView_data();
    void figuresOfTheCurrentView();
    void oneWindowShownAgain();
    void chartsOfHoursAndLines();
    void copyGivesTheTableTabSeparated_data();
    void copyGivesTheTableTabSeparated();
    void saveWritesEveryTableAsCsv();
    void saveFailureKeepsTheOldFile();
    void emptyStoreSaysSo();
    void aRowLeadsToItsCalls_data();
    void aRowLeadsToItsCalls();
    void saveAddsTheExtension();
    void compareWithFilesOfTheSameRecords();
    void copiedGroupsKeepTheOrderShown();
    void groupsSortByTheFiguresValues();
    void chartsKeepRoomOnANarrowScreen_data();
    void chartsKeepRoomOnANarrowScreen();
    void opensWithinTheScreen();

private:
    void store(const char *caller, const char *line, const char *setup, const char *release, uint32_t duration);
    Cfrm_statistics *openStatistics();

    Cfrm_main *window = nullptr;
    // Holds the files the tests save and is removed with its contents when the test object is
    // destroyed.
    QTemporaryDir dir;
};

// Runs once, before the first test. The codec is set before the window is made, so that
// conversions to and from the local 8-bit encoding, such as the path given to exportCsvCdrFile(),
// use UTF-8 whatever the machine's locale.
void tst_frm_statistics::initTestCase()
{
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
    window = new Cfrm_main;
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QVERIFY(dir.isValid());
}

// Gives each test and each data row the same four calls. Query all undoes the view an earlier row
// chose, such as one caller's calls, which would otherwise narrow the figures of the next test.
// The calls are stored after it, straight into the store: the statistics count them when their
// window is opened.
void tst_frm_statistics::init()
{
    CdrDbDeleteAll();
    window->clearCdrRows();
    window->findChild<QAction *>("action_QueryAll")->trigger();
    // Three calls of 0911 on two lines in one hour, one of 0912 later.
    store("0911", "L1", "2026-03-27 10:00:00", "2026-03-27 10:10:00", 590);
    // Not answered, as its duration is 0, but it holds L2 for 15 minutes and overlaps both L1
    // calls: from 10:05 to 10:10 and from 10:15 to 10:20. That makes the hour's peak 2, while L1
    // alone has a peak of 1.
    store("0911", "L2", "2026-03-27 10:05:00", "2026-03-27 10:20:00", 0);
    store("0911", "L1", "2026-03-27 10:15:00", "2026-03-27 10:30:00", 880);
    // Has no external line and runs over the full hour at 13:00, so the hour 13:00 appears in the
    // tables although no call is set up in it.
    store("0912", "", "2026-03-27 12:50:00", "2026-03-27 13:20:00", 1790);
}

// Puts one call to number 200 into the store. The duration is the talk time in seconds and is
// given apart from the two times: 10:00:00 to 10:10:00 is 600 s, of which 590 s are talk. A failed
// insert marks the test as failed, but QCOMPARE returns from this helper alone, not from its
// caller.
void tst_frm_statistics::store(const char *caller, const char *line, const char *setup, const char *release,
                               uint32_t duration)
{
    Ccdr_record r = makeRecord(caller, "200");
    setText(r.external_line, line);
    // Says which of the record's times are set; the setup and release times filled in below are
    // the two in use.
    r.flags = CDRF_SETUP_TIME | CDRF_RELEASE_TIME;
    r.setup_time = at(setup);
    r.release_time = at(release);
    r.duration = duration;
    QCOMPARE(CdrDbInsert(&r), 0);
}

// Opens the statistics the way a user does, through the menu command, and finds the window among
// the main window's children. Gives null if there is none or it isn't visible, so callers check
// the result before using it. The tests hide the window when they end, so that being visible shows
// that this command brought it up.
Cfrm_statistics *tst_frm_statistics::openStatistics()
{
    window->findChild<QAction *>("action_QueryStatistics")->trigger();
    Cfrm_statistics *stats = window->findChild<Cfrm_statistics *>();
    return stats && stats->isVisible() ? stats : nullptr;
}

void tst_frm_statistics::commandInTheQueryMenu()
{
    QAction *action = window->findChild<QAction *>("action_QueryStatistics");
    QVERIFY(action);
    QCOMPARE(action->text(), QString("Stat&istics ..."));
    // The portable form reads the same on every platform and in every language, where the native
    // one may use symbols or translated key names.
    QCOMPARE(action->shortcut().toString(QKeySequence::PortableText), QString("Ctrl+T"));
    QVERIFY(window->findChild<QMenu *>("menu_Query")->actions().contains(action));

    // It reads the store, so it is switched with the other store commands.
    window->setStoreCommandsEnabled(false);
    QVERIFY(!action->isEnabled());
    // Must be switched on again, as the window is shared: triggering a disabled action does
    // nothing, and the later tests could not open the statistics.
    window->setStoreCommandsEnabled(true);
    QVERIFY(action->isEnabled());
}

// The figures follow from the four calls of init(). All records: 3 of 4 answered is 75.0%, and
// 3260 s over 3 calls is 1087 s, or 18:07. Talk stage drops the unanswered call, so the ASR
// becomes 100.0% and the ACD stays. Caller 0911: 2 of 3 is 66.7%, and 590 + 880 = 1470 s over 2
// calls is 735 s, or 12:15. No row lists 11:00, as no call touches that hour.
void tst_frm_statistics::figuresOfTheCurrentView_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("calls");
    QTest::addColumn<QString>("answered");
    QTest::addColumn<QString>("asr");
    QTest::addColumn<QString>("acd");
    QTest::addColumn<QStringList>("hours");
    QTest::addColumn<QString>("title");
    QTest::newRow("all records") << "action_QueryAll" << "4" << "3" << "75.0%" << "18:07"
                                 << QStringList({"2026-03-27 10:00:00", "2026-03-27 12:00:00", "2026-03-27 13:00:00"})
                                 << "Statistics - all records";
    QTest::newRow("talk stage") << "action_QueryTalk" << "3" << "3" << "100.0%" << "18:07"
                                << QStringList({"2026-03-27 10:00:00", "2026-03-27 12:00:00", "2026-03-27 13:00:00"})
                                << "Statistics - in talk stage (duration > 0)";
    QTest::newRow("one caller") << "action_QueryCaller" << "3" << "2" << "66.7%" << "12:15"
                                << QStringList({"2026-03-27 10:00:00"})
                                << "Statistics - caller is 0911";
}

void tst_frm_statistics::figuresOfTheCurrentView()
{
    QFETCH(QString, action);
    QFETCH(QString, calls);
    QFETCH(QString, answered);
    QFETCH(QString, asr);
    QFETCH(QString, acd);
    QFETCH(QStringList, hours);
    QFETCH(QString, title);

    // Set up before the command is triggered, since the number has to be entered while the trigger
    // is still running: the statistics are opened right after it. It matters to the caller row,
    // whose title names 0911.
    answerNextDialog<QInputDialog>([](QInputDialog *d) {
        d->setTextValue("0911");
        d->accept();
    });
    window->findChild<QAction *>(action)->trigger();
    Cfrm_statistics *stats = openStatistics();
    QVERIFY(stats);
    // The title carries the view's description, so it shows that the window counted the view just
    // chosen and not the one before.
    QCOMPARE(stats->windowTitle(), title);
    const Ccdr_stats_table &totals = stats->table(CDR_STATS_TOTALS);
    QCOMPARE(value(totals, "Calls"), calls);
    QCOMPARE(value(totals, "Answered"), answered);
    QCOMPARE(value(totals, "ASR"), asr);
    QCOMPARE(value(totals, "ACD"), acd);
    QCOMPARE(column(stats->table(CDR_STATS_HOURS), 0), hours);

    // What the tables show is what the window's views show.
    QTableView *view = stats->findChild<QTableView *>("totalsTable");
    // Calls is the first row of the totals and column 1 holds the values, so this cell must equal
    // the figure read from the table above.
    QCOMPARE(view->model()->index(0, 1).data().toString(), calls);
    QCOMPARE(view->model()->headerData(0, Qt::Horizontal).toString(), QString("Figure"));
    QVERIFY(stats->findChild<QLabel *>("summaryLabel")->text().startsWith(calls + " calls in view"));
    stats->hide();
}

void tst_frm_statistics::oneWindowShownAgain()
{
    Cfrm_statistics *stats = openStatistics();
    QVERIFY(stats);
    QVERIFY(!stats->isModal());
    stats->hide();
    // Added while the window is hidden: the fifth call is counted only if opening it again reads
    // the store anew, as the same window object comes back with its old tables.
    store("0913", "L3", "2026-03-27 14:00:00", "2026-03-27 14:01:00", 60);
    QCOMPARE(openStatistics(), stats);
    QCOMPARE(window->findChildren<Cfrm_statistics *>().size(), 1);
    QCOMPARE(value(stats->table(CDR_STATS_TOTALS), "Calls"), QString("5")); // filled anew
    stats->hide();
}

void tst_frm_statistics::chartsOfHoursAndLines()
{
    Cfrm_statistics *stats = openStatistics();
    QVERIFY(stats);
    QChart *hours = stats->findChild<QChartView *>("hoursChart")->chart();
    QCOMPARE(hours->series().size(), 2); // calls as bars, peaks as a line
    // Calls and peak calls are different quantities, so the chart carries two vertical axes.
    QCOMPARE(hours->axes(Qt::Vertical).size(), 2);
    // A time axis: each hour's start where its bar begins, the last hour's
    // end after the last bar.
    QCategoryAxis *time = qobject_cast<QCategoryAxis *>(hours->axes(Qt::Horizontal).value(0));
    QVERIFY(time);
    // 11:00 has no label because no call touches that hour. 14:00 ends the hour 13:00, which the
    // call from 12:50 to 13:20 reaches.
    QCOMPARE(time->categoriesLabels(), QStringList({"10:00", "12:00", "13:00", "14:00"}));
    QChart *lines = stats->findChild<QChartView *>("linesChart")->chart();
    QCOMPARE(lines->series().size(), 1);
    // Busiest goes by time, not by the number of calls. The call without a line lasted 30 minutes
    // and comes last in the list, L1's two calls come to 25 minutes, and L2's one call to 15. By
    // number of calls L1 would lead with 2.
    QBarCategoryAxis *names = qobject_cast<QBarCategoryAxis *>(lines->axes(Qt::Vertical).value(0));
    QVERIFY(names);
    // The busiest line at the top, which a bar chart draws last.
    QCOMPARE(names->categories(), QStringList({"L2", "L1", "(none)"}));
    stats->hide();
}

void tst_frm_statistics::chartsKeepRoomOnANarrowScreen_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("tableWhole");
    QTest::newRow("the window's own size") << 1150 << true;
    QTest::newRow("a 1024 x 700 screen") << 1008 << false;
}

void tst_frm_statistics::chartsKeepRoomOnANarrowScreen()
{
    QFETCH(int, width);
    QFETCH(bool, tableWhole);
    // A period long enough to need a wide value column.
    store("0913", "L1", "2026-03-28 23:00:00", "2026-03-28 23:10:00", 600);
    Cfrm_statistics *stats = openStatistics();
    QVERIFY(stats);
    // An earlier test may have left another tab in front, and a page that isn't shown need not
    // have its final layout, so its widths would mean nothing.
    stats->findChild<QTabWidget *>("tabs")->setCurrentIndex(0); // the overview, laid out as shown
    stats->resize(width, 660);
    // Runs the event loop for a moment so that the resize and the layout it causes are done before
    // the widths are read.
    QTest::qWait(50);
    QTableView *totals = stats->findChild<QTableView *>("totalsTable");
    QVERIFY(totals);
    const QWidget *chart = stats->findChild<QChartView *>("hoursChart");
    // Narrower than about 500 pixels the chart cuts its axis labels.
    QVERIFY2(chart->width() >= 480, qPrintable(QString::number(chart->width())));
    // Where there is room, the table beside it shows every column whole.
    const bool whole = totals->horizontalHeader()->length() <= totals->viewport()->width();
    // The header's length is the sum of the column widths. If it is more than the viewport's
    // width, the table has to scroll sideways and some column is cut. On the narrow window that is
    // expected: the chart keeps its width and the table gives way.
    QCOMPARE(whole, tableWhole);
    stats->hide();
}

void tst_frm_statistics::opensWithinTheScreen()
{
    // The test screen is smaller than the window would like: framed as
    // the main window is, it takes all of the screen's room, its frame
    // within it.
    const QRect room = window->screen()->availableGeometry();
    // A precondition, not a result: on a larger screen the window would not have to shrink and the
    // comparison below would test something else, so the test fails here with a reason.
    QVERIFY2(room.width() < 1150 && room.height() < 760, "the test screen has room for the whole window");
    // A window of its own, because the shared one was resized by the chart test before. It stands
    // on the stack with the main window as parent, and its destructor takes it off the parent's
    // list of children when the test returns.
    Cfrm_statistics stats(window->store(), window);
    stats.show();
    QVERIFY(QTest::qWaitForWindowExposed(&stats));
    // frameGeometry() includes the title bar and borders, which geometry() leaves out; a window
    // whose frame hung over the screen's edge would fail here.
    QCOMPARE(stats.frameGeometry(), room);
}

void tst_frm_statistics::copyGivesTheTableTabSeparated_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<int>("which");
    QTest::addColumn<QString>("firstLines");
    QTest::newRow("totals") << "totalsTable" << int(CDR_STATS_TOTALS) << "Figure\tValue\nCalls\t4\n";
    // The hour of 0911's three calls. Traffic counts from setup to release and not the talk time:
    // 10 + 15 + 15 = 40 minutes of 60 is 0.67 E, while the 1470 s of talk would give 0.41.
    QTest::newRow("hours") << "hoursTable" << int(CDR_STATS_HOURS)
                           << "Hour\tCalls\tAnswered\tASR\tACD\tTraffic (E)\tPeak calls\n"
                              "2026-03-27 10:00:00\t3\t2\t66.7%\t12:15\t0.67\t2\n";
    QTest::newRow("lines") << "linesTable" << int(CDR_STATS_LINES)
                           << "External line\tCalls\tAnswered\tASR\tACD\tTraffic (E)\tPeak calls\n"
                              "L1\t2\t2\t100.0%\t12:15\t0.10\t1\n";
    // 590 + 0 + 880 = 1470 s, which is 0:24:30. The unanswered call counts as a call but adds no
    // talk time.
    QTest::newRow("callers") << "callersTable" << int(CDR_STATS_TOP_CALLERS)
                             << "Caller number\tCalls\tAnswered\tTalk time\n0911\t3\t2\t0:24:30\n";
    // store() gives each call the called number 200, so one row holds all four: 590 + 880 + 1790 =
    // 3260 s, which is 0:54:20.
    QTest::newRow("called") << "calledTable" << int(CDR_STATS_TOP_CALLED)
                            << "Called number\tCalls\tAnswered\tTalk time\n200\t4\t3\t0:54:20\n";
}

void tst_frm_statistics::copyGivesTheTableTabSeparated()
{
    QFETCH(QString, table);
    QFETCH(int, which);
    QFETCH(QString, firstLines);

    Cfrm_statistics *stats = openStatistics();
    QVERIFY(stats);
    QTableView *view = stats->findChild<QTableView *>(table);
    QVERIFY(view);
    // The table's tab first: a key goes to a widget that is shown.
    QWidget *page = view;
    // Climbs from the table to the widget whose parent is the tab widget's inner stack. That one
    // is the tab's page, and setCurrentWidget() takes the page itself, not a widget deeper inside
    // it.
    while (page->parentWidget() && !qobject_cast<QStackedWidget *>(page->parentWidget()))
        page = page->parentWidget();
    stats->findChild<QTabWidget *>("tabs")->setCurrentWidget(page);
    // Emptied first, here and before the menu's copy, so that text left by an earlier copy can't
    // make a copy that did nothing look right.
    QApplication::clipboard()->clear();
    view->setFocus();
    view->setCurrentIndex(view->model()->index(0, 0)); // the whole table, not the current cell
    QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
    const QString copied = QApplication::clipboard()->text();
    // The clipboard must hold exactly what CdrStatsTsv() makes of the same table. The expected
    // first lines then check that text against figures worked out by hand, since both sides here
    // come from the program.
    QCOMPARE(copied, QString::fromStdString(CdrStatsTsv(stats->table(which))));
    QVERIFY2(copied.startsWith(firstLines), qPrintable(copied));

    // The same from the table's context menu.
    QApplication::clipboard()->clear();
    view->findChild<QAction *>("copyTable")->trigger();
    QCOMPARE(QApplication::clipboard()->text(), copied);
    stats->hide();
}

void tst_frm_statistics::saveWritesEveryTableAsCsv()
{
    Cfrm_statistics *stats = openStatistics();
    QVERIFY(stats);
    const QString target = dir.filePath("stats.csv");
    QString caption;
    // The handler runs while the click below is being handled, and it fills in caption by
    // reference, so caption and target must live until the click returns.
    answerNextDialog<QFileDialog>([&](QFileDialog *d) {
        caption = d->windowTitle() + "|" + d->nameFilters().join(";");
        // fileNameEdit is the name of the line edit in Qt's own file dialog; a native dialog of
        // the platform has no such child.
        d->findChild<QLineEdit *>("fileNameEdit")->setText(target);
        acceptFileDialog(d);
    });
    QTest::mouseClick(stats->findChild<QPushButton *>("saveButton"), Qt::LeftButton);
    QCOMPARE(caption, QString("Save statistics|CSV file (*.csv)"));

    std::vector<Ccdr_stats_table> tables;
    for (int i = 0; i < CDR_STATS_TABLES; ++i)
        tables.push_back(stats->table(i));
    const QByteArray saved = readFile(target);
    QCOMPARE(saved, QByteArray::fromStdString(CdrStatsCsv(tables)));
    QVERIFY(saved.startsWith("Totals\r\nFigure,Value\r\nCalls,4\r\n"));
    // Bare numbers for a spreadsheet, unlike the window's 75.0%, 18:07 and
    // 0:54:20: 590 + 880 + 1790 = 3260 s over 3 answered calls. The
    // numbers keep their leading 0.
    QVERIFY2(saved.contains("\r\nAnswered,3\r\nASR (%),75.0\r\nACD (s),1087\r\nTalk time (s),3260\r\n"),
             saved.constData());
    // After CSV unquoting, "=""0911""" with its outer quotes is the formula ="0911", which a
    // spreadsheet shows as text; a bare 0911 would be read as the number 911.
    QVERIFY2(saved.contains("\r\nCaller number,Calls,Answered,Talk time (s)\r\n"
                            "\"=\"\"0911\"\"\",3,2,1470\r\n\"=\"\"0912\"\"\",1,1,1790\r\n"),
             saved.constData());
    // Each title follows a blank line, the second of the two line ends, which separates the tables
    // in the one file.
    for (const char *section : {"\r\n\r\nPer hour\r\n", "\r\n\r\nPer external line\r\n", "\r\n\r\nTop callers\r\n",
                                "\r\n\r\nTop called numbers\r\n"})
        QVERIFY2(saved.contains(section), section);
    stats->hide();
}

void tst_frm_statistics::saveFailureKeepsTheOldFile()
{
    Cfrm_statistics *stats = openStatistics();
    QVERIFY(stats);
    QString reason;
    // The folder "missing" is not created, so the file can't be opened for writing. The call
    // reports this by its result and puts the cause in reason.
    QVERIFY(!stats->saveCsv(dir.filePath("missing/stats.csv"), &reason));
    QVERIFY(!reason.isEmpty());

    // Through the button, the user is told.
    QString warning;
    answerNextDialog<QFileDialog>([&](QFileDialog *d) {
        d->findChild<QLineEdit *>("fileNameEdit")->setText(dir.filePath("missing/stats.csv"));
        // The answer to the warning is set up inside the file dialog's handler, because the box
        // appears only after that dialog has been accepted.
        answerNextDialog<QMessageBox>([&](QMessageBox *box) {
            warning = box->text();
            box->accept();
        });
        acceptFileDialog(d);
    });
    QTest::mouseClick(stats->findChild<QPushButton *>("saveButton"), Qt::LeftButton);
    // Keeps the event loop running until the warning has been read, or fails after Qt Test's time
    // limit.
    QTRY_VERIFY(!warning.isEmpty());
    QVERIFY2(warning.contains("was not saved"), qPrintable(warning));
    stats->hide();
}

void tst_frm_statistics::emptyStoreSaysSo()
{
    CdrDbDeleteAll();
    Cfrm_statistics *stats = openStatistics();
    QVERIFY(stats);
    QCOMPARE(stats->findChild<QLabel *>("summaryLabel")->text(),
             QString("There are no records in view (all records): there is nothing to count."));
    const Ccdr_stats_table &totals = stats->table(CDR_STATS_TOTALS);
    QCOMPARE(value(totals, "Calls"), QString("0"));
    // With 0 calls there is nothing to divide by, so the ASR is shown as having no value and not
    // as 0.0%, which would mean that calls were made and none answered.
    QCOMPARE(value(totals, "ASR"), QString::fromUtf8(kCdrStatsNoValue));
    QCOMPARE(value(totals, "Busy hour"), QString::fromUtf8(kCdrStatsNoValue));
    for (int i = CDR_STATS_HOURS; i < CDR_STATS_TABLES; ++i)
        QVERIFY(stats->table(i).rows.empty());
    QVERIFY(stats->findChild<QChartView *>("hoursChart")->chart()->series().isEmpty());
    stats->hide();
}

// Rows are numbered from 0 in the order shown. Caller 0912 is row 1, after 0911 with its 3 calls.
// Both callers begin with 091, so the prefix group holds 4. The group without a line is row 2,
// after L1 and L2. The kind of grouping travels as an int and is cast back in the test.
void tst_frm_statistics::aRowLeadsToItsCalls_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<int>("groupKind");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("calls");
    QTest::addColumn<QString>("description");
    QTest::newRow("an hour") << "hoursTable" << int(Ccdr_group_by::NONE) << 0 << 3
                             << "set up from 2026-03-27 10:00:00 to 2026-03-27 11:00:00";
    QTest::newRow("a line") << "linesTable" << int(Ccdr_group_by::NONE) << 0 << 2 << "external line L1";
    QTest::newRow("a caller") << "callersTable" << int(Ccdr_group_by::NONE) << 1 << 1 << "caller is 0912";
    QTest::newRow("a prefix") << "groupsTable" << int(Ccdr_group_by::CALLER_PREFIX) << 0 << 4
                              << "caller begins with 091";
    QTest::newRow("no line") << "groupsTable" << int(Ccdr_group_by::LINE) << 2 << 1 << "no external line";
}

void tst_frm_statistics::aRowLeadsToItsCalls()
{
    QFETCH(QString, table);
    QFETCH(int, groupKind);
    QFETCH(int, row);
    QFETCH(int, calls);
    QFETCH(QString, description);

    Cfrm_statistics *stats = openStatistics();
    QVERIFY(stats);
    // The 3 is the prefix length, which turns 0911 and 0912 into 091. It is passed for the other
    // kinds as well.
    stats->groupBy(Ccdr_group_by{static_cast<Ccdr_group_by::Kind>(groupKind), 3});
    QTableView *view = stats->findChild<QTableView *>(table);
    QVERIFY(view);
    // A double-click on the row: the main table shows its calls, and says so.
    QSignalSpy requested(stats, &Cfrm_statistics::callsRequested);
    // Emits the view's own signal in place of a real double-click, which would need the row's
    // position on screen.
    emit view->activated(view->model()->index(row, 0));
    QCOMPARE(requested.size(), 1);
    QTableView *cdrView = window->findChild<QTableView *>("cdrView");
    QCOMPARE(cdrView->model()->rowCount(), calls);
    QVERIFY2(window->statusBar()->findChildren<QLabel *>().size() > 0, "a status bar");
    bool said = false;
    // The description may stand in one of several labels, so it is enough that one contains it.
    for (QLabel *label : window->statusBar()->findChildren<QLabel *>())
        said = said || label->text().contains(description);
    QVERIFY2(said, qPrintable(description));
    // Ctrl+T on that view: its statistics.
    QCOMPARE(value(openStatistics()->table(CDR_STATS_TOTALS), "Calls"), QString::number(calls));
    // init() does not reset the grouping of the shared window, so it is taken back here.
    stats->groupBy(Ccdr_group_by());
    window->findChild<QAction *>("action_QueryAll")->trigger();
    stats->hide();
}

void tst_frm_statistics::saveAddsTheExtension()
{
    Cfrm_statistics *stats = openStatistics();
    QVERIFY(stats);
    answerNextDialog<QFileDialog>([&](QFileDialog *d) {
        // Typed without an extension: the file must be saved as typed.csv, and no file may be left
        // under the bare name.
        d->findChild<QLineEdit *>("fileNameEdit")->setText(dir.filePath("typed"));
        acceptFileDialog(d);
    });
    QTest::mouseClick(stats->findChild<QPushButton *>("saveButton"), Qt::LeftButton);
    QVERIFY(QFile::exists(dir.filePath("typed.csv")));
    QVERIFY(!QFile::exists(dir.filePath("typed")));
    stats->hide();
}


void tst_frm_statistics::compareWithFilesOfTheSameRecords()
{
    // The store's records saved to a file: counted from the file as it is
    // read, they give the figures the store gives.
    const QString saved = dir.filePath("same.csv");
    // The path is passed in the local 8-bit encoding, which initTestCase() set to UTF-8.
    QVERIFY(window->exportCsvCdrFile(saved.toLocal8Bit().constData()));
    Cfrm_statistics *stats = openStatistics();
    QVERIFY(stats);
    QString reason;
    QVERIFY2(stats->compareWithFiles(QStringList{saved}, &reason), qPrintable(reason));
    const Ccdr_stats_table &compared = stats->table(CDR_STATS_COMPARE);
    QCOMPARE(value(compared, "Calls"), QString("4"));
    // Guards the comparison of the columns below, which two empty or nearly empty columns would
    // pass as well.
    QVERIFY(compared.rows.size() > 10);
    // Column 1 holds the figures of the view and column 2 those of the file; as both come from the
    // same four calls, they must agree row by row.
    QCOMPARE(column(compared, 2), column(compared, 1));

    QVERIFY(!stats->compareWithFiles(QStringList{dir.filePath("missing.cdr")}, &reason));
    QVERIFY2(reason.contains("missing.cdr"), qPrintable(reason));
    // The last comparison stays.
    QCOMPARE(column(stats->table(CDR_STATS_COMPARE), 2), column(compared, 1));

    // Its dialog offers the files File / Open offers, gzipped ones too.
    QString filters;
    // Rejecting the dialog is enough, as only the file types it offers are looked at.
    answerNextDialog<QFileDialog>([&](QFileDialog *d) {
        filters = d->nameFilters().join(";");
        d->reject();
    });
    QAction *files = nullptr;
    // The command is found by its text in the button's menu; if no action has that text, files
    // stays null and the check after the loop stops the test.
    for (QAction *action : stats->findChild<QPushButton *>("compareButton")->menu()->actions()) {
        if (action->text() == "Records of other files ...")
            files = action;
    }
    QVERIFY(files);
    files->trigger();
    QCOMPARE(filters, QString("Velmora CDR file (*.cdr *.csv *.cdr.gz *.csv.gz)"));
    stats->hide();
}

void tst_frm_statistics::copiedGroupsKeepTheOrderShown()
{
    Cfrm_statistics *stats = openStatistics();
    QVERIFY(stats);
    stats->groupBy(Ccdr_group_by{Ccdr_group_by::LINE, 0});
    QTableView *view = stats->findChild<QTableView *>("groupsTable");
    QVERIFY(view);
    // Sorted as texts, "(none)" comes before the lines because "(" is before "L". Neither order is
    // the one the groups start with, L1, L2, (none), so a copy that ignored the sorting would fail
    // in both rounds.
    const struct {
        Qt::SortOrder order;
        QStringList names;
    } kOrders[] = {{Qt::DescendingOrder, {"L2", "L1", "(none)"}}, {Qt::AscendingOrder, {"(none)", "L1", "L2"}}};
    for (const auto &o : kOrders) {
        view->sortByColumn(0, o.order);
        QApplication::clipboard()->clear();
        view->findChild<QAction *>("copyTable")->trigger();
        // The text ends with a line break, and skipping empty parts drops the empty piece after
        // it, which would count as one more group.
        QStringList lines = QApplication::clipboard()->text().split('\n', Qt::SkipEmptyParts);
        QVERIFY(!lines.isEmpty());
        const QString header = lines.takeFirst();
        QVERIFY2(header.contains("\tCalls\t"), qPrintable(header));
        QStringList names;
        for (const QString &line : lines)
            names << line.section('\t', 0, 0);
        QCOMPARE(names, o.names);
        // Each line keeps its own figures: L1 has both answered calls' 2.
        for (const QString &line : lines) {
            if (line.startsWith("L1\t"))
                QVERIFY2(line.startsWith("L1\t2\t2\t"), qPrintable(line));
        }
    }
    // Column -1 asks Qt for no sorting, so the shared table goes back to its own order for the
    // tests that follow.
    view->sortByColumn(-1, Qt::AscendingOrder);
    stats->groupBy(Ccdr_group_by());
    stats->hide();
}

void tst_frm_statistics::groupsSortByTheFiguresValues()
{
    // A line whose ACD, 9:50, is the shortest, though "9:50" sorts after
    // "12:15" as a text.
    store("0913", "L3", "2026-03-27 11:00:00", "2026-03-27 11:10:00", 590);
    Cfrm_statistics *stats = openStatistics();
    QVERIFY(stats);
    stats->groupBy(Ccdr_group_by{Ccdr_group_by::LINE, 0});
    QTableView *view = stats->findChild<QTableView *>("groupsTable");
    QVERIFY(view);
    // Makes sure that column 4 is still the ACD, since the sorting and reading below use the bare
    // number.
    QCOMPARE(view->model()->headerData(4, Qt::Horizontal).toString(), QString("ACD"));
    view->sortByColumn(4, Qt::AscendingOrder);
    QStringList names, acd;
    // Read through the view's model, which gives the rows as sorted; the window's own table would
    // give them in their original order.
    for (int row = 0; row < view->model()->rowCount(); ++row) {
        names << view->model()->index(row, 0).data().toString();
        acd << view->model()->index(row, 4).data().toString();
    }
    // 590, 735 and 1790 s, then L2's dash: no call answered.
    QCOMPARE(names, QStringList({"L3", "L1", "(none)", "L2"}));
    QCOMPARE(acd, QStringList({"9:50", "12:15", "29:50", QString::fromUtf8(kCdrStatsNoValue)}));
    view->sortByColumn(-1, Qt::AscendingOrder);
    stats->groupBy(Ccdr_group_by());
    stats->hide();
}

// Makes the QApplication that widgets need and runs the tests. The .moc file is included below
// because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(tst_frm_statistics)
#include "tst_frm_statistics.moc"

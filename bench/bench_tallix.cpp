// Times the viewer's long commands on generated CDR files and compares them
// with the sqlite3 shell importing the same records into the same schema.
//
//   bench_tallix [--runs N] [--records N] [--workdir DIR]
//
// Every figure is measured in a fresh child process (this program run again
// with --scenario), so that one command's memory and caches do not colour
// the next, and so that each child's peak memory is its own. The table it
// prints gives the median of the runs, the peak resident memory during the
// timed command, the ratio to the reference and the target.
//
// One scenario alone, e.g. under a profiler:
//
//   bench_tallix --scenario open FILE.cdr [MORE.cdr ...]   (of one folder)
//   bench_tallix --scenario open-budget MB FILE.cdr...   (the store's memory
//                budget as --store-memory MB gives it; the files of one folder;
//                then Caller, Query All, scrolling, Statistics and a Filter)
//   bench_tallix --scenario query caller FILE.cdr
//   bench_tallix --scenario filter caller-begins FILE.cdr
//   bench_tallix --scenario fit FILE.cdr
//   bench_tallix --scenario scroll FILE.cdr [MORE.cdr ...]   (page down, then Ctrl+End)
//   bench_tallix --scenario save FILE.cdr OUT.csv
//   bench_tallix --scenario console FILE.cdr
//   bench_tallix --scenario statistics FILE.cdr
//   bench_tallix --scenario statistics-groups FILE.cdr   (by called prefix of 4)
//   bench_tallix --scenario statistics-compare FILE.cdr OTHER.cdr
//   bench_tallix --scenario stop open|all|endless FILE.cdr   (Esc 0.5 s in)

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFile>
#include <QFileInfo>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTextCodec>
#include <QTextEdit>
#include <QTimer>
#include <QAbstractItemView>
#include <QWindow>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "bench_child.h"
#include "dialog_answer.h"
#include "process_memory.h"
#include "stowix2/db_query.h"
#include "tallix/core/cdr_filter.h"
#include "tallix/core/cdr_store.h"
#include "tallix/core/status_text.h"
#include "tallix/gui/cdr_table_view.h"
#include "tallix/gui/frm_filter.h"
#include "tallix/gui/frm_main.h"
#include "tallix/gui/frm_sql_query.h"
#include "tallix/gui/frm_statistics.h"
#include "tallix/gui/message_input.h"

#ifndef CDRGEN
#error "CDRGEN must name the cdrgen program"
#endif

namespace {

// ------------------------------------------------------------ child side

// Peak resident memory of this process since the last resetPeak(), in KiB;
// -1 when the system does not say.
long peakKiB()
{
    return statusKiB("VmHWM:");
}

struct Cstopwatch {
    QElapsedTimer timer;
    void start()
    {
        resetPeak();
        timer.start();
    }
    double seconds() const { return static_cast<double>(timer.nsecsElapsed()) / 1e9; }
};

// Long enough for a run under valgrind.
const int kDialogWaitMs = 120000;

// Picks files of one folder (open) or names one (save) in the next file
// dialog; the stopwatch starts as the user's OK would.
void answerFileDialog(const QStringList &paths, bool save, Cstopwatch *watch)
{
    answerNextDialog<QFileDialog>([paths, save, watch](QFileDialog *d) {
        const QFileInfo info(paths.first());
        d->setDirectory(info.absolutePath());
        QString names;
        for (const QString &path : paths)
            names += QStringLiteral("\"%1\" ").arg(QFileInfo(path).fileName());
        d->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))
            ->setText(save ? info.absoluteFilePath() : names.trimmed());
        if (watch)
            watch->start();
        acceptFileDialog(d);
    }, kDialogWaitMs);
}

void answerFileDialog(const QString &path, bool save, Cstopwatch *watch)
{
    answerFileDialog(QStringList{path}, save, watch);
}

void answerInputDialog(const QString &text, Cstopwatch *watch)
{
    answerNextDialog<QInputDialog>([text, watch](QInputDialog *d) {
        d->setTextValue(text);
        if (watch)
            watch->start();
        d->accept();
    }, kDialogWaitMs);
}

void trigger(Cfrm_main &window, const char *action)
{
    QAction *a = window.findChild<QAction *>(QString::fromLatin1(action));
    if (!a) {
        std::fprintf(stderr, "bench: no action %s\n", action);
        std::_Exit(3);
    }
    a->trigger();
}

// The table, whichever view class shows it: a build before is measured
// with this program too.
QAbstractItemView *tableOf(Cfrm_main &window)
{
    return window.findChild<QAbstractItemView *>(QStringLiteral("cdrView"));
}

// What the user waits for after a command: the view lays its rows out and
// the window is painted with them.
void showTable(Cfrm_main &window)
{
    tableOf(window)->doItemsLayout();
    window.repaint();
}

// Open's indexes, built behind the table, are in: what is timed next is
// the command alone.
void indexesIn()
{
    CdrViewerStore().database();
}

// Whatever the command left for the event loop; afterwards the program
// waits for the user again.
void settle()
{
    QCoreApplication::processEvents();
}

void showWindow(QWidget &window)
{
    window.resize(1024, 700);
    window.show();
    QElapsedTimer waited;
    waited.start();
    while (!(window.windowHandle() && window.windowHandle()->isExposed()) && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    QCoreApplication::processEvents();
}

void openThroughDialog(Cfrm_main &window, const QStringList &files, Cstopwatch *watch)
{
    answerFileDialog(files, false, watch);
    trigger(window, "action_Open");
}

void openThroughDialog(Cfrm_main &window, const QString &file, Cstopwatch *watch)
{
    openThroughDialog(window, QStringList{file}, watch);
}

void report(double seconds, long rows, const char *note = "")
{
    std::printf("BENCH seconds=%.6f peak_kib=%ld rows=%ld note=%s\n", seconds, peakKiB(), rows, note);
    std::fflush(stdout);
}

int storedCount()
{
    // The store's own look first: indexes built behind the table are in.
    Cdb_query q(CdrViewerStore().database());
    if (q.prepare("select count(*) from tbl_cdr") != ERR_OK || q.step() != ERR_ROW)
        return -1;
    return static_cast<int>(q.getRowU32Val(0));
}

// A value of `column` that the store holds, from the middle of the records.
QString storedValue(const char *column)
{
    const std::string sql = std::string("select ") + column + " from tbl_cdr where trim(" + column +
                            ") <> '' limit 1 offset " + std::to_string(storedCount() / 2);
    Cdb_query q(CdrViewerStore().database());
    if (q.prepare(sql.c_str()) != ERR_OK || q.step() != ERR_ROW)
        return QString();
    return QString::fromUtf8(q.getRow(0));
}

// A command that refills the table: the time until the table is shown,
// then the time until the program is idle again.
void reportShown(Cfrm_main &window, const Cstopwatch &watch)
{
    showTable(window);
    const double shown = watch.seconds();
    const long shownPeak = peakKiB();
    settle();
    const int rows = tableOf(window)->model()->rowCount();
    std::printf("BENCH seconds=%.6f peak_kib=%ld rows=%d note=\n", shown, shownPeak, rows);
    std::printf("BENCH2 seconds=%.6f peak_kib=%ld rows=%d note=\n", watch.seconds(), peakKiB(), rows);
    std::fflush(stdout);
}

// How many records the filter lets through, counted by the store.
long filteredCount(const Ccdr_filter &filter)
{
    Ccdr_view view;
    if (!CdrFilterView(filter, view))
        return -1;
    view.sql = "select count(*) from (" + view.sql + ")";
    Cdb_query q(CdrViewerStore().database());
    if (!CdrPrepareView(view, q) || q.step() != ERR_ROW)
        return -1;
    return static_cast<long>(q.getRowU32Val(0));
}

// The filter a scenario times, made from the records of the loaded file:
// numbers and times that exist, prefixes short enough to be typed yet
// matching at most 1 000 records.
bool scenarioFilter(const QString &kind, Ccdr_filter &filter)
{
    const bool called = kind.startsWith(QLatin1String("called"));
    if (kind.endsWith(QLatin1String("-exact")) || kind.endsWith(QLatin1String("-begins"))) {
        filter.where = called ? Ccdr_filter::CALLED : Ccdr_filter::CALLER;
        filter.number = storedValue(called ? "called_number" : "caller_number").toStdString();
        if (filter.number.empty())
            return false;
        if (kind.endsWith(QLatin1String("-begins"))) {
            filter.how = Ccdr_filter::BEGINS_WITH;
            Ccdr_filter shorter = filter;
            while (shorter.number.size() > 1) {
                shorter.number.pop_back();
                if (filteredCount(shorter) > 1000)
                    break;
                filter.number = shorter.number;
            }
        }
        return true;
    }
    if (kind == QLatin1String("any-contains")) {
        const std::string number = storedValue("caller_number").toStdString();
        if (number.size() < 8)
            return false;
        filter.where = Ccdr_filter::ANY_NUMBER;
        filter.how = Ccdr_filter::CONTAINS;
        filter.number = number.substr(number.size() - 6, 5);
        return true;
    }
    if (kind == QLatin1String("hour")) {
        const std::string time = storedValue("setup_time").toStdString();
        if (time.size() < 13 || time[0] == '@')
            return false;
        filter.setupFrom = time.substr(0, 13) + ":00:00";
        filter.setupTo = time.substr(0, 13) + ":59:59";
        return true;
    }
    if (kind == QLatin1String("unanswered")) {
        filter.answered = Ccdr_filter::NOT_ANSWERED;
        return true;
    }
    return false;
}

// Thirteen columns of tbl_cdr from a counter that never ends.
const char kEndlessView[] = "create view tbl_cdr as with recursive c(x) as (select 1 union all select x + 1 "
                            "from c) select 0 as direction, 'n' || x as caller_number, '' as dialed_number, "
                            "'' as called_number, 0 as duration, '' as setup_time, '' as alert_time, "
                            "'' as connect_time, '' as release_time, '' as external_line, 0 as service, "
                            "'' as address, '' as FCI from c";

// Presses Esc `afterMs` after it is made, as a user would at any moment:
// the key waits in the queue until the command looks at its events, which
// is part of the time it takes to stop.
class Cstop_press {
public:
    Cstop_press(QWidget *window, int afterMs)
        : m_thread([this, window, afterMs] {
              std::this_thread::sleep_for(std::chrono::milliseconds(afterMs));
              m_pressed = std::chrono::steady_clock::now();
              m_done = true;
              QCoreApplication::postEvent(window, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
              QCoreApplication::postEvent(window, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier));
          })
    {
    }
    ~Cstop_press()
    {
        if (m_thread.joinable())
            m_thread.join();
    }
    // Seconds from the press to now; -1 when the command ended before it.
    double secondsSincePress()
    {
        const auto now = std::chrono::steady_clock::now();
        m_thread.join();
        if (!m_done || m_pressed > now)
            return -1;
        return std::chrono::duration<double>(now - m_pressed).count();
    }

private:
    std::chrono::steady_clock::time_point m_pressed;
    std::atomic<bool> m_done{false};
    std::thread m_thread;
};

// The first rows count once they are painted: the table paints whenever
// the command lets the window's events in. Looks every 5 ms from its making
// until seconds() is asked.
class Cfirst_rows {
public:
    Cfirst_rows(QAbstractItemView *table, const Cstopwatch &watch)
    {
        m_look.setInterval(5);
        QObject::connect(&m_look, &QTimer::timeout, [this, table, &watch] {
            if (m_seconds < 0 && watch.timer.isValid() && table->model()->rowCount() > 0) {
                table->viewport()->repaint();
                m_seconds = watch.seconds();
            }
        });
        m_look.start();
    }
    // When the first rows were painted; `otherwise` when they never were
    // before the command ended.
    double seconds(double otherwise)
    {
        m_look.stop();
        return m_seconds < 0 ? otherwise : m_seconds;
    }

private:
    QTimer m_look;
    double m_seconds = -1;
};

// A page down five times, then Ctrl+End, each until the table is painted
// anew: the slowest page down and the jump, and whether it ended on the
// last row.
struct Cscroll_times {
    double pageDown = 0;
    double toEnd = 0;
    bool atEnd = false;
};

Cscroll_times scrollTable(Cfrm_main &window)
{
    QAbstractItemView *table = tableOf(window);
    table->setFocus();
    auto press = [table](int key, Qt::KeyboardModifiers modifiers) {
        QKeyEvent down(QEvent::KeyPress, key, modifiers);
        QCoreApplication::sendEvent(table, &down);
        table->viewport()->repaint();
    };
    Cscroll_times times;
    Cstopwatch watch;
    for (int i = 0; i < 5; ++i) {
        watch.start();
        press(Qt::Key_PageDown, Qt::NoModifier);
        times.pageDown = std::max(times.pageDown, watch.seconds());
    }
    watch.start();
    press(Qt::Key_End, Qt::ControlModifier);
    times.toEnd = watch.seconds();
    const int rows = table->model()->rowCount();
    times.atEnd = table->verticalScrollBar()->value() == table->verticalScrollBar()->maximum() &&
                  table->currentIndex().row() == rows - 1;
    std::fprintf(stderr, "bench: scroll %d of %d, current row %d of %d\n", table->verticalScrollBar()->value(),
                 table->verticalScrollBar()->maximum(), table->currentIndex().row(), rows);
    return times;
}

// Query / Filter given `filter` and confirmed as the user would; the
// stopwatch starts at OK.
void runFilter(Cfrm_main &window, const Ccdr_filter &filter, Cstopwatch &watch)
{
    answerNextDialog<Cfrm_filter>([&filter, &watch](Cfrm_filter *d) {
        d->setFilter(filter);
        watch.start();
        d->accept();
    }, kDialogWaitMs);
    trigger(window, "action_QueryFilter");
}

// The Statistics window, timed until it is on screen with its tables and
// chart painted; the calls it counted, or -1 when it did not come.
long showStatistics(Cfrm_main &window, Cstopwatch &watch)
{
    watch.start();
    trigger(window, "action_QueryStatistics");
    Cfrm_statistics *statistics = window.findChild<Cfrm_statistics *>();
    if (!statistics)
        return -1;
    QElapsedTimer waited;
    waited.start();
    while (!(statistics->windowHandle() && statistics->windowHandle()->isExposed()) && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    statistics->repaint();
    // The bare number: the text is grouped, "1 000 000".
    return std::atol(statistics->table(CDR_STATS_TOTALS).rows.at(0).at(1).plain.c_str());
}

int runScenario(int argc, char **argv)
{
    QApplication app(argc, argv);
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
    const QStringList args = QCoreApplication::arguments().mid(2); // after "--scenario"
    if (args.isEmpty())
        return 2;
    const QString kind = args[0];

    // As the program readies its store: the directory it goes on in past
    // its budget, and the budget.
    const bool budgeted = kind == QLatin1String("open-budget") && args.size() >= 3;
    CdrSetUpViewerStore(budgeted ? static_cast<int64_t>(args[1].toLongLong()) << 20 : 0);

    Cfrm_main window;
    showWindow(window);
    Cstopwatch watch;

    if (budgeted) {
        // One dialog answer names them all, as a user selects them.
        Cfirst_rows first(tableOf(window), watch);
        openThroughDialog(window, args.mid(2), &watch);
        showTable(window);
        const double seconds = watch.seconds();
        const double firstRows = first.seconds(seconds);
        std::fprintf(stderr, "bench: %lld MB on disk of a budget of %lld MB, first rows %.3f s\n",
                     static_cast<long long>(CdrViewerStore().bytesOnDisk() >> 20),
                     static_cast<long long>(CdrViewerStore().memoryBudget() >> 20), firstRows);
        report(seconds, tableOf(window)->model()->rowCount());
        // The commands below are timed without waiting for the indexes.
        indexesIn();
        std::fprintf(stderr, "bench: indexes in %.3f s after OK, peak %ld MB, %lld MB on disk\n", watch.seconds(),
                     peakKiB() >> 10, static_cast<long long>(CdrViewerStore().bytesOnDisk() >> 20));
        settle();
        // Then what reads the store back: through an index, and whole.
        const QString number = storedValue("caller_number");
        Cstopwatch caller;
        answerInputDialog(number, &caller);
        trigger(window, "action_QueryCaller");
        showTable(window);
        std::fprintf(stderr, "bench: then Caller: %.3f s, %d rows\n", caller.seconds(),
                     tableOf(window)->model()->rowCount());
        settle();
        Cstopwatch all;
        all.start();
        trigger(window, "action_QueryAll");
        showTable(window);
        std::fprintf(stderr, "bench: then Query All: %.3f s, %d rows, peak %ld MB\n", all.seconds(),
                     tableOf(window)->model()->rowCount(), peakKiB() >> 10);
        settle();
        const Cscroll_times scrolled = scrollTable(window);
        std::fprintf(stderr, "bench: then a page down %.4f s, Ctrl+End %.4f s%s\n", scrolled.pageDown,
                     scrolled.toEnd, scrolled.atEnd ? "" : " (not at the end)");
        settle();
        // Statistics of what Query All shows, the whole store.
        Cstopwatch statistics;
        const long calls = showStatistics(window, statistics);
        std::fprintf(stderr, "bench: then Statistics: %.3f s, %ld calls, peak %ld MB\n", statistics.seconds(),
                     calls, peakKiB() >> 10);
        settle();
        Ccdr_filter filter;
        if (scenarioFilter(QStringLiteral("any-contains"), filter)) {
            Cstopwatch filtered;
            runFilter(window, filter, filtered);
            showTable(window);
            std::fprintf(stderr, "bench: then Filter any number contains %s: %.3f s, %d rows, peak %ld MB\n",
                         filter.number.c_str(), filtered.seconds(), tableOf(window)->model()->rowCount(),
                         peakKiB() >> 10);
        }
        return 0;
    }

    if (kind == QLatin1String("open") && args.size() >= 2) {
        QAbstractItemView *table = tableOf(window);
        Cfirst_rows first(table, watch);
        openThroughDialog(window, args.mid(1), &watch);
        showTable(window);
        const double seconds = watch.seconds();
        const double firstRows = first.seconds(seconds);
        const int rows = table->model()->rowCount();
        const long openPeak = peakKiB();
        // The peak of the whole load, its indexes built behind included.
        indexesIn();
        const double indexed = watch.seconds();
        report(seconds, rows);
        std::printf("BENCH2 seconds=%.6f peak_kib=%ld rows=%d note=\n", firstRows, peakKiB(), rows);
        std::fprintf(stderr, "bench: open %.3f s (peak %ld MB), first rows %.3f s, indexes in %.3f s (peak %ld MB), "
                     "resident now %ld MB\n", seconds, openPeak / 1024, firstRows, indexed, peakKiB() / 1024,
                     statusKiB("VmRSS:") / 1024);
        settle();
        return 0;
    }

    // Once Open and its indexes are done: a page down, then a jump to the
    // end, each until the table is painted anew.
    if (kind == QLatin1String("scroll") && args.size() >= 2) {
        openThroughDialog(window, args.mid(1), nullptr);
        showTable(window);
        indexesIn();
        settle();
        const Cscroll_times scrolled = scrollTable(window);
        const int rows = tableOf(window)->model()->rowCount();
        std::printf("BENCH seconds=%.6f peak_kib=%ld rows=%d note=%s\n", scrolled.pageDown, peakKiB(), rows,
                    scrolled.atEnd ? "" : "not-at-end");
        std::printf("BENCH2 seconds=%.6f peak_kib=%ld rows=%d note=\n", scrolled.toEnd, peakKiB(), rows);
        std::fflush(stdout);
        return 0;
    }

    // A command stopped half a second in, as the progress bar shows: the
    // time from Esc until the window shows what it has and takes commands
    // again.
    if (kind == QLatin1String("stop") && args.size() == 3) {
        const QString which = args[1];
        if (which != QLatin1String("open")) {
            openThroughDialog(window, args[2], nullptr);
            showTable(window);
            indexesIn();
            settle();
        }
        if (which == QLatin1String("endless")) {
            Cdb_query(cdr_db).query("drop table tbl_cdr");
            if (Cdb_query(cdr_db).query(kEndlessView) != ERR_OK)
                return 4;
        }
        double seconds = -1;
        {
            Cstop_press press(&window, 500);
            if (which == QLatin1String("open"))
                openThroughDialog(window, args[2], nullptr);
            else
                trigger(window, "action_QueryAll");
            showTable(window);
            seconds = press.secondsSincePress();
        }
        const QString status = window.findChild<QLabel *>(QStringLiteral("label_status"))->text();
        const bool stopped = status.startsWith(QLatin1String("Stopped after"));
        std::printf("BENCH seconds=%.6f peak_kib=%ld rows=%d note=%s\n", seconds, peakKiB(),
                    tableOf(window)->model()->rowCount(), stopped && seconds >= 0 ? "" : "not-stopped");
        std::fflush(stdout);
        return 0;
    }

    if (kind == QLatin1String("query") && args.size() == 3) {
        openThroughDialog(window, args[2], nullptr);
        showTable(window);
        indexesIn();
        settle();
        const QString which = args[1];
        if (which == QLatin1String("all") || which == QLatin1String("talk")) {
            watch.start();
            trigger(window, which == QLatin1String("all") ? "action_QueryAll" : "action_QueryTalk");
        } else if (which == QLatin1String("caller") || which == QLatin1String("called")) {
            const bool caller = which == QLatin1String("caller");
            const QString number = storedValue(caller ? "caller_number" : "called_number");
            if (number.isEmpty())
                return 4;
            answerInputDialog(number, &watch);
            trigger(window, caller ? "action_QueryCaller" : "action_QueryCalled");
        } else {
            return 2;
        }
        reportShown(window, watch);
        return 0;
    }

    if (kind == QLatin1String("filter") && args.size() == 3) {
        openThroughDialog(window, args[2], nullptr);
        showTable(window);
        indexesIn();
        settle();
        Ccdr_filter filter;
        if (!scenarioFilter(args[1], filter))
            return 4;
        std::fprintf(stderr, "bench: filter %s: %ld records\n", args[1].toLocal8Bit().constData(),
                     filteredCount(filter));
        runFilter(window, filter, watch);
        reportShown(window, watch);
        return 0;
    }

    if (kind == QLatin1String("filter-dialog") && args.size() == 2) {
        openThroughDialog(window, args[1], nullptr);
        showTable(window);
        indexesIn();
        settle();
        // From the command to the dialog on screen: it first reads which
        // lines and directions the store holds.
        double seconds = -1;
        answerNextDialog<Cfrm_filter>([&seconds, &watch](Cfrm_filter *d) {
            seconds = watch.seconds();
            d->reject();
        }, kDialogWaitMs);
        watch.start();
        trigger(window, "action_QueryFilter");
        report(seconds, tableOf(window)->model()->rowCount(), seconds < 0 ? "no-dialog" : "");
        return 0;
    }

    if (kind == QLatin1String("fit") && args.size() == 2) {
        openThroughDialog(window, args[1], nullptr);
        showTable(window);
        indexesIn();
        settle();
        // What every command now does besides filling the table: fit the
        // columns to the rows in view and say in the status bar how many
        // records of how many it shows.
        Ccdr_table_view *table = window.findChild<Ccdr_table_view *>(QStringLiteral("cdrView"));
        QLabel *status = window.findChild<QLabel *>(QStringLiteral("label_status"));
        if (!table || !status)
            return 4;
        watch.start();
        table->showTopFitted();
        const int rows = table->model()->rowCount();
        status->setText(QString::fromUtf8(
            CdrShownText(rows, storedCount(), window.currentView().description).c_str()));
        const double seconds = watch.seconds();
        report(seconds, rows);
        return 0;
    }

    if (kind == QLatin1String("save") && args.size() == 3) {
        openThroughDialog(window, args[1], nullptr);
        showTable(window);
        indexesIn();
        settle();
        const QString target = args[2];
        // A new file: replacing one would first ask the user.
        QFile::remove(target);
        answerFileDialog(target, true, &watch);
        trigger(window, "action_Save_as");
        const double seconds = watch.seconds();
        const long bytes = static_cast<long>(QFileInfo(target).size());
        report(seconds, storedCount(), bytes > 0 ? "" : "nothing-written");
        return 0;
    }

    if (kind == QLatin1String("console") && args.size() == 2) {
        openThroughDialog(window, args[1], nullptr);
        showTable(window);
        indexesIn();
        settle();
        trigger(window, "action_QuerySQL");
        Cfrm_sql_query *console = window.findChild<Cfrm_sql_query *>();
        MessageInput *input = console ? console->findChild<MessageInput *>() : nullptr;
        QTextEdit *transcript = nullptr;
        if (console) {
            for (QTextEdit *edit : console->findChildren<QTextEdit *>()) {
                if (!qobject_cast<MessageInput *>(edit))
                    transcript = edit;
            }
        }
        if (!input || !transcript)
            return 4;
        showWindow(*console);

        // Typed and sent as the user does: Ctrl+Enter runs querySQL().
        input->setPlainText(QStringLiteral("select * from tbl_cdr"));
        watch.start();
        QMetaObject::invokeMethod(console, "querySQL", Qt::DirectConnection);
        console->repaint();
        QCoreApplication::processEvents();
        const double seconds = watch.seconds();
        const long peak = peakKiB();
        const long lines = transcript->document()->blockCount();

        // Responsive afterwards: scrolling to the end and the next statement.
        Cstopwatch after;
        after.start();
        QScrollBar *scroll = transcript->verticalScrollBar();
        scroll->setValue(scroll->maximum());
        console->repaint();
        QCoreApplication::processEvents();
        input->setPlainText(QStringLiteral("select count(*) from tbl_cdr"));
        QMetaObject::invokeMethod(console, "querySQL", Qt::DirectConnection);
        scroll->setValue(scroll->maximum());
        console->repaint();
        QCoreApplication::processEvents();
        std::printf("BENCH seconds=%.6f peak_kib=%ld rows=%ld note=\n", seconds, peak, lines);
        std::printf("BENCH2 seconds=%.6f peak_kib=%ld rows=%ld note=\n", after.seconds(), peakKiB(), lines);
        std::fflush(stdout);
        return 0;
    }

    if (kind == QLatin1String("statistics") && args.size() == 2) {
        openThroughDialog(window, args[1], nullptr);
        showTable(window);
        indexesIn();
        settle();
        const long before = statusKiB("VmRSS:");
        const long calls = showStatistics(window, watch);
        if (calls < 0)
            return 4;
        const double seconds = watch.seconds();
        const long peak = peakKiB();
        std::printf("BENCH seconds=%.6f peak_kib=%ld rows=%ld note=\n", seconds, peak, calls);
        // The second figure: the memory the command added.
        std::printf("BENCH2 seconds=%.6f peak_kib=%ld rows=%ld note=\n", seconds, peak - before, calls);
        std::fflush(stdout);
        return 0;
    }

    // Once the statistics window shows the file: grouping it anew, or
    // comparing it with the records of another file (read and counted).
    const bool groups = kind == QLatin1String("statistics-groups") && args.size() == 2;
    const bool compare = kind == QLatin1String("statistics-compare") && args.size() == 3;
    if (groups || compare) {
        openThroughDialog(window, args[1], nullptr);
        showTable(window);
        indexesIn();
        trigger(window, "action_QueryStatistics");
        Cfrm_statistics *statistics = window.findChild<Cfrm_statistics *>();
        if (!statistics)
            return 4;
        settle();
        const long before = statusKiB("VmRSS:");
        watch.start();
        QString reason;
        if (groups)
            statistics->groupBy(Ccdr_group_by{Ccdr_group_by::CALLED_PREFIX, 4});
        else if (!statistics->compareWithFiles(QStringList{args[2]}, &reason))
            return 5;
        statistics->repaint();
        const double seconds = watch.seconds();
        const long peak = peakKiB();
        const long rows = static_cast<long>(statistics->table(groups ? CDR_STATS_GROUPS : CDR_STATS_COMPARE).rows.size());
        std::printf("BENCH seconds=%.6f peak_kib=%ld rows=%ld note=\n", seconds, peak, rows);
        std::printf("BENCH2 seconds=%.6f peak_kib=%ld rows=%ld note=\n", seconds, peak - before, rows);
        std::fflush(stdout);
        return 0;
    }

    std::fprintf(stderr, "bench: unknown scenario\n");
    return 2;
}

// ----------------------------------------------------------- parent side

struct Cresult {
    bool ok = false;
    double seconds = 0;
    long peakKiB = -1;
    long rows = -1;
    std::string note;
};

// Parses the child's "BENCH..." lines: the first into main, the second
// (when there is one) into second.
void parseResults(const std::string &out, Cresult &main, Cresult *second)
{
    size_t at = 0;
    while (at < out.size()) {
        size_t end = out.find('\n', at);
        if (end == std::string::npos)
            end = out.size();
        const std::string line = out.substr(at, end - at);
        at = end + 1;
        Cresult *r = nullptr;
        if (line.rfind("BENCH ", 0) == 0)
            r = &main;
        else if (line.rfind("BENCH2 ", 0) == 0)
            r = second;
        if (!r)
            continue;
        char note[128] = {};
        if (std::sscanf(line.c_str() + line.find(' ') + 1, "seconds=%lf peak_kib=%ld rows=%ld note=%127s",
                        &r->seconds, &r->peakKiB, &r->rows, note) >= 3) {
            r->ok = true;
            r->note = note;
        }
    }
}



std::string selfPath()
{
    char buf[4096];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return "bench_tallix";
    buf[n] = '\0';
    return buf;
}

bool generate(const std::string &format, long count, const std::string &out)
{
    if (access(out.c_str(), R_OK) == 0)
        return true;
    std::string text;
    double seconds = 0;
    long rss = 0;
    // The flat day: the figures of the README were measured on its files.
    const std::vector<std::string> argv = {CDRGEN,         "--format", format, "--count", std::to_string(count),
                                           "--seed",       "1",        "--versions", "0,1,2,3,4,5",
                                           "--random-versions", "--profile", "flat", "--out", out};
    return runChild(argv, "", "/dev/stderr", text, seconds, rss) == 0;
}

// The store's schema as the viewer creates it: the table first, then its
// indexes, exactly as written.
std::vector<std::string> viewerSchema()
{
    CdrDbOpen();
    std::vector<std::string> sql;
    Cdb_query q(cdr_db);
    if (q.prepare("select sql from sqlite_master where tbl_name = 'tbl_cdr' and sql is not null "
                  "order by type = 'index', rowid") != ERR_OK)
        return sql;
    while (q.step() == ERR_ROW)
        sql.emplace_back(q.getRow(0));
    return sql;
}

struct Cscenario {
    std::string label;
    std::vector<std::string> args; // after --scenario
    enum Target { NONE, RATIO, SECONDS, VERSUS } target = NONE;
    double limit = 0;
    size_t versus = 0; // VERSUS: at most the median of this scenario
    long peakLimitKiB = 0;
    std::string targetText;
    bool second = false;   // the child also reports a follow-up figure
    std::vector<Cresult> runs;
    std::vector<Cresult> seconds2;
};



std::string grouped(long n)
{
    return CdrGroupedCount(n);
}

// The CSV file without its sixth field (fee), which tbl_cdr has no column
// for: the shell then imports it without warning about every line. The
// fields before it hold no comma.
bool writeWithoutFee(const std::string &from, const std::string &to)
{
    if (access(to.c_str(), R_OK) == 0)
        return true;
    FILE *in = std::fopen(from.c_str(), "rb");
    FILE *out = std::fopen(to.c_str(), "wb");
    bool ok = in && out;
    std::vector<char> line(1 << 16);
    while (ok && std::fgets(line.data(), static_cast<int>(line.size()), in)) {
        char *start = line.data();
        char *field = start;
        for (int commas = 0; commas < 5 && field; ++commas) {
            field = std::strchr(field, ',');
            if (field)
                ++field;
        }
        char *next = field ? std::strchr(field, ',') : nullptr;
        if (next) {
            ok = std::fwrite(start, 1, static_cast<size_t>(field - start), out) == static_cast<size_t>(field - start) &&
                 std::fputs(next + 1, out) >= 0;
        } else {
            ok = std::fputs(start, out) >= 0;
        }
    }
    if (in)
        std::fclose(in);
    if (out && std::fclose(out) != 0)
        ok = false;
    if (!ok)
        unlink(to.c_str());
    return ok;
}

bool writeImportScript(const std::string &path, const std::vector<std::string> &schema, const std::string &csv)
{
    FILE *f = std::fopen(path.c_str(), "w");
    if (!f)
        return false;
    std::fputs(".mode csv\n", f);
    for (const std::string &sql : schema)
        std::fprintf(f, "%s;\n", sql.c_str());
    std::fprintf(f, ".import --skip 1 %s tbl_cdr\n", csv.c_str());
    std::fputs("select count(*) from tbl_cdr;\n", f);
    return std::fclose(f) == 0;
}

// The sqlite3 shell running the script on a new in-memory database.
Cresult runImport(const std::string &script, long expectedRows)
{
    std::string out;
    Cresult r;
    long rss = 0;
    const int rc = runChild({"sqlite3", "-batch", ":memory:"}, script, "/dev/null", out, r.seconds, rss);
    r.peakKiB = rss;
    r.rows = std::atol(out.c_str());
    r.ok = rc == 0 && r.rows == expectedRows;
    if (!r.ok)
        std::fprintf(stderr, "bench: sqlite3 import failed (exit %d, output \"%s\")\n", rc, out.c_str());
    return r;
}

int runBench(int argc, char **argv)
{
    int runs = 3;
    long records = 1000000;
    std::string workdir;
    for (int i = 1; i < argc; ++i) {
        if (!benchOption(argc, argv, i, runs, records, workdir)) {
            std::fprintf(stderr,
                         "usage: bench_tallix [--runs N] [--records N] [--workdir DIR]\n"
                         "       bench_tallix --scenario open|query|save|console|statistics ...\n");
            return 2;
        }
    }

    bool ownDir = false;
    if (!workdir.empty()) {
        // Kept between runs, so that the same files serve several builds.
        if (mkdir(workdir.c_str(), 0755) != 0 && errno != EEXIST) {
            std::perror(workdir.c_str());
            return 1;
        }
    } else {
        const char *tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/bench_tallix.XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        if (!mkdtemp(name.data())) {
            std::perror("mkdtemp");
            return 1;
        }
        workdir = name.data();
        ownDir = true;
    }
    const std::string logPath = workdir + "/children.log";
    const long big = records, mid = records / 10, small = records / 100;
    const std::string bin[3] = {workdir + "/day-" + std::to_string(big) + ".cdr",
                                workdir + "/day-" + std::to_string(mid) + ".cdr",
                                workdir + "/day-" + std::to_string(small) + ".cdr"};
    const std::string csv = workdir + "/day-" + std::to_string(big) + ".csv";
    const std::string saved = workdir + "/saved.csv";
    const std::string script = workdir + "/import.sql";
    const std::string csvNoFee = workdir + "/day-" + std::to_string(big) + "-nofee.csv";
    const std::string scriptNoFee = workdir + "/import-nofee.sql";

    std::printf("bench_tallix: %d runs each, TZ=%s, QT_QPA_PLATFORM=%s, work files in %s\n", runs,
                std::getenv("TZ"), std::getenv("QT_QPA_PLATFORM"), workdir.c_str());
    std::printf("load average at start: %s\n", loadAverage().c_str());
    std::fflush(stdout);

    if (!generate("bin", big, bin[0]) || !generate("bin", mid, bin[1]) || !generate("bin", small, bin[2]) ||
        !generate("csv", big, csv)) {
        std::fprintf(stderr, "bench: cdrgen failed\n");
        return 1;
    }
    // 2 GiB of zeros that take no disk space: a file that is all one
    // record's worth of nothing, read to its end.
    const std::string sparse = workdir + "/sparse-2gib.cdr";
    {
        const int fd = ::open(sparse.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
        const bool sized = fd >= 0 && ftruncate(fd, off_t(2) << 30) == 0;
        if (fd >= 0)
            ::close(fd);
        if (!sized) {
            std::fprintf(stderr, "bench: %s could not be made\n", sparse.c_str());
            return 1;
        }
    }
    if (!writeWithoutFee(csv, csvNoFee)) {
        std::fprintf(stderr, "bench: %s could not be written\n", csvNoFee.c_str());
        return 1;
    }

    {
        const std::vector<std::string> schema = viewerSchema();
        if (schema.size() < 2) {
            std::fprintf(stderr, "bench: the store's schema could not be read\n");
            return 1;
        }
        if (!writeImportScript(script, schema, csv) || !writeImportScript(scriptNoFee, schema, csvNoFee)) {
            std::fprintf(stderr, "bench: the import scripts could not be written\n");
            return 1;
        }
    }

    const std::string self = selfPath();
    const std::string bigText = grouped(big);
    std::vector<Cscenario> scenarios;
    auto add = [&](const std::string &label, std::vector<std::string> args, Cscenario::Target target, double limit,
                   const std::string &text) -> Cscenario & {
        Cscenario s;
        s.label = label;
        s.args = std::move(args);
        s.target = target;
        s.limit = limit;
        s.targetText = text;
        scenarios.push_back(s);
        return scenarios.back();
    };
    add("Open, " + bigText + " binary records", {"open", bin[0]}, Cscenario::RATIO, 0.5,
        "<= 0.5 x ref, <= 1.2 GB")
        .peakLimitKiB = 1200L * 1000 * 1000 / 1024;
    scenarios.back().second = true;
    add("Open, " + grouped(mid) + " binary records", {"open", bin[1]}, Cscenario::NONE, 0, "");
    add("Open, " + grouped(small) + " binary records", {"open", bin[2]}, Cscenario::SECONDS, 0.3, "<= 0.3 s");
    add("Open, " + bigText + " CSV records", {"open", csv}, Cscenario::RATIO, 0.6, "<= 0.6 x ref");
    add("Open, 2 GiB of zeros", {"open", sparse}, Cscenario::SECONDS, 20, "<= 20 s");
    add("Query All, " + bigText, {"query", "all", bin[0]}, Cscenario::RATIO, 0.3, "<= 0.3 x ref");
    add("Query Call in talk stage, " + bigText, {"query", "talk", bin[0]}, Cscenario::RATIO, 0.3, "<= 0.3 x ref");
    add("Query Caller ..., " + bigText, {"query", "caller", bin[0]}, Cscenario::SECONDS, 0.05, "<= 50 ms")
        .second = true;
    add("Query Called ..., " + bigText, {"query", "called", bin[0]}, Cscenario::SECONDS, 0.05, "<= 50 ms")
        .second = true;
    size_t talk = 0;
    while (talk < scenarios.size() && scenarios[talk].args[1] != "talk")
        ++talk;
    for (const char *kind : {"caller-exact", "caller-begins", "called-exact", "called-begins"}) {
        add(std::string("Filter ") + kind + " (<= 1 000 found), " + bigText, {"filter", kind, bin[0]},
            Cscenario::SECONDS, 0.05, "<= 50 ms")
            .second = true;
    }
    add("Filter any number contains, " + bigText, {"filter", "any-contains", bin[0]}, Cscenario::SECONDS, 1.0,
        "<= 1.0 s")
        .second = true;
    add("Filter one hour of setup time, " + bigText, {"filter", "hour", bin[0]}, Cscenario::SECONDS, 0.5,
        "<= 0.5 s")
        .second = true;
    Cscenario &unanswered = add("Filter not answered, " + bigText, {"filter", "unanswered", bin[0]},
                                Cscenario::VERSUS, 0, "<= Call in talk stage");
    unanswered.versus = talk;
    unanswered.second = true;
    add("Filter dialog opens, " + bigText, {"filter-dialog", bin[0]}, Cscenario::NONE, 0, "");
    add("Fit columns + status bar, " + bigText, {"fit", bin[0]}, Cscenario::SECONDS, 0.01, "<= 10 ms");
    add("Save as, " + bigText, {"save", bin[0], saved}, Cscenario::RATIO, 0.2, "<= 0.2 x ref");
    add("Console select *, " + grouped(mid), {"console", bin[1]}, Cscenario::SECONDS, 3.0, "<= 3 s").second = true;
    add("Statistics window, " + bigText, {"statistics", bin[0]}, Cscenario::SECONDS, 1.0, "<= 1.0 s").second = true;
    add("Statistics by called prefix of 4, " + bigText, {"statistics-groups", bin[0]}, Cscenario::SECONDS, 1.0,
        "<= 1.0 s")
        .second = true;
    add("Statistics compared with a second day, " + bigText + " each", {"statistics-compare", bin[0], bin[0]},
        Cscenario::SECONDS, 2.0, "<= 2.0 s")
        .second = true;

    add("Scroll: page down, " + bigText, {"scroll", bin[0]}, Cscenario::SECONDS, 0.05, "<= 50 ms").second = true;
    add("Stop during Open, " + bigText, {"stop", "open", bin[0]}, Cscenario::SECONDS, 0.2, "<= 0.2 s");
    add("Stop during Query All, " + bigText, {"stop", "all", bin[0]}, Cscenario::SECONDS, 0.2, "<= 0.2 s");
    add("Stop Query All on an endless view", {"stop", "endless", bin[2]}, Cscenario::SECONDS, 0.2, "<= 0.2 s");

    std::vector<Cresult> reference, referenceNoFee;
    bool failed = false;
    // Run by run, every scenario once: a passing load on the machine then
    // touches all figures alike instead of one.
    for (int run = 0; run < runs; ++run) {
        reference.push_back(runImport(script, big));
        referenceNoFee.push_back(runImport(scriptNoFee, big));
        failed = failed || !reference.back().ok || !referenceNoFee.back().ok;
        std::printf("run %d: reference %.3f s (without fee %.3f s)\n", run + 1, reference.back().seconds,
                    referenceNoFee.back().seconds);
        for (Cscenario &s : scenarios) {
            std::vector<std::string> argv = {self, "--scenario"};
            argv.insert(argv.end(), s.args.begin(), s.args.end());
            std::string out;
            double wall = 0;
            long rss = 0;
            const int rc = runChild(argv, "", logPath, out, wall, rss);
            Cresult r, r2;
            parseResults(out, r, s.second ? &r2 : nullptr);
            if (rc != 0 || !r.ok || !r.note.empty()) {
                std::fprintf(stderr, "bench: %s failed (exit %d, %s); see %s\n", s.label.c_str(), rc,
                             r.note.c_str(), logPath.c_str());
                r.ok = false;
                failed = true;
            }
            if (r.peakKiB < 0)
                r.peakKiB = rss;
            s.runs.push_back(r);
            if (s.second)
                s.seconds2.push_back(r2);
            std::printf("run %d: %s %.3f s\n", run + 1, s.label.c_str(), r.seconds);
            std::fflush(stdout);
        }
        unlink(saved.c_str());
    }

    auto medianOf = [](const std::vector<Cresult> &rs, bool peak) {
        std::vector<double> v;
        for (const Cresult &r : rs) {
            if (r.ok || peak)
                v.push_back(peak ? static_cast<double>(r.peakKiB) : r.seconds);
        }
        return median(v);
    };
    const double ref = medianOf(reference, false);

    std::printf("\nload average at end: %s\n\n", loadAverage().c_str());
    std::printf("%-46s %10s %9s %9s %8s  %-24s %s\n", "Work", "median s", "peak MB", "rows", "x ref", "target",
                "result");
    std::printf("%-46s %10.3f %9.0f %9s %8.2f  %-24s %s\n",
                ("sqlite3 shell .import, " + bigText + " (reference)").c_str(), ref,
                medianOf(reference, true) / 1024.0, grouped(big).c_str(), 1.0, "", "");
    const double noFee = medianOf(referenceNoFee, false);
    std::printf("%-46s %10.3f %9.0f %9s %8.2f  %-24s %s\n", "  the same CSV without its fee column", noFee,
                medianOf(referenceNoFee, true) / 1024.0, grouped(big).c_str(), noFee / ref, "(for comparison)", "");
    double open[2] = {NAN, NAN};
    for (size_t i = 0; i < scenarios.size(); ++i) {
        const Cscenario &s = scenarios[i];
        const double secs = medianOf(s.runs, false);
        const double peak = medianOf(s.runs, true);
        if (i < 2)
            open[i] = secs;
        bool pass = true;
        if (s.target == Cscenario::RATIO)
            pass = secs <= s.limit * ref;
        else if (s.target == Cscenario::SECONDS)
            pass = secs <= s.limit;
        else if (s.target == Cscenario::VERSUS)
            pass = secs <= medianOf(scenarios[s.versus].runs, false);
        if (s.peakLimitKiB)
            pass = pass && peak <= static_cast<double>(s.peakLimitKiB);
        const long rows = s.runs.empty() ? -1 : s.runs.back().rows;
        std::printf("%-46s %10.3f %9.0f %9s %8.2f  %-24s %s\n", s.label.c_str(), secs, peak / 1024.0,
                    grouped(rows).c_str(), secs / ref, s.targetText.c_str(),
                    s.target == Cscenario::NONE ? "" : std::isnan(secs) ? "MISS (failed)" : pass ? "PASS" : "MISS");
        if (s.second && s.args[0] == "console") {
            const double after = medianOf(s.seconds2, false);
            std::printf("%-46s %10.3f %9.0f %9s %8.2f  %-24s %s\n", "  then scroll to end + next statement", after,
                        medianOf(s.seconds2, true) / 1024.0, "", after / ref, "responsive (<= 0.1 s)",
                        after <= 0.1 ? "PASS" : "MISS");
        } else if (s.second && s.args[0] == "open") {
            const double first = medianOf(s.seconds2, false);
            std::printf("%-46s %10.3f %9.0f %9s %8s  %-24s %s\n", "  first rows painted; peak with its indexes",
                        first, medianOf(s.seconds2, true) / 1024.0, "", "", "<= 1.0 s", first <= 1.0 ? "PASS" : "MISS");
        } else if (s.second && s.args[0] == "scroll") {
            const double toEnd = medianOf(s.seconds2, false);
            std::printf("%-46s %10.3f %9.0f %9s %8s  %-24s %s\n", "  jump to the end (Ctrl+End)", toEnd,
                        medianOf(s.seconds2, true) / 1024.0, "", "", "<= 50 ms", toEnd <= 0.05 ? "PASS" : "MISS");
        } else if (s.second && s.args[0] == "statistics") {
            const double addedMB = medianOf(s.seconds2, true) / 1024.0;
            std::printf("%-46s %10s %9.0f %9s %8s  %-24s %s\n", "  memory it added", "", addedMB, "", "",
                        "<= 100 MB", addedMB <= 100 ? "PASS" : "MISS");
        } else if (s.second) {
            const double after = medianOf(s.seconds2, false);
            std::printf("%-46s %10.3f %9.0f %9s %8.2f  %-24s %s\n", "  the same until idle again", after,
                        medianOf(s.seconds2, true) / 1024.0, "", after / ref, "", "");
        }
    }
    const double growth = open[0] / open[1];
    std::printf("%-46s %10s %9s %9s %8s  %-24s %s\n", "Open growth, 10x the records", "", "", "",
                (std::to_string(growth).substr(0, 5) + "x").c_str(), "<= 12 x", growth <= 12 ? "PASS" : "MISS");
    std::printf("\nmedians of %d runs; peak MB: the most resident memory while the command ran\n", runs);

    if (ownDir) {
        for (const std::string &f :
             {bin[0], bin[1], bin[2], csv, csvNoFee, script, scriptNoFee, logPath, saved, sparse})
            unlink(f.c_str());
        rmdir(workdir.c_str());
    }
    return failed ? 1 : 0;
}

} // namespace

int main(int argc, char **argv)
{
    // The same zone for generator and viewer, and one with summer time, as
    // the users have; the generated day is the day the clocks change.
    setenv("TZ", "Europe/Berlin", 0);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    if (argc > 1 && std::strcmp(argv[1], "--scenario") == 0) {
        const int rc = runScenario(argc, argv);
        // The windows, the table and the store go with the process; tearing
        // them down one by one is not what is timed.
        std::fflush(stdout);
        std::_Exit(rc);
    }
    return runBench(argc, argv);
}

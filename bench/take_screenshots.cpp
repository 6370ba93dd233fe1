// Takes the README's pictures of the viewer: the real windows on generated
// days, grabbed as they are drawn.
//
//   take_screenshots OUTDIR DAY.cdr OTHER-DAY.cdr
//
// Run it under a display of its own (Xvfb) or QT_QPA_PLATFORM=offscreen;
// every picture is the window's own content, without a frame.

#include <QApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QTabWidget>
#include <QTextCodec>
#include <QTimer>
#include <QTableView>

#include <cstdio>

#include "tallix/core/cdr_filter.h"
#include "tallix/core/cdr_view.h"
#include "tallix/gui/frm_main.h"
#include "tallix/gui/frm_open_server.h"
#include "tallix/gui/frm_sql_query.h"
#include "tallix/gui/frm_statistics.h"
#include "tallix/gui/message_input.h"

namespace {

// Set once in main() from the first argument, before the first save(); every picture's path is
// built from it, and the directory is not created here.
QString g_outdir;

// Lets the window lay itself out and paint, then saves what it shows.
bool save(QWidget *widget, const char *name)
{
    // Showing, resizing or switching a tab only queues much of the layout and painting. Five turns
    // of a 60 ms event loop, some 300 ms in all, let that work and whatever it queues in turn
    // finish before the grab.
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
        QEventLoop wait;
        QTimer::singleShot(60, &wait, &QEventLoop::quit);
        wait.exec();
    }
    const QString path = g_outdir + QLatin1Char('/') + QLatin1String(name);
    // The image format follows from the suffix of name, so ".png" gives a PNG.
    if (!widget->grab().save(path)) {
        std::fprintf(stderr, "take_screenshots: %s was not written\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

// Adds the rows first to last, both included and counted from 0, to the selection: 2 and 4 select
// three rows. Rows already selected stay so, and the Rows flag widens the cell in column 0 to its
// whole row.
void selectRows(Cfrm_main &window, int first, int last)
{
    QTableView *table = window.findChild<QTableView *>(QStringLiteral("cdrView"));
    QItemSelectionModel *selection = table->selectionModel();
    for (int row = first; row <= last; ++row)
        selection->select(table->model()->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

void showTab(QWidget *window, int index)
{
    window->findChild<QTabWidget *>(QStringLiteral("tabs"))->setCurrentIndex(index);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
    const QStringList args = QCoreApplication::arguments();
    // The program's own name counts too, so three operands make four.
    if (args.size() != 4) {
        std::fprintf(stderr, "usage: take_screenshots OUTDIR DAY.cdr OTHER-DAY.cdr\n");
        return 2;
    }
    g_outdir = args[1];
    bool ok = true;

    Cfrm_main window;
    window.resize(1100, 680);
    window.show();
    window.openCdrFiles(QStringList{args[2]});
    selectRows(window, 0, 0);
    // save() stands before && so that it runs even when an earlier picture failed; one failure
    // stays in ok and the remaining pictures are still taken.
    ok = save(&window, "tallix_window.png") && ok;

    // The numbers of one area code, over the busy morning hour.
    Ccdr_filter filter;
    filter.where = Ccdr_filter::ANY_NUMBER;
    filter.how = Ccdr_filter::BEGINS_WITH;
    filter.number = "030";
    filter.setupFrom = "2026-03-02 10:00:00";
    filter.setupTo = "2026-03-02 10:59:59";
    window.runFilter(filter);
    selectRows(window, 2, 4);
    ok = save(&window, "tallix_filter.png") && ok;
    window.actQueryAll();

    Cfrm_sql_query *console = window.findChild<Cfrm_sql_query *>();
    console->resize(960, 680);
    console->show();
    console->findChild<MessageInput *>()->setPlainText(
        QStringLiteral("select external_line, count(*) as calls, round(avg(duration)) as mean_duration\n"
                       "from tbl_cdr group by 1 order by 2 desc"));
    QEventLoop finished;
    // Connected before the statement is started, so that its end cannot be missed; without that
    // signal finished.exec() would never return.
    QObject::connect(console, &Cfrm_sql_query::sigStatementRunning, &finished, [&finished](bool running) {
        if (!running)
            finished.quit();
    });
    // The zero timer fires only once finished.exec() is running. Called directly, a query that
    // ended at once would call quit() before the loop had begun, and the loop would then wait
    // forever.
    QTimer::singleShot(0, console, SLOT(querySQL()));
    finished.exec();
    ok = save(console, "tallix_console.png") && ok;
    console->hide();

    window.actQueryStatistics();
    Cfrm_statistics *statistics = window.findChild<Cfrm_statistics *>();
    statistics->resize(1150, 760);
    ok = save(statistics, "tallix_statistics.png") && ok;
    statistics->groupBy(Ccdr_group_by{Ccdr_group_by::CALLED_PREFIX, 4});
    showTab(statistics, 5);
    ok = save(statistics, "tallix_statistics_groups.png") && ok;
    QString reason;
    // Unlike a failed save(), this ends the run at once: the pictures already written stay, and
    // the later ones are not taken.
    if (!statistics->compareWithFiles(QStringList{args[3]}, &reason)) {
        std::fprintf(stderr, "take_screenshots: no comparison: %s\n", qPrintable(reason));
        return 1;
    }
    showTab(statistics, 6);
    ok = save(statistics, "tallix_statistics_compare.png") && ok;
    // What a 1024 x 700 screen leaves for a window.
    statistics->resize(1008, 640);
    // The comparison's tab is still current, so the first one is chosen again.
    showTab(statistics, 0);
    ok = save(statistics, "tallix_statistics_1024x700.png") && ok;
    statistics->hide();

    Cfrm_open_server openServer(&window, nullptr);
    openServer.setUrl(QStringLiteral("http://ops@ch1.example.org:8123/tallix"));
    Ccdr_filter period;
    period.setupFrom = "2026-03-01";
    period.setupTo = "2026-03-31";
    period.number = "0911";
    period.how = Ccdr_filter::BEGINS_WITH;
    period.where = Ccdr_filter::CALLED;
    openServer.setFilter(period);
    // show() returns at once, where exec() would block; the event loops in save() then draw the
    // dialog.
    openServer.show();
    ok = save(&openServer, "tallix_open_server.png") && ok;
    return ok ? 0 : 1;
}

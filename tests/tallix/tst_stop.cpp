// Stop ends a main-window command, also one the store would never end; and
// windows on stores of their own keep to them.
#include <QAbstractButton>
#include <QAction>
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QTableView>
#include <QtTest>

#include <functional>

#include "stowix2/db_query.h"
#include "tallix/core/cdr_store.h"
#include "tallix/gui/frm_main.h"
#include "tallix/gui/frm_statistics.h"
#include "tallix/gui/work_progress.h"

namespace {

// Thirteen columns of tbl_cdr from a counter that never ends.
const char kEndless[] = "with recursive c(x) as (select 1 union all select x + 1 from c) "
                        "select 0 as direction, 'n' || x as caller_number, '' as dialed_number, "
                        "'' as called_number, 0 as duration, '' as setup_time, '' as alert_time, "
                        "'' as connect_time, '' as release_time, '' as external_line, 0 as service, "
                        "'' as address, '' as FCI from c";

// reset() runs first, then only the caller is set; qstrncpy cuts a longer text to fit and still
// ends it with a null.
Ccdr_record call(const char *caller)
{
    Ccdr_record r;
    r.reset();
    qstrncpy(r.caller_number, caller, sizeof r.caller_number);
    return r;
}

// Once the Stop button shows, stops the command as the user would (press)
// and times from there on.
class Cstop_when_shown {
public:
    Cstop_when_shown(QAbstractButton *stop, std::function<void()> press)
    {
        // The command under test blocks its caller, so the press has to come from a timer that
        // fires while the command handles events.
        m_poll.setInterval(20);
        QObject::connect(&m_poll, &QTimer::timeout, [this, stop, press] {
            // The valid clock doubles as the mark that the press was made, so the button is
            // pressed once however often the poll fires.
            if (!stop->isVisible() || m_sinceStop.isValid())
                return;
            // Started before the press, so the time the press itself takes is counted.
            m_sinceStop.start();
            press();
        });
        m_poll.start();
    }
    // Call it once the command has returned, so that a button shown later is not pressed. The
    // clock is not stopped: elapsed() counts up to the moment it is read.
    void end() { m_poll.stop(); }
    bool pressed() const { return m_sinceStop.isValid(); }
    qint64 elapsed() const { return m_sinceStop.elapsed(); }

private:
    QTimer m_poll;
    QElapsedTimer m_sinceStop;
};

} // namespace

class tst_stop : public QObject {
    Q_OBJECT

private slots:
    void stopEndsQueryAllOnAnEndlessView_data();
    void stopEndsQueryAllOnAnEndlessView();
    void stopEndsRegroupingInTheStatisticsWindow();
    void windowsOnTheirOwnStores();
    void statusComesBackAfterTheTask();
};

void tst_stop::stopEndsQueryAllOnAnEndlessView_data()
{
    QTest::addColumn<QString>("where");
    QTest::addColumn<bool>("byButton");
    QTest::newRow("rows without end, Esc") << QString() << false;
    QTest::newRow("rows without end, Stop") << QString() << true;
    // The counter starts at 1 and grows, so x < 0 holds for no row and the query gives none, yet
    // goes on. A stop checked only between rows would not be reached.
    QTest::newRow("no row and no end, Esc") << QStringLiteral(" where x < 0") << false;
}

void tst_stop::stopEndsQueryAllOnAnEndlessView()
{
    QFETCH(QString, where);
    QFETCH(bool, byButton);
    Cfrm_main window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    Cdb_query(cdr_db).query("drop table tbl_cdr");
    QCOMPARE(Cdb_query(cdr_db).query(("create view tbl_cdr as " + QByteArray(kEndless) + where.toUtf8()).constData()),
             ERR_OK);

    // Once the progress shows, the user stops the command.
    QToolButton *stop = window.findChild<QToolButton *>(QStringLiteral("button_Stop"));
    QVERIFY(stop);
    Cstop_when_shown stopper(stop, [&] {
        if (byButton)
            QTest::mouseClick(stop, Qt::LeftButton);
        else
            QTest::keyClick(window.findChild<QTableView *>(QStringLiteral("cdrView")), Qt::Key_Escape);
    });
    window.findChild<QAction *>(QStringLiteral("action_QueryAll"))->trigger();
    stopper.end();

    QVERIFY2(stopper.pressed(), "the Stop button showed");
    QVERIFY2(stopper.elapsed() < 1000, qPrintable(QString::number(stopper.elapsed())));
    QVERIFY(!stop->isVisible());
    const QString status = window.findChild<QLabel *>(QStringLiteral("label_status"))->text();
    QVERIFY2(status.startsWith(QStringLiteral("Stopped after ")), qPrintable(status));
    // The rows shown so far stay shown, and the window takes commands again.
    const int shown = window.findChild<QTableView *>(QStringLiteral("cdrView"))->model()->rowCount();
    QVERIFY2(status.contains(QString::number(shown % 1000)), qPrintable(status));
    QVERIFY(window.findChild<QAction *>(QStringLiteral("action_QueryAll"))->isEnabled());
}

void tst_stop::stopEndsRegroupingInTheStatisticsWindow()
{
    Ccdr_store store;
    for (const char *caller : {"0301", "0302"}) {
        const Ccdr_record r = call(caller);
        QCOMPARE(store.insert(&r), 0);
    }
    Cfrm_main window(store);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.actQueryAll();
    window.findChild<QAction *>(QStringLiteral("action_QueryStatistics"))->trigger();
    Cfrm_statistics *statistics = window.findChild<Cfrm_statistics *>();
    QVERIFY(statistics);
    QCOMPARE(statistics->table(CDR_STATS_TOTALS).rows.at(0).at(1).text, std::string("2"));

    // The store's table becomes one whose rows never end: grouping anew
    // runs until the window's own Stop ends it.
    Cdb_query(store.database()).query("drop table tbl_cdr");
    QCOMPARE(Cdb_query(store.database()).query((QByteArray("create view tbl_cdr as ") + kEndless + " where x < 0").constData()),
             ERR_OK);
    QPushButton *stop = statistics->findChild<QPushButton *>(QStringLiteral("button_Stop"));
    QVERIFY(stop);
    QVERIFY(!stop->isVisible());
    Cstop_when_shown stopper(stop, [stop] { QTest::mouseClick(stop, Qt::LeftButton); });
    statistics->groupBy(Ccdr_group_by{Ccdr_group_by::LINE, 0});
    stopper.end();

    QVERIFY2(stopper.pressed(), "the Stop button showed");
    QVERIFY2(stopper.elapsed() < 1000, qPrintable(QString::number(stopper.elapsed())));
    QVERIFY(!stop->isVisible());
    const QString summary = statistics->findChild<QLabel *>(QStringLiteral("summaryLabel"))->text();
    QVERIFY2(summary.startsWith(QStringLiteral("Stopped before")), qPrintable(summary));
}

void tst_stop::windowsOnTheirOwnStores()
{
    Ccdr_store a, b;
    Cfrm_main first(a), second(b);
    for (const char *caller : {"0301", "0302", "0303"}) {
        const Ccdr_record r = call(caller);
        QCOMPARE(a.insert(&r), 0);
    }
    const Ccdr_record r = call("0401");
    QCOMPARE(b.insert(&r), 0);
    // A third window on the viewer's own store empties neither.
    Cfrm_main third;
    for (Cfrm_main *window : {&first, &second, &third})
        window->actQueryAll();
    QCOMPARE(first.findChild<QTableView *>(QStringLiteral("cdrView"))->model()->rowCount(), 3);
    QCOMPARE(second.findChild<QTableView *>(QStringLiteral("cdrView"))->model()->rowCount(), 1);
    QCOMPARE(third.findChild<QTableView *>(QStringLiteral("cdrView"))->model()->rowCount(), 0);
    QCOMPARE(second.findChild<QTableView *>(QStringLiteral("cdrView"))->model()->index(0, 1).data().toString(),
             QStringLiteral("0401"));
}

// The status bar shows a long command's task while it works; after, what
// it said before (the statistics say nothing there), unless the command
// has told its outcome there.
void tst_stop::statusComesBackAfterTheTask()
{
    Ccdr_store store;
    QLabel status;
    QProgressBar bar;
    QToolButton stop;
    int switched = 0;
    Cwork_progress progress(&status, &bar, &stop, &store, [&switched](bool) { ++switched; }, nullptr);
    status.setText(QStringLiteral("1 000 calls"));
    {
        Cwork_progress::Command work(&progress);
        progress.showTask(QStringLiteral("Counting calls"));
        QCOMPARE(status.text(), QStringLiteral("Counting calls"));
        progress.reach(2048, 0);
        QVERIFY(status.text().startsWith(QStringLiteral("Counting calls")));
    }
    QCOMPARE(status.text(), QStringLiteral("1 000 calls"));
    QCOMPARE(switched, 2); // the store's commands off while the bar showed, and on again

    {
        Cwork_progress::Command work(&progress);
        progress.showTask(QStringLiteral("Reading day.cdr"));
        status.setText(QStringLiteral("3 calls read from day.cdr"));
    }
    QCOMPARE(status.text(), QStringLiteral("3 calls read from day.cdr"));

    // Work that never showed its bar leaves the status alone.
    {
        Cwork_progress::Command work(&progress);
        progress.setTask(QStringLiteral("Counting calls"));
    }
    QCOMPARE(status.text(), QStringLiteral("3 calls read from day.cdr"));
}

QTEST_MAIN(tst_stop)
#include "tst_stop.moc"

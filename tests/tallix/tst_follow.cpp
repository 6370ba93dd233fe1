/*
 * Drives the main window through following a growing record file and checks the table, the status
 * line and the stored row count. One window serves the whole run: initTestCase() shows it, init()
 * resets the fixture and writes day.cdr with records c0 to c2, and cleanup() stops following and
 * removes the file. The tests add bytes with record(), records() and append(), then wait in QTRY
 * macros, which keep the event loop turning while the window reads. A record's number fixes both
 * its caller and its setup time, so expected counts, top callers and clock times follow from the
 * numbers used.
 */
#include <QAction>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QtTest>

#include <atomic>
#include <cstdio>
#include <thread>

#include "cdr_bytes.h"
#include "cdr_test_util.h"
#include "tallix/core/cdr_record.h"
#include "tallix/core/cdr_stats.h"
#include "tallix/gui/cdr_model.h"
#include "tallix/gui/file_follower.h"
#include "tallix/gui/frm_main.h"
#include "tallix/gui/frm_statistics.h"

// File / Follow: a file read on while a writer appends to it, under the
// view of all records and under another, with the statistics refilled,
// and what ends following.
class tst_follow : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    // QtTest calls init() and cleanup() around each test and each data row, so whatEndsFollowing()
    // gets a fresh day.cdr four times.
    void init();
    void cleanup();

    void followsWhileAnotherThreadAppends();
    void anotherViewCountsTheNewCalls();
    void truncatedAndReplacedFilesGoOn();
    void whatEndsFollowing_data();
    void whatEndsFollowing();

private:
    QString status() const { return f.window->findChild<QLabel *>("label_status")->text(); }
    int rows() const { return f.window->findChild<QTableView *>("cdrView")->model()->rowCount(); }
    QString topCaller() const;
    QAction *action(const char *name) const { return f.window->findChild<QAction *>(name); }
    qint64 statisticsCalls();

    Cwindow_fixture f;
    QString m_path;
};

namespace {

// 2026-03-29 12:00:00 UTC, 14:00:00 in Berlin, the tests' zone.
const uint32_t kNoon = 1774785600;

// Record n: caller "c<n>", set up n seconds after noon.
QByteArray record(int n)
{
    QByteArray b = binRecord(5, CDRF_SETUP_TIME | CDRF_CALLER_NUMBER | CDRF_CALLED_NUMBER,
                             QByteArray("c") + QByteArray::number(n), "9");
    // The setup time is patched into the finished record in place. Record 2 gets kNoon + 2, which
    // the window shows as 14:00:02, and record 402 gets 402 seconds, or 6:42, and shows as
    // 14:06:42.
    putU32(b, BinField::Setup, kNoon + static_cast<uint32_t>(n));
    return b;
}

QByteArray records(int first, int count)
{
    QByteArray bytes;
    for (int n = first; n < first + count; ++n)
        bytes += record(n);
    return bytes;
}

// Opens and closes the file on each call, so what was written has left the stdio buffer by the
// time it returns. Binary mode keeps the bytes untranslated, and append mode creates the file if
// it is gone.
bool append(const QString &path, const QByteArray &bytes)
{
    FILE *file = std::fopen(path.toLocal8Bit().constData(), "ab");
    if (!file)
        return false;
    const bool written = std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), file) ==
                         static_cast<size_t>(bytes.size());
    // fclose() comes first in the condition so that the file is closed after a short write too.
    // Its result counts because buffered bytes may fail to reach the file only at that point.
    return std::fclose(file) == 0 && written;
}

} // namespace

void tst_follow::initTestCase()
{
    QVERIFY(f.setUp());
    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window));
}

void tst_follow::init()
{
    f.reset();
    m_path = f.write("day.cdr", records(0, 3));
    QVERIFY(!m_path.isEmpty());
}

void tst_follow::cleanup()
{
    // Triggering a disabled action does nothing, so this also suits tests in which following has
    // already ended.
    action("action_StopFollowing")->trigger();
    QVERIFY(!f.window->follower());
    QFile::remove(m_path);
}

// Finds the caller column by its header instead of a fixed position; "aller" matches with either
// case of the first letter. Gives an empty string if no header matches or the table has no rows.
QString tst_follow::topCaller() const
{
    const QAbstractItemModel *model = f.window->findChild<QTableView *>("cdrView")->model();
    for (int column = 0; column < model->columnCount(); ++column) {
        if (model->headerData(column, Qt::Horizontal).toString().contains("aller"))
            return model->index(0, column).data().toString();
    }
    return QString();
}

// Triggers the statistics action on each call, so the figure read is a refilled one. Gives -1 if
// there is no statistics window or no "Calls" row, which cannot be mistaken for a count of 0.
qint64 tst_follow::statisticsCalls()
{
    action("action_QueryStatistics")->trigger();
    Cfrm_statistics *stats = f.window->findChild<Cfrm_statistics *>();
    if (!stats)
        return -1;
    for (const std::vector<Ccdr_stats_cell> &row : stats->table(CDR_STATS_TOTALS).rows) {
        // The figure is text meant for reading, so blanks between digit groups are taken out
        // before it is converted: "1 234" becomes 1234.
        if (row.size() >= 2 && row[0].text == "Calls")
            return QString::fromStdString(row[1].text).remove(' ').toLongLong();
    }
    return -1;
}

// A writer on another thread appends 400 records, some in two writes
// with a pause between, as a writer cut off by the scheduler would: every
// record shows once, in file order, newest on top, and is stored once.
void tst_follow::followsWhileAnotherThreadAppends()
{
    QVERIFY(action("action_Follow")->isEnabled());
    QVERIFY(f.window->findChild<QMenu *>("menu_File")->actions().contains(action("action_Follow")));
    QVERIFY(!f.window->follower());
    f.window->followCdrFile(m_path);
    QVERIFY(f.window->follower());
    QVERIFY(f.window->follower());
    QCOMPARE(rows(), 3);
    QCOMPARE(status(), QString("Following day.cdr: 3 calls, the newest set up at 14:00:02"));

    // Shared with the writer thread, hence atomic. Once an append fails the flag stays false, and
    // the && keeps later records from being written after the gap.
    std::atomic<bool> written{true};
    std::thread writer([this, &written] {
        for (int n = 3; n < 403; ++n) {
            const QByteArray bytes = record(n);
            // Splits the record for numbers divisible by 7, at a place that varies with n. A cut
            // of 0 means one write, since mid(0) below is then the whole record.
            const int cut = n % 7 == 0 ? (n * 37) % bytes.size() : 0;
            if (cut > 0) {
                written = written && append(m_path, bytes.left(cut));
                std::this_thread::sleep_for(std::chrono::milliseconds(30));
            }
            written = written && append(m_path, bytes.mid(cut));
            if (n % 20 == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    // The window goes on with its events meanwhile.
    QTRY_COMPARE_WITH_TIMEOUT(rows(), 403, 10000);
    // The join comes before the flag is read, so that the last append has reported its result.
    writer.join();
    QVERIFY(written);
    QCOMPARE(topCaller(), QString("c402"));
    QCOMPARE(storedRowCount(), 403);
    QVERIFY2(status().startsWith("Following day.cdr: 403 calls, the newest set up at 14:06:42, the last came at "),
             qPrintable(status()));

    // The statistics count the records read so far, again when asked again.
    QCOMPARE(statisticsCalls(), 403);
    // Five more records, c403 to c407, bring 403 to 408. The window has to take them in while the
    // statistics are open, and the count must change when asked for again.
    QVERIFY(append(m_path, records(403, 5)));
    QTRY_COMPARE(rows(), 408);
    QCOMPARE(statisticsCalls(), 408);
    QCOMPARE(storedRowCount(), 408);
    f.window->findChild<Cfrm_statistics *>()->close();
}

// While a filter is shown, new records are stored and counted in the status but do not enter the
// table; going back to all records brings them in.
void tst_follow::anotherViewCountsTheNewCalls()
{
    f.window->followCdrFile(m_path);
    f.window->runFilter([] {
        Ccdr_filter filter;
        filter.number = "c1";
        return filter;
    }());
    const int shown = rows();
    QCOMPARE(shown, 1);
    QVERIFY(append(m_path, records(3, 4)));
    // Waits on the status because the row count is meant to stay the same. Records c3 to c6 are
    // the four new calls, and none of them has caller c1.
    QTRY_VERIFY2(status().endsWith("; 4 new calls not in view"), qPrintable(status()));
    QCOMPARE(rows(), shown);
    QCOMPARE(storedRowCount(), 7);

    action("action_QueryAll")->trigger();
    QCOMPARE(rows(), 7);
    QCOMPARE(topCaller(), QString("c6"));
    // Back in the view of all records, a further record must show up by itself, without another
    // query.
    QVERIFY(append(m_path, records(7, 1)));
    QTRY_COMPARE(rows(), 8);
    QVERIFY2(!status().contains("not in view"), qPrintable(status()));
}

// The records read before stay; the new file is read from its start.
void tst_follow::truncatedAndReplacedFilesGoOn()
{
    f.window->followCdrFile(m_path);
    QFile file(m_path);
    // Truncating keeps the same file and starts it over with c10 and c11. The three records read
    // earlier plus these two make 5 rows.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QVERIFY(file.write(records(10, 2)) > 0);
    file.close();
    QTRY_COMPARE(rows(), 5);
    QVERIFY2(status().contains("; cut short at "), qPrintable(status()));
    QCOMPARE(topCaller(), QString("c11"));

#ifndef Q_OS_WIN
    const QString next = f.write("next.cdr", records(20, 3));
    // This record goes into the old file just before another file takes its name. The follower
    // must still read it: 5 rows, plus c12, plus the three of next.cdr make 9. The block is left
    // out on Windows, where std::rename() does not replace an existing file.
    QVERIFY(append(m_path, records(12, 1)));
    QVERIFY(std::rename(next.toLocal8Bit().constData(), m_path.toLocal8Bit().constData()) == 0);
    QTRY_COMPARE(rows(), 9);
    QVERIFY2(status().contains("; a new file at "), qPrintable(status()));
    QCOMPARE(topCaller(), QString("c22"));
    QCOMPARE(storedRowCount(), 9);
#endif
}

void tst_follow::whatEndsFollowing_data()
{
    // "how" selects the branch in whatEndsFollowing(), and "said" is the full status expected
    // afterwards. Opening another file leaves that file's own message instead of a "Stopped
    // following" one.
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("said");
    QTest::newRow("Stop following") << "menu" << "Stopped following day.cdr: 3 calls read";
    QTest::newRow("Esc") << "Esc" << "Stopped following day.cdr: 3 calls read";
    QTest::newRow("Open") << "Open" << "3 calls read from other.cdr";
    QTest::newRow("deleted") << "delete" << "day.cdr was deleted: following stopped after 3 calls";
}

void tst_follow::whatEndsFollowing()
{
    QFETCH(QString, how);
    QFETCH(QString, said);
    // Stop following is there to use only while a file is followed.
    QAction *stop = action("action_StopFollowing");
    QVERIFY(!stop->isEnabled());
    // A file that does not exist must not start following, nor enable the stop action.
    f.window->followCdrFile(f.dir.filePath("missing.cdr"));
    QVERIFY(!f.window->follower());
    QVERIFY(!stop->isEnabled());
    f.window->followCdrFile(m_path);
    QVERIFY(f.window->follower());
    QVERIFY(stop->isEnabled());
    if (how == "menu")
        action("action_StopFollowing")->trigger();
    else if (how == "Esc") {
        // Offscreen, no window is active once another has closed.
        QApplication::setActiveWindow(f.window);
        // The key press goes to the table, but Esc can act as a shortcut only in the active
        // window, so activation is awaited first.
        QTRY_COMPARE(QApplication::activeWindow(), f.window);
        QTest::keyClick(f.window->findChild<QTableView *>("cdrView"), Qt::Key_Escape);
    }
    else if (how == "Open")
        f.window->openCdrFiles({f.write("other.cdr", records(50, 3))});
    else
        QVERIFY(QFile::remove(m_path));
    // Deletion is not reported by a call from the test; the window has to notice it while events
    // run, hence the longer limit.
    QTRY_VERIFY_WITH_TIMEOUT(!f.window->follower(), 5000);
    QCOMPARE(status(), said);
    QVERIFY(!f.window->follower());
    QVERIFY(!stop->isEnabled());

    // What comes after is not read.
    const int before = rows();
    // In the "deleted" row this creates day.cdr anew, so the test also shows that a file returning
    // under the old name is not picked up.
    QVERIFY(append(m_path, records(100, 2)));
    // That nothing happens cannot be polled for, so a fixed time passes with events running before
    // the rows are compared.
    QTest::qWait(1200);
    QCOMPARE(rows(), before);
}

// Supplies main() with an application object. The moc output is included below because the
// Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(tst_follow)
#include "tst_follow.moc"

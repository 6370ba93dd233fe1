// Times the SQL console on a day of data: "select * from tbl_cdr" over a
// million stored records (three times in a row, the transcript keeping
// what came before), Save result as ... of it against the sqlite3 shell
// importing the saved file, and Stop on a statement without end over a
// tenth of the records.
//
//   bench_sql_console [records] [--rounds N] [--limit SECONDS]      (QT_QPA_PLATFORM=offscreen works)
//
// --rounds runs the select N times (default 3). Built against a console
// without Stop or Save result as ..., it says so for those figures; a
// statement still running after --limit seconds (default 300) ends the
// program with what was measured so far.

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <QWindow>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/resource.h>
#include <thread>
#include <utility>

#include "dialog_answer.h"
#include "process_memory.h"
#include "stowix2/db_query.h"
#include "stowix2/db_savepoint.h"
#include "tallix/core/cdr_store.h"
#include "tallix/gui/frm_sql_query.h"
#include "tallix/gui/message_input.h"

namespace {

void fillStore(int records)
{
    // One savepoint: a commit per record would time the store, not the console.
    Cdb_savepoint batch(cdr_db);
    Ccdr_record r;
    for (int i = 0; i < records; ++i) {
        r.reset();
        r.flags = CDRF_DIRECTION | CDRF_SETUP_TIME | CDRF_ALERT_TIME | CDRF_CONNECT_TIME | CDRF_RELEASE_TIME |
                  CDRF_CALLER_NUMBER | CDRF_CALLED_NUMBER | CDRF_ADDRESS_A | CDRF_EXTERNAL_LINE | CDRF_SERVICE |
                  CDRF_DIALED_NUMBER;
        r.direction = static_cast<uint32_t>(i % 3);
        r.setup_time = 1700000000 + i * 7;
        r.alert_time = r.setup_time + 2;
        r.connect_time = r.setup_time + 5;
        r.release_time = r.connect_time + i % 600;
        r.duration = static_cast<uint32_t>(i % 600);
        std::snprintf(r.caller_number, sizeof r.caller_number, "0301%07d", i);
        std::snprintf(r.called_number, sizeof r.called_number, "0892%07d", (i * 7919) % 10000000);
        std::snprintf(r.dialed_number, sizeof r.dialed_number, "892%07d", (i * 7919) % 10000000);
        std::snprintf(r.address_a, sizeof r.address_a, "10.%d.%d.%d", i % 250, (i / 250) % 250, i % 7);
        std::snprintf(r.external_line, sizeof r.external_line, "trunk-%d", i % 32);
        std::snprintf(r.FCI, sizeof r.FCI, "fci-%04x", i & 0xffff);
        r.service = static_cast<uint32_t>(i % 5);
        if (CdrDbInsert(&r) != 0) {
            std::fprintf(stderr, "insert %d failed\n", i);
            std::exit(1);
        }
    }
}

QTextEdit *transcriptOf(Cfrm_sql_query &console)
{
    for (QTextEdit *edit : console.findChildren<QTextEdit *>()) {
        if (!qobject_cast<MessageInput *>(edit))
            return edit;
    }
    return nullptr;
}

double seconds(const QElapsedTimer &timer)
{
    return static_cast<double>(timer.nsecsElapsed()) / 1e9;
}

// Resident memory now ("VmRSS:"), or at its peak since the last
// resetPeak() ("VmHWM:"), in MB.
double residentMB(const char *field)
{
    return static_cast<double>(statusKiB(field)) / 1024.0;
}

// Processor time (user and system) of this process, or of its children
// that have ended, in seconds.
double processorSeconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Watches the transcript's paints while a statement runs: when its first
// row was on screen, when its first 10 000, and the longest time the
// window went without a repaint. The window is asked to repaint every 20 ms, as an uncovered or
// moved window would be.
class Cpaint_watch : public QObject {
public:
    enum { kManyRows = 10000 };

    Cpaint_watch(QTextEdit *transcript) : m_transcript(transcript)
    {
        m_transcript->viewport()->installEventFilter(this);
        m_ask.setInterval(20);
        QObject::connect(&m_ask, &QTimer::timeout, [this] { m_transcript->viewport()->update(); });
    }
    void start()
    {
        // The echo's three lines, the ">>>" line, and the first row's: an
        // empty transcript's one empty line is the echo's first.
        const QTextDocument *document = m_transcript->document();
        m_rowBlocks = (document->isEmpty() ? 0 : document->blockCount()) + 5;
        m_firstRow = -1;
        m_manyRows = -1;
        m_longestGap = 0;
        m_timer.start();
        m_lastPaint = 0;
        m_ask.start();
    }
    void stop()
    {
        m_ask.stop();
        gap(seconds(m_timer));
    }
    double firstRow() const { return m_firstRow; }
    double manyRows() const { return m_manyRows; }
    double longestGap() const { return m_longestGap; }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && m_timer.isValid()) {
            const double now = seconds(m_timer);
            gap(now);
            const int blocks = m_transcript->document()->blockCount();
            if (m_firstRow < 0 && blocks > m_rowBlocks)
                m_firstRow = now;
            if (m_manyRows < 0 && blocks >= m_rowBlocks + kManyRows)
                m_manyRows = now;
        }
        return false;
    }

private:
    void gap(double now)
    {
        if (now - m_lastPaint > m_longestGap)
            m_longestGap = now - m_lastPaint;
        m_lastPaint = now;
    }

    QTextEdit *m_transcript;
    QTimer m_ask;
    QElapsedTimer m_timer;
    int m_rowBlocks = 0;
    double m_firstRow = -1;
    double m_manyRows = -1;
    double m_longestGap = 0;
    double m_lastPaint = 0;
};

// Ends the program when a statement has not finished in time.
class Cwatchdog {
public:
    explicit Cwatchdog(int limitSeconds) : m_limit(limitSeconds) {}
    ~Cwatchdog() { disarm(); }
    void arm(const char *what)
    {
        disarm();
        m_armed = true;
        m_thread = std::thread([this, what] {
            for (int tenth = 0; tenth < m_limit * 10; ++tenth) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                if (!m_armed)
                    return;
            }
            std::printf("%s: not finished after %d s; stopped the program\n", what, m_limit);
            std::fflush(stdout);
            std::_Exit(2);
        });
    }
    void disarm()
    {
        m_armed = false;
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    int m_limit;
    std::atomic<bool> m_armed{false};
    std::thread m_thread;
};

} // namespace

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
    int records = 1000000;
    int limit = 300;
    int rounds = 3;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--limit") == 0 && i + 1 < argc)
            limit = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc)
            rounds = std::atoi(argv[++i]);
        else
            records = std::atoi(argv[i]);
    }
    Cwatchdog watchdog(limit);

    CdrDbOpen();
    QElapsedTimer timer;
    timer.start();
    fillStore(records);
    std::printf("store filled with %d records: %.2f s\n", records, seconds(timer));

    Cfrm_sql_query console(nullptr);
    console.resize(800, 600);
    console.show();
    while (!(console.windowHandle() && console.windowHandle()->isExposed()))
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    QApplication::processEvents();
    QTextEdit *transcript = transcriptOf(console);
    MessageInput *input = console.findChild<MessageInput *>();
    const bool canStop = console.metaObject()->indexOfSlot("stopStatement()") >= 0;
    QAction *saveAction = console.findChild<QAction *>(QStringLiteral("action_SaveResult"));
    Cpaint_watch paints(transcript);

    // As the user runs it: typed, then Ctrl+Return; the console is ready
    // again when the call returns.
    auto run = [&](const char *sql) {
        input->setPlainText(QString::fromUtf8(sql));
        QMetaObject::invokeMethod(&console, "querySQL", Qt::DirectConnection);
    };

    std::printf("\nselect * from tbl_cdr over %d records (targets: first rows <= 0.3 s, finished <= 2.0 s, "
                "repaint gaps <= 0.2 s, memory growth <= 200 MB)\n",
                records);
    std::printf("%-6s %12s %12s %12s %14s %10s %10s %14s\n", "run", "first rows s", "10 000 rows s", "finished s",
                "longest gap s", "RSS +MB", "peak +MB", "transcript");
    for (int round = 1; round <= rounds; ++round) {
        const double before = residentMB("VmRSS:");
        resetPeak();
        watchdog.arm("select * from tbl_cdr");
        paints.start();
        timer.restart();
        run("select * from tbl_cdr");
        const double finished = seconds(timer);
        // The old console shows its rows only once the call has returned.
        transcript->viewport()->repaint();
        paints.stop();
        watchdog.disarm();
        std::printf("%-6d %12.3f %12.3f %12.3f %14.3f %10.0f %10.0f %8d lines\n", round, paints.firstRow(),
                    paints.manyRows(), finished, paints.longestGap(), residentMB("VmRSS:") - before,
                    residentMB("VmHWM:") - before, transcript->document()->blockCount());
        std::fflush(stdout);
        QApplication::processEvents();
    }

    // Save result as ... of the last select, against the sqlite3 shell
    // importing the saved file into a new database.
    std::printf("\nSave result as ... of %d rows (target: <= 0.2 x the sqlite3 shell's import of the file)\n",
                records);
    QTemporaryDir work;
    const QString saved = work.filePath(QStringLiteral("result.csv"));
    if (!saveAction) {
        std::printf("not in this build\n");
    } else {
        double savingCpu = 0;
        answerNextDialog<QFileDialog>([&](QFileDialog *d) {
            d->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(saved);
            timer.restart();
            savingCpu = processorSeconds(RUSAGE_SELF);
            acceptFileDialog(d);
        }, 60000);
        watchdog.arm("Save result as");
        saveAction->trigger();
        const double saving = seconds(timer);
        savingCpu = processorSeconds(RUSAGE_SELF) - savingCpu;
        watchdog.disarm();
        // Into a new table made from the file's header, and into the store's
        // own table with its indexes, as the other benchmarks import.
        std::string schema;
        {
            Cdb_query q(cdr_db);
            if (q.prepare("select sql from sqlite_master where tbl_name = 'tbl_cdr' and sql is not null "
                          "order by type = 'index', rowid") == ERR_OK) {
                while (q.step() == ERR_ROW)
                    schema += std::string(q.getRow(0)) + ";\n";
            }
        }
        const QString plain = QStringLiteral(".mode csv\n.import '%1' t\nselect count(*) from t;\n").arg(saved);
        const QString intoStore = QString::fromUtf8(schema.c_str()) +
                                  QStringLiteral(".mode csv\n.import --skip 1 '%1' tbl_cdr\n"
                                                 "select count(*) from tbl_cdr;\n")
                                      .arg(saved);
        std::printf("saved %lld bytes: %.3f s (processor %.3f s)\n", static_cast<long long>(QFileInfo(saved).size()),
                    saving, savingCpu);
        const std::pair<const char *, QString> imports[] = {{"into a new table", plain},
                                                             {"into tbl_cdr with its indexes", intoStore}};
        for (const auto &import : imports) {
            const QString &script = import.second;
            QElapsedTimer importing;
            importing.start();
            double importingCpu = processorSeconds(RUSAGE_CHILDREN);
            QProcess shell;
            shell.start(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), QStringLiteral(":memory:")});
            shell.write(script.toUtf8());
            shell.closeWriteChannel();
            shell.waitForFinished(-1);
            const double imported = seconds(importing);
            importingCpu = processorSeconds(RUSAGE_CHILDREN) - importingCpu;
            std::printf("sqlite3 .import of it %s (%s rows): %.3f s (processor %.3f s); ratio %.3f (processor "
                        "%.3f)\n",
                        import.first,
                        shell.readAllStandardOutput().trimmed().constData(), imported, importingCpu,
                        saving / imported, savingCpu / importingCpu);
        }
    }

    // Stop on a statement without end (the pairs of a tenth of the records).
    const int tenth = records / 10;
    std::printf("\nStop on select count(*) from tbl_cdr a, tbl_cdr b over %d records (target: ready <= 0.2 s "
                "after Stop)\n",
                tenth);
    if (!canStop) {
        std::printf("not in this build\n");
    } else {
        Cdb_query(cdr_db).query(("delete from tbl_cdr where rowid > " + std::to_string(tenth)).c_str());
        QElapsedTimer sinceStop;
        for (int round = 1; round <= 3; ++round) {
            QTimer::singleShot(1000, [&] {
                sinceStop.start();
                QMetaObject::invokeMethod(&console, "stopStatement", Qt::DirectConnection);
            });
            watchdog.arm("Stop");
            run("select count(*) from tbl_cdr a, tbl_cdr b");
            watchdog.disarm();
            std::printf("run %d: ready %.3f s after Stop\n", round, seconds(sinceStop));
        }
    }
    return 0;
}

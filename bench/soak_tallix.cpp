// Runs the viewer's commands round after round in one process and watches
// its memory: Open of a generated binary file, every canned query, Save as,
// and Open of the saved file. Every round must show and store exactly the
// generated records; the resident memory after the last round must stay
// within --max-growth percent of what it was after the first.
//
//   soak_tallix [--records N] [--rounds R] [--max-growth PCT] [--workdir DIR]
//
// Defaults: 1 000 000 records, 10 rounds, 10 %. A run with few records and
// no memory limit (--max-growth -1) is a test: under the sanitizer build,
// the leak checker then looks at the whole process when it ends.

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QTimer>
#include <QTableView>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <malloc.h>
#include <sqlite3.h>
#include <unistd.h>

#include "dialog_answer.h"
#include "stowix2/db_query.h"
#include "tallix/core/cdr_store.h"
#include "tallix/gui/frm_main.h"

#ifndef CDRGEN
#error "CDRGEN must name the cdrgen program"
#endif

namespace {

long residentKiB()
{
    long pages = 0, resident = 0;
    FILE *f = std::fopen("/proc/self/statm", "r");
    if (!f)
        return -1;
    const int got = std::fscanf(f, "%ld %ld", &pages, &resident);
    std::fclose(f);
    return got == 2 ? resident * (sysconf(_SC_PAGESIZE) / 1024) : -1;
}

// The heap as the C library sees it: bytes handed out and still in use,
// and bytes free in it (whether or not their pages went back to the
// system). Resident memory that grows while the first stays put is kept by
// the allocator, not leaked. -1 where the C library does not tell.
void heapKiB(long &inUse, long &heldFree)
{
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 33))
    const struct mallinfo2 info = mallinfo2();
    inUse = static_cast<long>((info.uordblks + info.hblkhd) / 1024);
    heldFree = static_cast<long>(info.fordblks / 1024);
#else
    inUse = heldFree = -1;
#endif
}

long storeCount(const char *sql, const char *parameter = nullptr, const char *value = nullptr)
{
    Cdb_query query(cdr_db);
    if (query.prepare(sql) != ERR_OK)
        return -1;
    if (parameter)
        query.bindStr(parameter, value);
    return query.step() == ERR_ROW ? static_cast<long>(query.getRowU32Val(0)) : -1;
}

class Csoak {
public:
    Csoak(Cfrm_main &window, long records) : m_window(window), m_records(records) {}

    // One round; false, having said why, when anything is not as it must be.
    // saved holds a %1 for the round's number.
    bool round(const QString &generated, const QString &saved)
    {
        if (!open(generated) || !expectRecords("Open of the generated file"))
            return false;

        trigger("action_QueryAll");
        if (!expectShown(m_records, "Query / All"))
            return false;
        trigger("action_QueryTalk");
        if (!expectShown(storeCount("select count(*) from tbl_cdr where duration>0"), "Query / talk stage"))
            return false;

        // A caller and a called number that the file has.
        std::string caller, called;
        {
            Cdb_query query(cdr_db);
            if (query.prepare("select caller_number, called_number from tbl_cdr where caller_number <> '' and "
                              "called_number <> '' limit 1") != ERR_OK ||
                query.step() != ERR_ROW)
                return fail("no record has both numbers");
            caller = query.getRow(0);
            called = query.getRow(1);
        }
        answerInput(caller);
        trigger("action_QueryCaller");
        if (!expectShown(storeCount("select count(*) from tbl_cdr where caller_number=:n", ":n", caller.c_str()),
                         "Query / Caller"))
            return false;
        answerInput(called);
        trigger("action_QueryCalled");
        if (!expectShown(storeCount("select count(*) from tbl_cdr where called_number=:n", ":n", called.c_str()),
                         "Query / Called"))
            return false;

        // A new name each round: Save as then never asks about replacing.
        const QString target = saved.arg(++m_round);
        if (!save(target))
            return false;
        const bool reopened = open(target) && expectRecords("Open of the saved file");
        QFile::remove(target);
        return reopened;
    }

    const std::string &why() const { return m_why; }

private:
    bool fail(const std::string &why)
    {
        m_why = why;
        return false;
    }

    int shownRows() const { return m_window.findChild<QTableView *>("cdrView")->model()->rowCount(); }

    bool expectShown(long expected, const char *what)
    {
        if (expected >= 0 && shownRows() == expected)
            return true;
        return fail(std::string(what) + ": " + std::to_string(shownRows()) + " rows shown, " +
                    std::to_string(expected) + " expected");
    }

    bool expectRecords(const char *what)
    {
        const long stored = storeCount("select count(*) from tbl_cdr");
        if (stored != m_records)
            return fail(std::string(what) + ": " + std::to_string(stored) + " records stored, " +
                        std::to_string(m_records) + " expected");
        return expectShown(m_records, what);
    }

    void trigger(const char *action) { m_window.findChild<QAction *>(action)->trigger(); }

    void answerInput(const std::string &text)
    {
        const QString value = QString::fromUtf8(text.c_str());
        answerNextDialog<QInputDialog>([value](QInputDialog *d) {
            d->setTextValue(value);
            d->accept();
        });
    }

    bool open(const QString &path)
    {
        bool answered = false;
        answerNextDialog<QFileDialog>([&answered, path](QFileDialog *d) {
            answered = true;
            d->setDirectory(QFileInfo(path).absolutePath());
            d->findChild<QLineEdit *>("fileNameEdit")->setText('"' + QFileInfo(path).fileName() + '"');
            acceptFileDialog(d);
        });
        trigger("action_Open");
        return answered || fail("the Open dialog never came");
    }

    bool save(const QString &path)
    {
        bool answered = false;
        // A warning that the file was not saved comes before the command
        // returns; the watcher stops then, so it can never answer a later
        // command's dialog.
        auto watching = std::make_shared<bool>(true);
        auto warned = std::make_shared<bool>(false);
        answerNextDialog<QFileDialog>([&answered, watching, warned, path](QFileDialog *d) {
            answered = true;
            d->findChild<QLineEdit *>("fileNameEdit")->setText(path);
            watchForDialog<QMessageBox>(watching, [warned](QMessageBox *box) {
                *warned = true;
                std::fprintf(stderr, "%s\n", qPrintable(box->text()));
                box->accept();
            });
            acceptFileDialog(d);
        });
        trigger("action_Save_as");
        *watching = false;
        if (!answered)
            return fail("the Save as dialog never came");
        if (*warned)
            return fail("Save as failed");
        return savedLinesMatch(path);
    }

    // The saved file holds the header and one line per record.
    bool savedLinesMatch(const QString &path)
    {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return fail("the saved file cannot be read");
        long lines = 0;
        char buffer[1 << 16];
        qint64 got;
        while ((got = f.read(buffer, sizeof buffer)) > 0)
            lines += std::count(buffer, buffer + got, '\n');
        if (lines != m_records + 1)
            return fail("the saved file has " + std::to_string(lines) + " lines");
        return true;
    }

    Cfrm_main &m_window;
    long m_records;
    int m_round = 0;
    std::string m_why;
};

// The offscreen platform says for every dialog that it cannot size it to
// its contents; the table of rounds is easier to read without that.
QtMessageHandler g_defaultHandler = nullptr;

void quietHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (message.contains(QLatin1String("does not support propagateSizeHints")))
        return;
    if (g_defaultHandler)
        g_defaultHandler(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

} // namespace

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    g_defaultHandler = qInstallMessageHandler(quietHandler);
    QApplication app(argc, argv);
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));

    long records = 1000000;
    int rounds = 10;
    double maxGrowth = 10;
    QString workdir;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const char *value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (arg == "--records" && value)
            records = std::atol(argv[++i]);
        else if (arg == "--rounds" && value)
            rounds = std::atoi(argv[++i]);
        else if (arg == "--max-growth" && value)
            maxGrowth = std::atof(argv[++i]);
        else if (arg == "--workdir" && value)
            workdir = QString::fromLocal8Bit(argv[++i]);
        else {
            std::fprintf(stderr,
                         "usage: %s [--records N] [--rounds R] [--max-growth PCT, -1: none] [--workdir DIR]\n",
                         argv[0]);
            return 2;
        }
    }
    if (records <= 0 || rounds <= 0) {
        std::fprintf(stderr, "records and rounds must be positive\n");
        return 2;
    }

    QTemporaryDir scratch(workdir.isEmpty() ? QDir::tempPath() + "/soak_tallix-XXXXXX"
                                            : workdir + "/soak_tallix-XXXXXX");
    if (!scratch.isValid()) {
        std::fprintf(stderr, "no scratch directory\n");
        return 1;
    }
    const QString generated = scratch.filePath("soak.cdr");
    const QString saved = scratch.filePath("soak-saved-%1.csv");
    QProcess gen;
    // The flat day, on which the rounds' memory was first measured.
    gen.start(QStringLiteral(CDRGEN), {"--format", "bin", "--count", QString::number(records), "--seed", "17",
                                       "--versions", "0,1,2,3,4,5,9", "--random-versions", "--dirty-padding",
                                       "--profile", "flat", "--out", generated});
    if (!gen.waitForFinished(600000) || gen.exitStatus() != QProcess::NormalExit || gen.exitCode() != 0) {
        std::fprintf(stderr, "cdrgen failed: %s\n", gen.readAllStandardError().constData());
        return 1;
    }

    Cfrm_main window;
    window.show();
    Csoak soak(window, records);
    std::vector<long> rss;
    std::printf("%ld records, %d rounds (MiB: resident; heap in use, free in heap; SQLite's)\n", records, rounds);
    std::printf("round  seconds       RSS    in use       free     SQLite\n");
    for (int round = 1; round <= rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        if (!soak.round(generated, saved)) {
            std::fprintf(stderr, "round %d: %s\n", round, soak.why().c_str());
            return 1;
        }
        rss.push_back(residentKiB());
        long inUse = 0, heldFree = 0;
        heapKiB(inUse, heldFree);
        std::printf("%5d  %7.1f  %8.1f  %8.1f  %9.1f  %9.1f\n", round, timer.nsecsElapsed() / 1e9, rss.back() / 1024.0,
                    inUse / 1024.0, heldFree / 1024.0, static_cast<double>(sqlite3_memory_used()) / (1 << 20));
        std::fflush(stdout);
    }

    if (maxGrowth >= 0 && rss.size() >= 2) {
        const double growth = 100.0 * (rss.back() - rss.front()) / rss.front();
        std::printf("after the last round: %+.1f %% of after the first (limit %+.1f %%)\n", growth, maxGrowth);
        if (growth > maxGrowth)
            return 1;
    }
    return 0;
}

// Follows a file that a writer thread appends to at a steady rate, the
// viewer's main window offscreen, and prints: the time from a record's
// append to the first painting of the table that shows it (percentiles),
// the longest the window went without painting while asked to paint every
// 20 ms, the CPU the process takes while nothing is appended, and whether
// the store holds every record written exactly once, after a rotation, a
// truncation and a writer killed in the middle of a record that, started
// again, takes the part back and goes on with whole records.
//
//   bench_follow [--rate N] [--seconds N] [--workdir DIR]   (QT_QPA_PLATFORM=offscreen works)

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QTimer>
#include <QTableView>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include "tallix/core/cdr_columns.h"
#include "tallix/core/cdr_record.h"
#include "tallix/core/cdr_store.h"
#include "tallix/core/cdr_view.h"
#include "tallix/gui/frm_main.h"

namespace {

using Clock = std::chrono::steady_clock;
const size_t kRecord = 439;

// Record seq: caller "w<seq>", a version 5 record as the server writes.
std::string record(int64_t seq)
{
    std::string b(kRecord, '\0');
    const auto put = [&b](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    put(0, 5);
    put(4, CDRF_SETUP_TIME | CDRF_CALLER_NUMBER | CDRF_CALLED_NUMBER);
    put(17, 1774785600u + static_cast<uint32_t>(seq / 100));
    const std::string caller = "w" + std::to_string(seq);
    std::memcpy(&b[37], caller.data(), caller.size());
    std::memcpy(&b[70], "0301234", 7);
    return b;
}

int64_t callerSeq(const char *caller)
{
    return caller[0] == 'w' ? std::atoll(caller + 1) : -1;
}

bool appendBytes(const std::string &path, const std::string &bytes)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    return ::close(fd) == 0 && ok;
}

double cpuSeconds()
{
    rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Runs the event loop for ms, or until done (asked every lookMs) says so;
// in between the process sleeps as the viewer alone would.
template <typename Done>
void runFor(int ms, Done done, int lookMs = 10)
{
    QEventLoop loop;
    QElapsedTimer clock;
    clock.start();
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        if (clock.elapsed() >= ms || done())
            loop.quit();
    });
    look.start(lookMs);
    loop.exec();
}

// Paintings of the table: when each row first showed, the longest gap.
class Cpaint_watch : public QObject {
public:
    explicit Cpaint_watch(QTableView *view) : m_view(view) { view->viewport()->installEventFilter(this); }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            const Clock::time_point now = Clock::now();
            if (m_lastPaint != Clock::time_point())
                m_longestGap = std::max(m_longestGap, now - m_lastPaint);
            m_lastPaint = now;
            const int rows = m_view->model()->rowCount();
            for (; m_shown < rows; ++m_shown) {
                // The row at the top is the newest: row r from the bottom is the r-th read.
                const QModelIndex cell = m_view->model()->index(rows - 1 - m_shown, kCdrColumns[CDRC_CALLER_NUMBER].tablePos);
                shownAt[callerSeq(cell.data().toString().toLatin1().constData())] = now;
            }
        }
        return QObject::eventFilter(watched, event);
    }
    void restartGaps()
    {
        m_lastPaint = Clock::time_point();
        m_longestGap = Clock::duration::zero();
    }
    double longestGap() const { return std::chrono::duration<double>(m_longestGap).count(); }

    std::map<int64_t, Clock::time_point> shownAt;

private:
    QTableView *m_view;
    int m_shown = 0;
    Clock::time_point m_lastPaint;
    Clock::duration m_longestGap = Clock::duration::zero();
};

} // namespace

int main(int argc, char **argv)
{
    int rate = 2000;
    int seconds = 60;
    QString workdir;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--rate") == 0)
            rate = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--seconds") == 0)
            seconds = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--workdir") == 0)
            workdir = QString::fromLocal8Bit(argv[i + 1]);
    }
    QApplication app(argc, argv);
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
    QTemporaryDir scratch;
    const std::string dir = (workdir.isEmpty() ? scratch.path() : workdir).toStdString();
    const std::string path = dir + "/day.cdr";
    ::unlink(path.c_str());
    appendBytes(path, "");

    Cfrm_main window;
    window.resize(1200, 800);
    window.show();
    QTableView *view = window.findChild<QTableView *>("cdrView");
    window.followCdrFile(QString::fromStdString(path));
    Cpaint_watch watch(view);
    QTimer repaint;
    QObject::connect(&repaint, &QTimer::timeout, [view] { view->viewport()->update(); });
    repaint.start(20);

    // ---- the steady writer ----
    std::vector<Clock::time_point> appendedAt(static_cast<size_t>(rate) * seconds);
    std::atomic<bool> writing{true};
    std::thread writer([&] {
        const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        const Clock::time_point start = Clock::now();
        for (size_t seq = 0; seq < appendedAt.size(); ++seq) {
            std::this_thread::sleep_until(start + std::chrono::microseconds(1000000LL * seq / rate));
            const std::string bytes = record(static_cast<int64_t>(seq));
            appendedAt[seq] = Clock::now();
            if (::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
                std::fprintf(stderr, "write failed\n");
        }
        ::close(fd);
        writing = false;
    });
    watch.restartGaps();
    runFor(seconds * 1000 + 60000, [&] {
        return !writing && watch.shownAt.size() >= appendedAt.size();
    });
    writer.join();
    const double longestGap = watch.longestGap();

    std::vector<double> latencies;
    for (size_t seq = 0; seq < appendedAt.size(); ++seq) {
        const auto shown = watch.shownAt.find(static_cast<int64_t>(seq));
        if (shown != watch.shownAt.end())
            latencies.push_back(std::chrono::duration<double>(shown->second - appendedAt[seq]).count());
    }
    std::sort(latencies.begin(), latencies.end());
    const auto pct = [&latencies](double p) {
        return latencies.empty() ? -1.0 : latencies[std::min(latencies.size() - 1, size_t(p * latencies.size()))];
    };
    std::printf("%d records/s for %d s: %zu of %zu records shown\n", rate, seconds, latencies.size(),
                appendedAt.size());
    std::printf("append to row on screen, s: median %.3f, p90 %.3f, p99 %.3f, max %.3f\n", pct(0.5), pct(0.9),
                pct(0.99), latencies.empty() ? -1.0 : latencies.back());
    std::printf("longest time without painting (asked every 20 ms), s: %.3f\n", longestGap);

    // ---- idle: nothing appended ----
    runFor(2000, [] { return false; });
    const double cpuBefore = cpuSeconds();
    QElapsedTimer idle;
    idle.start();
    repaint.stop(); // the benchmark's own repaints are no part of following
    runFor(10000, [] { return false; }, 1000);
    const double idleCpu = (cpuSeconds() - cpuBefore) / (idle.elapsed() / 1000.0);
    std::printf("CPU while nothing is appended: %.2f %% of one core\n", idleCpu * 100.0);

    // ---- rotation, truncation, a writer killed in the middle of a record ----
    std::vector<int64_t> expected;
    for (size_t seq = 0; seq < appendedAt.size(); ++seq)
        expected.push_back(static_cast<int64_t>(seq));
    int64_t next = static_cast<int64_t>(appendedAt.size());
    const auto writeRecords = [&](const std::string &file, int count) {
        std::string bytes;
        for (int i = 0; i < count; ++i) {
            expected.push_back(next);
            bytes += record(next++);
        }
        appendBytes(file, bytes);
    };
    const auto settle = [] { runFor(1500, [] { return false; }); };
    writeRecords(path, 500);
    const std::string rotated = dir + "/next.cdr";
    ::unlink(rotated.c_str());
    writeRecords(rotated, 300);
    std::rename(rotated.c_str(), path.c_str());
    writeRecords(path, 200);
    settle();
    ::truncate(path.c_str(), 0);
    writeRecords(path, 300);
    settle();
    // The writer dies after 200 bytes of a record...
    appendBytes(path, record(next).substr(0, 200));
    settle();
    // ... and, started again, takes them back and goes on.
    off_t size = 0;
    {
        const int fd = ::open(path.c_str(), O_RDONLY);
        size = ::lseek(fd, 0, SEEK_END);
        ::close(fd);
    }
    ::truncate(path.c_str(), size - 200);
    writeRecords(path, 400);
    settle();

    std::vector<int64_t> stored;
    window.store().forEachRecord(CdrAllRecordsView(), [&stored](const Ccdr_record &r) {
        stored.push_back(callerSeq(r.caller_number));
        return true;
    });
    std::sort(stored.begin(), stored.end());
    std::sort(expected.begin(), expected.end());
    const bool same = stored == expected;
    std::printf("store equals what was written (%zu records, %zu stored) across rotation, truncation and a writer "
                "killed mid-record: %s\n",
                expected.size(), stored.size(), same ? "yes" : "NO");
    return same ? 0 : 1;
}

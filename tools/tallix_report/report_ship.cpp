/*
 * Sends the records of CDR files to ClickHouse through one Ccdr_shipper. ReportShip works out the
 * target, installs the signal handlers, builds stop, client and shipper, then calls shipFiles for
 * a single pass or followFiles for repeated polling. Both hand over records with beginSource and
 * add, and leave early once the shipper has given up or a stop was asked for. After a last flush,
 * the shipper's counters make the closing line and, with the readers' result, the exit status.
 */
#include "report_ship.h"

#include <csignal>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "report_commands.h"
#include "report_input.h"
#include "report_options.h"
#include "report_progress.h"
#include "report_server.h"
#include "tallix/core/cdr_follow.h"
#include "tallix/core/cdr_ship.h"
#include "tallix/core/clickhouse_url.h"

namespace {

void sayLine(FILE *err, const std::string &text)
{
    std::fputs(("tallix-report: " + text + "\n").c_str(), err);
    std::fflush(err);
}

#ifdef TALLIX_HAVE_CURL
volatile std::sig_atomic_t g_stopAsked = 0;

void askStop(int)
{
    // Only a flag is set, since allocation, locks and stdio are off limits in a signal handler.
    // The function given to stop in ReportShip reads it.
    g_stopAsked = 1;
}

std::string plural(int64_t n, const char *one, const char *many)
{
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Every file read once, from its start; each file is one source.
bool shipFiles(const Creport_options &options, Ccdr_shipper &shipper, Ccdr_ship_stop &stop, FILE *err)
{
    bool allRead = true;
    Creport_progress line(err, ReportProgressWanted());
    for (const std::string &path : options.files) {
        if (shipper.gaveUp() || stop.asked())
            break;
        int source = -1;
        std::string message;
        const bool read = Creport_input({path}).read(
            [&](const Ccdr_record &record) {
                // Once given up or stopped, the rest is the next run's.
                if (shipper.gaveUp() || stop.asked())
                    return;
                // The source begins with the first record to be added, so a file without records
                // begins none.
                if (source < 0)
                    source = shipper.beginSource(Creport_input::nameOf(path));
                shipper.add(source, record);
            },
            line, nullptr, message);
        line.end();
        if (!read) {
            std::fputs(message.c_str(), err);
            // One unreadable file does not end the run: the files after it are still read, and the
            // exit status tells of it at the end.
            allRead = false;
        }
    }
    return allRead;
}

// The files followed as they grow until a stop is asked for or every one
// is gone; a file cut short or replaced is a new source from its start.
bool followFiles(const Creport_options &options, Ccdr_shipper &shipper, Ccdr_ship_stop &stop, FILE *err)
{
    struct Cfollowed {
        std::unique_ptr<Ccdr_follow> follow;
        size_t files = 0; // of follow->files() when source began
        int source = -1;
    };
    std::vector<Cfollowed> followed;
    for (const std::string &path : options.files) {
        Cfollowed f;
        f.follow.reset(new Ccdr_follow(path, Creport_input::nameOf(path)));
        followed.push_back(std::move(f));
    }
    bool allOpened = true;
    for (;;) {
        bool following = false;
        for (Cfollowed &f : followed) {
            if (!f.follow->following())
                continue;
            Ccdr_read_hooks hooks;
            hooks.onRecord = [&](const Ccdr_record &record) {
                if (shipper.gaveUp())
                    return;
                // A count that differs from the remembered one means the follower has started over
                // on this path. If files() goes from 1 to 2, say, the next record begins a new
                // source and those after it join that source.
                if (f.source < 0 || f.files != f.follow->files()) {
                    f.files = f.follow->files();
                    f.source = shipper.beginSource(f.follow->name());
                }
                shipper.add(f.source, record);
            };
            // What is not read yet stays in the file for the next run.
            hooks.onProgress = [&](uint64_t, uint64_t) { return !shipper.gaveUp() && !stop.asked(); };
            const Ccdr_follow_poll poll = f.follow->poll(hooks);
            const std::string &name = f.follow->name();
            if (poll.notOpened) {
                sayLine(err, name + ": cannot be read");
                allOpened = false;
            } else if (poll.ended) {
                sayLine(err, name + ": gone; no longer followed");
            } else if (poll.truncated || poll.replaced) {
                sayLine(err, name + (poll.truncated ? ": cut short" : ": replaced") + "; read from its start");
            }
            // Asked after the poll, so a file that ended in this very round no longer keeps the
            // loop going.
            following = following || f.follow->following();
        }
        if (shipper.gaveUp() || stop.asked() || !following)
            break;
        if (shipper.due(std::chrono::steady_clock::now()))
            shipper.flush();
        // Five steps of 50 ms make a quarter of a second between rounds, while a stop is noticed
        // after about one step.
        for (int i = 0; i < 5 && !stop.asked(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return allOpened;
}
#endif

} // namespace

int ReportShip(const Creport_options &options, FILE *out, FILE *err)
{
#ifndef TALLIX_HAVE_CURL
    (void)options;
    (void)out;
    sayLine(err, "ship: this build has no libcurl, so it cannot reach a server");
    return REPORT_EXIT_UNREADABLE;
#else
    Cclickhouse_target target;
    std::string why;
    if (!ReportServerTarget("--to", options.shipTo, options.passwordFile, target, why)) {
        sayLine(err, why);
        return REPORT_EXIT_USAGE;
    }

    g_stopAsked = 0;
    struct sigaction action = {};
    action.sa_handler = askStop;
    sigemptyset(&action.sa_mask);
    struct sigaction oldTerm, oldInt;
    sigaction(SIGTERM, &action, &oldTerm);
    sigaction(SIGINT, &action, &oldInt);

    // Declared before client and shipper because the client's function refers to stop and the
    // settings point to it: locals are destroyed in reverse order, so stop outlives both.
    Ccdr_ship_stop stop([] { return g_stopAsked != 0; });
    const std::unique_ptr<Cclickhouse_client> client =
        ReportServerClient(target, [&stop] { return stop.overdue(); }, why);
    Ccdr_ship_settings settings;
    settings.database = target.database;
    settings.cluster = options.cluster;
    settings.retryFor = std::chrono::seconds(options.retryFor);
    settings.stop = &stop;
    Ccdr_shipper shipper(*client, settings, [err](const std::string &line) { sayLine(err, "ship: " + line); });

    bool allRead = false;
    if (shipper.prepare())
        allRead = options.follow ? followFiles(options, shipper, stop, err) : shipFiles(options, shipper, stop, err);
    // Runs however the reading ended, so that records added since the last flush get their turn
    // before the counts are told. The handlers are put back only afterwards: Ctrl+C during this
    // flush sets the flag instead of ending the process.
    shipper.flush();

    sigaction(SIGTERM, &oldTerm, nullptr);
    sigaction(SIGINT, &oldInt, nullptr);

    const std::string where = target.display() + (options.cluster.empty() ? "" : " (cluster " + options.cluster + ")");
    std::fputs((plural(shipper.records(), "record", "records") + " read: " + std::to_string(shipper.stored()) +
                " stored now, " + std::to_string(shipper.storedBefore()) + " stored before, " +
                std::to_string(shipper.unsent()) + " not stored, in " + where + "\n")
                   .c_str(),
               out);
    std::fflush(out);
    if (shipper.unsent() > 0)
        sayLine(err, "ship: " + plural(shipper.unsent(), "record", "records") +
                         " read but not stored; the next run stores them");
    if (shipper.gaveUp() || shipper.unsent() > 0)
        return REPORT_EXIT_UNREADABLE;
    // With --follow a stop is the usual way to end, so by itself it is no failure there.
    if (stop.asked() && !options.follow) {
        sayLine(err, "ship: stopped before every file was read; the next run goes on");
        return REPORT_EXIT_UNREADABLE;
    }
    // allRead is still false when prepare() failed, so such a run does not end with the status for
    // done.
    return allRead ? REPORT_EXIT_DONE : REPORT_EXIT_UNREADABLE;
#endif
}

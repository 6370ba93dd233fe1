#include "ostrand/app.h"

#include <cstdio>
#include <string>

#include "call_traffic.h"
#include "ostrand/events.h"
#include "sim_calls.h"
#include "state_dir.h"
#include "stop_signal.h"
#include "zub3/zub_event.h"

namespace {

// The stand-in server has a fixed trunk and no real calls.
const int kChannels = 30;
// The longest wait between two looks at the stop request, and also the step by which the reported
// uptime grows.
const int kTickMs = 1000;
const int kStatusEveryTicks = 10;

void raiseLoadStatus(int callsActive)
{
    // Multiplied before dividing, as integer division would otherwise give 0 for anything below a
    // full load: 7 of 30 channels gives 700 / 30 = 23 %.
    char text[128];
    snprintf(text, sizeof text, "Channel load %d%% (%d of %d channels in use)",
             callsActive * 100 / kChannels, callsActive, kChannels);
    ZubRaiseEvent(OSTRAND_EV_STATUS, text);
}

void raiseStats(long long uptimeSeconds, int callsActive, long long callsTotal)
{
    // The prefix is pasted into the format string, so it must be a string literal without a
    // percent sign of its own.
    char text[160];
    snprintf(text, sizeof text, OSTRAND_STATS_PREFIX "uptime=%lld s calls_active=%d calls_total=%lld",
             uptimeSeconds, callsActive, callsTotal);
    ZubRaiseEvent(OSTRAND_EV_STATS, text);
}

// Starts the made-up calls' records beside the made-up traffic, in the CDR
// directory, which only they make.
void startSimCalls(Csim_calls &calls, int workers)
{
    std::string dir;
    if (OstrandGetCdrDir(dir) != ERR_OK) {
        ZubRaiseEvent(OSTRAND_EV_STATUS, "Simulated calls: no CDR directory, no call records written");
        // Here calls is never started, yet threadMain() still hands it to stopSimCalls() at the
        // end.
        return;
    }
    const int perSecond = OstrandSimCallsPerSecond();
    calls.start(workers, perSecond, kChannels, dir);
    const std::string text = "Simulated calls: " + std::to_string(perSecond) + " a second, records in " + dir;
    ZubRaiseEvent(OSTRAND_EV_STATUS, text.c_str());
}

void stopSimCalls(Csim_calls &calls)
{
    const long long written = calls.stop();
    const long long failed = calls.failed();
    char text[128];
    if (failed > 0)
        snprintf(text, sizeof text, "Simulated calls ended after %lld call records, %lld more not written",
                 written, failed);
    else
        snprintf(text, sizeof text, "Simulated calls ended after %lld call records", written);
    ZubRaiseEvent(OSTRAND_EV_STATUS, text);
}

} // namespace

bool OstrandCatchStopSignals()
{
    return OstrandStopInstall();
}

Capp::Capp()
{
    // Cleared here and not in threadMain(), so a stop requested before the thread gets going still
    // ends its loop.
    OstrandStopReset();
    char text[96];
    snprintf(text, sizeof text, "Call server configured: %d channels", kChannels);
    ZubRaiseEvent(OSTRAND_EV_STATUS, text);
}

Capp::~Capp()
{
    // The request must come before the wait, or the loop in threadMain() would go on. Both happen
    // here, while the object that the thread works on still exists.
    requestStop();
    waitExit();
    // Also when the server never ran: its own request must not stop the next.
    OstrandStopDone();
}

EerrNo Capp::Run()
{
    return start();
}

void Capp::requestStop()
{
    OstrandStopRequest();
}

void Capp::threadMain()
{
    // Both stay zero for the whole run: the simulated calls do not enter the load and statistics
    // lines.
    const int callsActive = 0;
    const long long callsTotal = 0;
    ZubRaiseEvent(OSTRAND_EV_SERVER_STATE, OSTRAND_TEXT_STARTED);
    char text[96];
    snprintf(text, sizeof text, "Listening for calls on %d channels", kChannels);
    ZubRaiseEvent(OSTRAND_EV_STATUS, text);
    raiseLoadStatus(callsActive);
    raiseStats(0, callsActive, callsTotal);

    Ccall_traffic traffic;
    Csim_calls calls;
    // Asked once and kept, so that the shutdown below stops exactly what was started here.
    const int simWorkers = OstrandSimWorkers();
    if (simWorkers > 0) {
        snprintf(text, sizeof text, "Simulated call traffic: %d worker threads", simWorkers);
        ZubRaiseEvent(OSTRAND_EV_STATUS, text);
        traffic.start(simWorkers, kChannels);
        startSimCalls(calls, simWorkers);
    }

    long long ticks = 0;
    // False means that a tick went by without a request. Uptime is counted in ticks, not read from
    // a clock: the 20th tick reports 20 s and, being a multiple of 10, the load as well.
    while (!OstrandStopWait(kTickMs)) {
        ++ticks;
        raiseStats(ticks * kTickMs / 1000, callsActive, callsTotal);
        if (ticks % kStatusEveryTicks == 0)
            raiseLoadStatus(callsActive);
    }

    snprintf(text, sizeof text, "Stop requested (%s), shutting down", OstrandStopReason());
    ZubRaiseEvent(OSTRAND_EV_STATUS, text);
    if (simWorkers > 0) {
        stopSimCalls(calls);
        const long long raised = traffic.stop();
        snprintf(text, sizeof text, "Simulated call traffic ended after %lld events", raised);
        ZubRaiseEvent(OSTRAND_EV_STATUS, text);
    }
    ZubRaiseEvent(OSTRAND_EV_SERVER_STATE, OSTRAND_TEXT_STOPPED);
    OstrandStopDone();
}

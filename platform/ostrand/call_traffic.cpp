/*
 * Puts load on the event bus from worker threads, and reads the simulation settings from the
 * environment. start spawns the threads; each counts its own events, derives call, step and
 * channel from that count, and raises a text per event until stop sets the shared flag and joins
 * them. The counter of raised events is shared by the workers and carries on across restarts.
 */
#include "call_traffic.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <system_error>

#include "ostrand/events.h"
#include "zub3/zub_event.h"

namespace {

const char *const kSteps[] = {"seized", "ringing", "answered", "released"};
const int kStepCount = sizeof kSteps / sizeof kSteps[0];
const long long kTraceEvery = 64;

// A call trace: the hops the call's signalling went through, 1 to 8 KiB.
void buildTrace(std::string &out, int worker, long long event, long long call)
{
    char head[96];
    snprintf(head, sizeof head, "Worker %d event %lld: trace of call %lld:", worker, event, call);
    out = head;
    // Ranges from 1024 to 8192: event 64 gives 1024 + 1237 = 2261, event 384 wraps round to 1024 +
    // 253 = 1277. The last hop may overshoot it slightly.
    const size_t length = 1024 + static_cast<size_t>((event / kTraceEvery) * 1237 % 7169);
    for (int hop = 1; out.size() < length; ++hop) {
        char part[32];
        snprintf(part, sizeof part, " hop %d via node %d", hop, (hop * 31 + worker) % 97);
        out += part;
    }
    out += '.';
}

} // namespace

Ccall_traffic::~Ccall_traffic()
{
    stop();
}

int Ccall_traffic::start(int workers, int channels)
{
    m_stop = false;
    for (int w = 1; w <= workers; ++w) {
        try {
            m_threads.emplace_back(&Ccall_traffic::workerMain, this, w, channels);
        } catch (const std::system_error &) {
            break; // no more threads to be had: run with those there are
        }
    }
    return static_cast<int>(m_threads.size());
}

long long Ccall_traffic::stop()
{
    m_stop = true;
    for (std::thread &t : m_threads)
        t.join();
    m_threads.clear();
    // Read after the joins, so no worker can still add to it.
    return m_raised.load();
}

void Ccall_traffic::workerMain(int worker, int channels)
{
    std::string trace;
    for (long long event = 1; !m_stop.load(std::memory_order_relaxed); ++event) {
        // Four events make a call: 1 to 4 belong to call 1, and 5 opens call 2. Event 64 is the
        // release of call 16, so the trace takes that step's place.
        const long long call = (event - 1) / kStepCount + 1;
        if (event % kTraceEvery == 0) {
            buildTrace(trace, worker, event, call);
            ZubRaiseEvent(OSTRAND_EV_STATUS, trace.c_str());
        } else {
            char text[128];
            const int channel = static_cast<int>((call * 7 + worker) % channels) + 1;
            snprintf(text, sizeof text, "Worker %d event %lld: call %lld %s on channel %d.", worker, event, call,
                     kSteps[(event - 1) % kStepCount], channel);
            ZubRaiseEvent(OSTRAND_EV_STATUS, text);
        }
        m_raised.fetch_add(1, std::memory_order_relaxed);
    }
}

namespace {

// The whole number from 1 to most in the variable; 0 when it is unset or
// holds anything else (signs, blanks, other bases).
int wholeNumberEnv(const char *name, int most)
{
    const char *value = getenv(name);
    // strtol would skip blanks and accept a sign, so the first character has to be a digit.
    if (!value || *value < '0' || *value > '9')
        return 0;
    errno = 0;
    char *end = nullptr;
    long n = strtol(value, &end, 10);
    if (errno != 0 || *end != '\0' || n < 1 || n > most)
        return 0;
    return static_cast<int>(n);
}

} // namespace

int OstrandSimWorkers()
{
    return wholeNumberEnv("VELMORA_SIM_WORKERS", kMaxSimWorkers);
}

int OstrandSimCallsPerSecond()
{
    const int n = wholeNumberEnv("VELMORA_SIM_CALLS_PER_SECOND", kMaxSimCallsPerSecond);
    // Out of range counts as unset: 5000 gives 10, not 1000.
    return n > 0 ? n : kDefaultSimCallsPerSecond;
}

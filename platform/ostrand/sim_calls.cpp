#include "sim_calls.h"

#include <chrono>
#include <system_error>

#include "call_maker.h"
#include "ostrand/events.h"
#include "zub3/zub_event.h"
#include "zub3/zub_time.h"

namespace {

using Clock = std::chrono::steady_clock;

// A thread that fell this far behind its calls (a suspended machine, a
// stalled disk) skips the calls it missed rather than writing them at once.
const std::chrono::seconds kMostBehind(1);

} // namespace

Csim_calls::~Csim_calls()
{
    stop();
}

int Csim_calls::start(int workers, int callsPerSecond, int channels, const std::string &dir)
{
    if (workers < 1 || callsPerSecond < 1)
        return 0;
    m_file.reset(new Ccdr_day_file(dir));
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = false;
    }
    const uint32_t earliest = static_cast<uint32_t>(ZubGetCurrTimestamp());
    for (int w = 1; w <= workers; ++w) {
        try {
            m_threads.emplace_back(&Csim_calls::workerMain, this, w, workers, callsPerSecond, channels, earliest);
        } catch (const std::system_error &) {
            break; // no more threads to be had: fewer calls, but calls
        }
    }
    return static_cast<int>(m_threads.size());
}

long long Csim_calls::stop()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    for (std::thread &t : m_threads)
        t.join();
    m_threads.clear();
    return m_written.load();
}

void Csim_calls::workerMain(int worker, int workers, int callsPerSecond, int channels, uint32_t earliest)
{
    // The workers take turns: call k of the run, counted over all of them,
    // ends k / callsPerSecond seconds after the start, and belongs to
    // worker k % workers + 1.
    const Clock::time_point begin = Clock::now();
    const auto slotTime = [&](long long k) {
        return begin + std::chrono::microseconds(k * 1000000 / callsPerSecond);
    };
    Ccall_maker maker(static_cast<uint64_t>(earliest) << 8 | static_cast<uint64_t>(worker), channels);
    Ccall_record call;
    std::string why;
    for (long long k = worker - 1;; k += workers) {
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            if (m_wake.wait_until(lock, slotTime(k), [this] { return m_stop; }))
                return;
        }
        maker.next(earliest, static_cast<uint32_t>(ZubGetCurrTimestamp()), call);
        if (m_file->append(call, &why) == ERR_OK) {
            m_written.fetch_add(1);
        } else if (m_failed.fetch_add(1) == 0) {
            // Once: a full disk would otherwise say so a thousand times a second.
            ZubRaiseEvent(OSTRAND_EV_STATUS, ("Call records not written: " + why).c_str());
        }
        const Clock::time_point now = Clock::now();
        if (now - slotTime(k + workers) > kMostBehind) {
            const long long missed = (now - begin) * callsPerSecond / std::chrono::seconds(1);
            k += (missed - k) / workers * workers;
        }
    }
}

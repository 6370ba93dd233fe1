#include "sim_calls.h"

#include <algorithm>
#include <chrono>
#include <system_error>

#include "ostrand/events.h"
#include "zub3/zub_event.h"
#include "zub3/zub_time.h"

namespace {

using Clock = std::chrono::steady_clock;

// A thread that fell this far behind its calls (a suspended machine, a
// stalled disk) skips the calls it missed rather than setting them all up
// at once.
const std::chrono::seconds kMostBehind(1);

// The order of the heap of calls in progress: the one that ends first on top.
bool endsLater(const Ccall_record &a, const Ccall_record &b)
{
    return a.release_time > b.release_time;
}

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
    m_channels.reset(new Ccall_channels(channels));
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = false;
        m_inProgress.clear();
    }
    const uint32_t firstSetup = static_cast<uint32_t>(ZubGetCurrTimestamp());
    for (int w = 1; w <= workers; ++w) {
        try {
            m_threads.emplace_back(&Csim_calls::workerMain, this, w, workers, callsPerSecond, firstSetup);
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
    // The threads are gone: the calls they left in progress end now.
    const uint32_t now = static_cast<uint32_t>(ZubGetCurrTimestamp());
    std::sort(m_inProgress.begin(), m_inProgress.end(),
              [](const Ccall_record &a, const Ccall_record &b) { return a.release_time < b.release_time; });
    for (Ccall_record &call : m_inProgress) {
        Ccall_maker::endAt(now, call);
        write(call);
    }
    m_inProgress.clear();
    return m_written.load();
}

void Csim_calls::write(const Ccall_record &call)
{
    std::string why;
    if (m_file->append(call, &why) == ERR_OK) {
        m_written.fetch_add(1);
    } else if (m_failed.fetch_add(1) == 0) {
        // Once: a full disk would otherwise say so a thousand times a second.
        ZubRaiseEvent(OSTRAND_EV_STATUS, ("Call records not written: " + why).c_str());
    }
}

void Csim_calls::workerMain(int worker, int workers, int callsPerSecond, uint32_t firstSetup)
{
    // The workers take turns: call k of the run, counted over all of them,
    // is set up k / callsPerSecond seconds after the start, and belongs to
    // worker k % workers + 1. Whichever worker comes next writes the
    // records of the calls that have ended by then.
    const Clock::time_point begin = Clock::now();
    const auto slotTime = [&](long long k) {
        return begin + std::chrono::microseconds(k * 1000000 / callsPerSecond);
    };
    Ccall_maker maker(static_cast<uint64_t>(firstSetup) << 8 | static_cast<uint64_t>(worker), *m_channels);
    Ccall_record call;
    std::vector<Ccall_record> ended;
    for (long long k = worker - 1;; k += workers) {
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            if (m_wake.wait_until(lock, slotTime(k), [this] { return m_stop; }))
                return;
        }
        const uint32_t now = static_cast<uint32_t>(ZubGetCurrTimestamp());
        maker.next(now, call);
        ended.clear();
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_inProgress.push_back(call);
            std::push_heap(m_inProgress.begin(), m_inProgress.end(), endsLater);
            while (!m_inProgress.empty() && m_inProgress.front().release_time <= now) {
                std::pop_heap(m_inProgress.begin(), m_inProgress.end(), endsLater);
                ended.push_back(m_inProgress.back());
                m_inProgress.pop_back();
            }
        }
        for (const Ccall_record &done : ended)
            write(done);
        const Clock::time_point late = Clock::now();
        if (late - slotTime(k + workers) > kMostBehind) {
            const long long missed = (late - begin) * callsPerSecond / std::chrono::seconds(1);
            k += (missed - k) / workers * workers;
        }
    }
}

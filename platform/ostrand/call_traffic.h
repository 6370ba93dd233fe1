// Inside ostrand: made-up call traffic for the stand-in server.
//
// The stand-in has no real calls. To show how the console copes with a
// busy server, whose worker threads all report at once, it can run worker
// threads that walk made-up calls through their steps and raise one status
// event per step, as fast as the subscribers take them.
//
// Every text begins "Worker <w> event <n>: ", w from 1, n counting 1, 2, ...
// per worker, and ends with '.', so a reader can tell that none was lost,
// reordered or cut. Every 64th event is a call trace of 1 to 8 KiB, longer
// than many consoles take in one line.
#pragma once

#include <atomic>
#include <thread>
#include <vector>

class Ccall_traffic {
public:
    Ccall_traffic() = default;
    ~Ccall_traffic(); // stops
    Ccall_traffic(const Ccall_traffic &) = delete;
    Ccall_traffic &operator=(const Ccall_traffic &) = delete;

    // Starts `workers` threads (none for 0 or less) over `channels`
    // channels; the number that did start.
    int start(int workers, int channels);
    // Asks the workers to end and waits for them; the number of events they
    // raised in all.
    long long stop();

private:
    void workerMain(int worker, int channels);

    std::atomic<bool> m_stop{false};
    std::atomic<long long> m_raised{0};
    std::vector<std::thread> m_threads;
};

// How many workers VELMORA_SIM_WORKERS asks for: a whole number from 1 to
// kMaxSimWorkers, 0 when it is unset or anything else.
const int kMaxSimWorkers = 64;
int OstrandSimWorkers();

// The made-up calls set up per second, over all workers together, as
// VELMORA_SIM_CALLS_PER_SECOND asks: a whole number from 1 to
// kMaxSimCallsPerSecond; kDefaultSimCallsPerSecond when it is unset or
// anything else, as a mistyped VELMORA_SIM_WORKERS is taken for none.
const int kMaxSimCallsPerSecond = 1000;
const int kDefaultSimCallsPerSecond = 10;
int OstrandSimCallsPerSecond();

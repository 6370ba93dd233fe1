// Inside ostrand: the made-up calls' records.
//
// Beside the threads of Ccall_traffic, whose events go as fast as the
// console prints them, the stand-in sets up made-up calls at a steady rate
// and writes each call's record into the day's CDR file once the call has
// ended, on threads of their own: a console that is slow or paused must not
// hold back the records, as it would not on a real server. The threads
// sleep between their calls.
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "call_maker.h"
#include "cdr_day_file.h"

class Csim_calls {
public:
    Csim_calls() = default;
    ~Csim_calls(); // stops
    Csim_calls(const Csim_calls &) = delete;
    Csim_calls &operator=(const Csim_calls &) = delete;

    // Starts `workers` threads that between them set up callsPerSecond
    // calls a second (both at least 1), evenly spread, from now on, over
    // `channels` channels, appending each call's record to the day files in
    // dir (which ends in a separator and exists) once it has ended. Never
    // more calls are in progress than there are channels: the calls of
    // every thread share them, and a call that finds none free is refused.
    // The number of threads that did start.
    int start(int workers, int callsPerSecond, int channels, const std::string &dir);
    // Wakes the threads and waits for them, then ends the calls still in
    // progress, as a server that stops ends them, and writes their
    // records; the records written in all.
    long long stop();
    // The records that could not be written. The first failure of a run
    // is also raised as a status event, with its reason.
    long long failed() const { return m_failed.load(); }

private:
    void workerMain(int worker, int workers, int callsPerSecond, uint32_t firstSetup);
    // Appends the call's record, telling the first failure.
    void write(const Ccall_record &call);

    std::unique_ptr<Ccdr_day_file> m_file;
    std::unique_ptr<Ccall_channels> m_channels;
    std::mutex m_mutex; // guards m_stop, with m_wake, and m_inProgress
    std::condition_variable m_wake;
    bool m_stop = false;
    std::vector<Ccall_record> m_inProgress; // a heap, the call that ends first on top
    std::atomic<long long> m_written{0};
    std::atomic<long long> m_failed{0};
    std::vector<std::thread> m_threads;
};

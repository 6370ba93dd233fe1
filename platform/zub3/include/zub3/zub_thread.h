// Work that is started and runs on its own thread.
#pragma once

#include <atomic>
#include <mutex>
#include <thread>

#include "zub3/zub_types.h"

// Something whose work can be started. Run starts it and returns without
// waiting for the work to end; what the work is belongs to the class.
class Czub_task_mgr {
public:
    Czub_task_mgr() = default;
    virtual ~Czub_task_mgr();
    Czub_task_mgr(const Czub_task_mgr &) = delete;
    Czub_task_mgr &operator=(const Czub_task_mgr &) = delete;

    virtual EerrNo Run() = 0;
};

// One thread that runs threadMain once. A class that derives from it must
// make its thread end and call waitExit in its own destructor: by the time
// ~Czub_thread runs, the derived part that threadMain uses is gone (as a
// last resort ~Czub_thread still waits, so the thread is never left behind).
class Czub_thread {
public:
    Czub_thread() = default;
    virtual ~Czub_thread();
    Czub_thread(const Czub_thread &) = delete;
    Czub_thread &operator=(const Czub_thread &) = delete;

    // Starts the thread; ERR_INVALID when it was started before, ERR_FAIL
    // when no thread could be had.
    EerrNo start();
    // Returns once the thread has ended; at once when it never started or
    // was already waited for. Any number of threads may wait at once.
    // ERR_INVALID, without waiting, when called on the thread itself.
    EerrNo waitExit();
    // True from start until threadMain has returned.
    bool isRunning() const { return m_running.load(); }

protected:
    virtual void threadMain() = 0;

private:
    void runThread();

    std::mutex m_mutex; // guards m_thread and m_started
    std::thread m_thread;
    bool m_started = false;
    std::atomic<bool> m_running{false};
    // Set by the thread itself before threadMain, so that it can tell it is
    // waiting for itself without the mutex that a waiter may hold.
    std::atomic<std::thread::id> m_threadId{};
};

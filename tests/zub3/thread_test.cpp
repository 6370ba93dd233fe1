// Czub_thread: start once, waitExit returns only after the thread's work.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "zub3/zub_thread.h"

namespace {

class GatedThread : public Czub_thread {
public:
    ~GatedThread() override
    {
        release();
        waitExit();
    }
    void release()
    {
        if (!m_released.exchange(true))
            m_gate.set_value();
    }
    std::atomic<bool> finished{false};
    EerrNo selfWait = ERR_OK;

protected:
    void threadMain() override
    {
        m_gate.get_future().wait();
        selfWait = waitExit();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        finished = true;
    }

private:
    std::promise<void> m_gate;
    std::atomic<bool> m_released{false};
};

TEST(ConsoleHostThread, WaitExitReturnsAfterTheThreadEndedForEveryWaiter)
{
    GatedThread th;
    EXPECT_EQ(th.waitExit(), ERR_OK) << "not started: returns at once";
    ASSERT_EQ(th.start(), ERR_OK);
    EXPECT_EQ(th.start(), ERR_INVALID);
    EXPECT_TRUE(th.isRunning());

    const int kWaiters = 3;
    std::atomic<int> sawFinished{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < kWaiters; ++i)
        waiters.emplace_back([&] {
            th.waitExit();
            if (th.finished.load())
                sawFinished++;
        });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(th.isRunning());
    th.release();
    for (auto &w : waiters)
        w.join();
    EXPECT_EQ(sawFinished.load(), kWaiters);
    EXPECT_FALSE(th.isRunning());
    EXPECT_EQ(th.selfWait, ERR_INVALID) << "waiting for itself must not deadlock";
    EXPECT_EQ(th.start(), ERR_INVALID) << "a thread runs once";
}

} // namespace

// The base library's object ids and event bus.
//
// Subscriptions last for the life of the process, so every test uses event
// ids of its own and subscribers that outlive it.

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "zub3/zub_event.h"

namespace {

struct Recorder : Czub_obj {
    Recorder() : Czub_obj(ZubGetGlobalObjID(), nullptr) {}
    std::atomic<int> calls{0};
    std::mutex mutex;
    std::vector<std::string> texts;
    std::vector<uintptr_t> events;
    std::vector<Czub_obj *> subscribers;
};

void record(Czub_obj *subscriber, const char *text, uintptr_t event)
{
    Recorder *r = static_cast<Recorder *>(subscriber);
    std::lock_guard<std::mutex> lock(r->mutex);
    r->calls++;
    r->texts.push_back(text);
    r->events.push_back(event);
    r->subscribers.push_back(subscriber);
}

void count(Czub_obj *subscriber, const char *, uintptr_t)
{
    static_cast<Recorder *>(subscriber)->calls++;
}

// Kept alive for the rest of the process: the bus still knows them.
template <typename T> T &keep()
{
    return *new T;
}

TEST(ConsoleHostObjId, UniqueAndNonZeroAcrossThreads)
{
    const int kThreads = 8, kEach = 10000;
    std::vector<std::vector<unsigned>> ids(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&ids, t] {
            for (int i = 0; i < kEach; ++i)
                ids[t].push_back(ZubGetGlobalObjID());
        });
    for (auto &th : threads)
        th.join();
    std::set<unsigned> all;
    for (auto &v : ids)
        all.insert(v.begin(), v.end());
    EXPECT_EQ(all.size(), static_cast<size_t>(kThreads * kEach));
    EXPECT_EQ(all.count(0u), 0u);

    Czub_obj parent(ZubGetGlobalObjID(), nullptr);
    Czub_obj child(ZubGetGlobalObjID(), &parent);
    EXPECT_EQ(child.getParent(), &parent);
    EXPECT_EQ(parent.getParent(), nullptr);
    EXPECT_NE(child.getObjID(), parent.getObjID());
}

TEST(ConsoleHostEventBus, DeliversToEverySubscriberOfTheIdOnly)
{
    const unsigned kEvent = 70001, kOther = 70002;
    Recorder &a = keep<Recorder>();
    Recorder &b = keep<Recorder>();
    Recorder &other = keep<Recorder>();
    ASSERT_EQ(ZubSubEvent(kEvent, &a, record), ERR_OK);
    ASSERT_EQ(ZubSubEvent(kEvent, &b, record), ERR_OK);
    ASSERT_EQ(ZubSubEvent(kEvent, &a, record), ERR_OK); // again: still one delivery
    ASSERT_EQ(ZubSubEvent(kOther, &other, record), ERR_OK);
    EXPECT_EQ(ZubSubEvent(kEvent, &a, nullptr), ERR_INVALID);

    ZubRaiseEvent(kEvent, "first");
    ZubRaiseEvent(kOther, nullptr);
    ZubRaiseEvent(70003, "nobody listens");

    for (Recorder *r : {&a, &b}) {
        ASSERT_EQ(r->calls.load(), 1);
        EXPECT_EQ(r->texts[0], "first");
        EXPECT_EQ(r->events[0], kEvent);
        EXPECT_EQ(r->subscribers[0], r);
    }
    ASSERT_EQ(other.calls.load(), 1);
    EXPECT_EQ(other.texts[0], "") << "a null text arrives as an empty one";
    EXPECT_EQ(other.events[0], kOther);
}

TEST(ConsoleHostEventBus, RaisedFromManyThreadsWhileOthersSubscribe)
{
    const unsigned kEvent = 70101, kChurn = 70102;
    const int kRaisers = 8, kEach = 2000, kSubscribers = 3;
    std::vector<Recorder *> subscribers;
    for (int i = 0; i < kSubscribers; ++i) {
        subscribers.push_back(&keep<Recorder>());
        ASSERT_EQ(ZubSubEvent(kEvent, subscribers.back(), count), ERR_OK);
    }
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kRaisers; ++t)
        threads.emplace_back([&go] {
            while (!go.load()) {
            }
            for (int i = 0; i < kEach; ++i)
                ZubRaiseEvent(kEvent, "tick");
        });
    // Subscriptions to another id keep replacing the list under the raisers.
    std::vector<Recorder *> late;
    threads.emplace_back([&go, &late] {
        while (!go.load()) {
        }
        for (int i = 0; i < 200; ++i) {
            late.push_back(&keep<Recorder>());
            ZubSubEvent(kChurn, late.back(), count);
        }
    });
    go = true;
    for (auto &th : threads)
        th.join();
    for (Recorder *r : subscribers)
        EXPECT_EQ(r->calls.load(), kRaisers * kEach);
    ZubRaiseEvent(kChurn, "once");
    for (Recorder *r : late)
        EXPECT_EQ(r->calls.load(), 1);
}

// A callback that subscribes and raises must not deadlock on the bus; the
// new subscription counts from the next raise on, the one inside included.
Recorder *g_inner = nullptr;
std::atomic<int> g_outerCalls{0};

void subscribeAndRaise(Czub_obj *, const char *, uintptr_t)
{
    g_outerCalls++;
    ZubSubEvent(70202, g_inner, record);
    ZubRaiseEvent(70202, "from inside a callback");
}

TEST(ConsoleHostEventBus, CallbackMaySubscribeAndRaise)
{
    g_inner = &keep<Recorder>();
    Recorder &outer = keep<Recorder>();
    ASSERT_EQ(ZubSubEvent(70201, &outer, subscribeAndRaise), ERR_OK);
    ZubRaiseEvent(70201, "outer");
    EXPECT_EQ(g_outerCalls.load(), 1);
    ASSERT_EQ(g_inner->calls.load(), 1);
    EXPECT_EQ(g_inner->texts[0], "from inside a callback");
}

} // namespace

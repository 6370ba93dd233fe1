#include "zub3/zub_event.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace {

struct Subscription {
    unsigned event;
    Czub_obj *subscriber;
    PFN_ZUB_EVENT cb;
};

typedef std::vector<Subscription> SubscriptionList;

// Subscriptions are rare and events frequent, so the list is never changed
// in place: a subscription publishes a new list, and a raise takes the
// current one under the lock (one reference count) and walks it with the
// lock released. A callback that subscribes or raises therefore cannot
// deadlock, and a list being walked is never changed under the walker.
struct EventBus {
    std::mutex mutex;
    std::shared_ptr<const SubscriptionList> list = std::make_shared<SubscriptionList>();
};

EventBus &eventBus()
{
    // Never destroyed: a thread may still raise while statics are torn down.
    static EventBus *bus = new EventBus;
    return *bus;
}

std::atomic<unsigned> g_lastObjId{0};

} // namespace

unsigned ZubGetGlobalObjID()
{
    unsigned id;
    do {
        id = g_lastObjId.fetch_add(1, std::memory_order_relaxed) + 1;
    } while (id == 0);
    return id;
}

Czub_obj::Czub_obj(unsigned id, Czub_obj *parent) : m_id(id), m_parent(parent) {}

Czub_obj::~Czub_obj() = default;

EerrNo ZubSubEvent(unsigned event, Czub_obj *subscriber, PFN_ZUB_EVENT cb)
{
    if (!cb)
        return ERR_INVALID;
    EventBus &bus = eventBus();
    std::lock_guard<std::mutex> lock(bus.mutex);
    for (const Subscription &s : *bus.list) {
        if (s.event == event && s.subscriber == subscriber && s.cb == cb)
            return ERR_OK;
    }
    auto next = std::make_shared<SubscriptionList>(*bus.list);
    next->push_back(Subscription{event, subscriber, cb});
    bus.list = std::move(next);
    return ERR_OK;
}

EerrNo ZubRaiseEvent(unsigned event, const char *text)
{
    std::shared_ptr<const SubscriptionList> list;
    {
        EventBus &bus = eventBus();
        std::lock_guard<std::mutex> lock(bus.mutex);
        list = bus.list;
    }
    const char *delivered = text ? text : "";
    for (const Subscription &s : *list) {
        if (s.event == event)
            s.cb(s.subscriber, delivered, static_cast<uintptr_t>(event));
    }
    return ERR_OK;
}

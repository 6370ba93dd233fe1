// Object ids and the process-wide event bus.
#pragma once

#include <cstdint>

#include "zub3/zub_types.h"

// A process-wide id, never 0 and never given twice (until 2^32 ids wrap).
// Any thread may ask.
unsigned ZubGetGlobalObjID();

// Something that has an id and may hang below a parent; a null parent makes
// it a top-level object. It owns neither and frees nothing.
class Czub_obj {
public:
    Czub_obj(unsigned id, Czub_obj *parent);
    virtual ~Czub_obj();
    Czub_obj(const Czub_obj &) = delete;
    Czub_obj &operator=(const Czub_obj &) = delete;

    unsigned getObjID() const { return m_id; }
    Czub_obj *getParent() const { return m_parent; }

private:
    unsigned m_id;
    Czub_obj *m_parent;
};

// How an event is delivered: the subscriber handed to ZubSubEvent, the
// event's zero-terminated text (never null) and the event id. All three are
// pointer-sized so that a callback can be kept in any table of callbacks.
typedef void (*PFN_ZUB_EVENT)(Czub_obj *subscriber, const char *text, uintptr_t event);

// From now on cb(subscriber, text, event) runs for every `event` raised, on
// the raising thread. The same (event, subscriber, cb) a second time changes
// nothing. The subscriber must outlive its subscriptions: nothing withdraws
// them. ERR_INVALID when cb is null.
EerrNo ZubSubEvent(unsigned event, Czub_obj *subscriber, PFN_ZUB_EVENT cb);

// Runs every callback subscribed to `event`, in the order of subscription,
// on the calling thread, before it returns; null text is delivered as "".
// Any thread may raise, several at once. No lock is held while a callback
// runs, so a callback may itself subscribe or raise; a subscription made
// while an event is being delivered counts from the next raise on.
EerrNo ZubRaiseEvent(unsigned event, const char *text);

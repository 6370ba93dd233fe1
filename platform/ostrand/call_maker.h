// Inside ostrand: made-up calls, as a small company's server would see them.
//
// The stand-in has no real calls, but its CDR files must look like a real
// server's to whoever reads them: numbers of the usual shapes, calls that
// are answered, ring out or are never delivered, times in their order, and
// never more calls at once than the server has channels.
// A maker with the same seed, asked for calls in the same order with the
// same times over channels held alike, makes the same calls.
//
// Calls are made as they are set up, as a server meets them: a call takes a
// channel for its whole length when one is free, and is refused when none
// is, whatever its length would have been.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "call_record.h"

// The server's channels as the made-up calls hold them: each channel one
// call at a time, from its setup to its release. The makers of every
// worker share one, as their calls share the server's channels.
class Ccall_channels {
public:
    // Channels 1 to count (at least 1), all free.
    explicit Ccall_channels(int count) : m_freeFrom(count > 1 ? static_cast<size_t>(count) : 1, 0) {}

    // The first channel free from setup on, taken for the call until
    // release; 0 when every channel is busy at setup. From any thread.
    uint32_t take(uint32_t setup, uint32_t release);

private:
    std::mutex m_mutex;
    std::vector<uint32_t> m_freeFrom; // per channel: the release of the last call it carried
};

class Ccall_maker {
public:
    // Its calls hold channels of channels, which outlives the maker.
    Ccall_maker(uint64_t seed, Ccall_channels &channels) : m_state(seed), m_channels(channels) {}

    // The next call, set up at setup and ending when its ringing and talk
    // are over. A call that finds every channel busy at its setup is
    // refused there and then, as a full server refuses it: released at its
    // setup, never alerted.
    void next(uint32_t setup, Ccall_record &call);

    // A call still in progress at end (its setup at or before end), as
    // its record says when the server ends it there: released at end, the
    // ringing and talk after end gone, its charge that of the talk left.
    static void endAt(uint32_t end, Ccall_record &call);

private:
    uint64_t random();
    // 0 .. n - 1, for n > 0.
    uint32_t below(uint32_t n);
    uint32_t range(uint32_t lo, uint32_t hi) { return lo + below(hi - lo + 1); }
    bool percent(uint32_t p) { return below(100) < p; }
    void digits(char *out, size_t size, uint32_t count);
    void externalNumber(char (&out)[33], bool &international);
    void extension(char (&out)[33]);

    uint64_t m_state;
    Ccall_channels &m_channels;
    uint64_t m_calls = 0;
};

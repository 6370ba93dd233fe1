// Inside ostrand: made-up calls, as a small company's server would see them.
//
// The stand-in has no real calls, but its CDR files must look like a real
// server's to whoever reads them: numbers of the usual shapes, calls that
// are answered, ring out or are never delivered, times in their order.
// A maker with the same seed, asked for calls in the same order with the
// same times, makes the same calls.
#pragma once

#include <cstdint>

#include "call_record.h"

class Ccall_maker {
public:
    // Its calls use the server's channels 1 to channels (at least 1).
    Ccall_maker(uint64_t seed, int channels) : m_state(seed), m_channels(channels > 1 ? uint32_t(channels) : 1) {}

    // The next call, ending at release. It was set up no earlier than
    // earliest (clamped to release): a call cannot have started before the
    // server did, so the first calls of a run are short ones.
    void next(uint32_t earliest, uint32_t release, Ccall_record &call);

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
    uint32_t m_channels;
    uint64_t m_calls = 0;
};

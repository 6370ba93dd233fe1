// The calls' occupancies, gone through in time order.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "zub3/zub_big_mem.h"

// Keeps each occupancy [start, end) as its two ends, each with its line.
// An end takes 8 bytes, time and line in one number, where they fit (a
// time within 278 000 years of 1970, fewer than a million lines): half of
// what a time and a line take apart, and a million calls need fresh memory,
// which costs more than the work done with it. Should an end not fit, all
// of them are kept apart from then on.
class Coccupancies {
public:
    void reserve(size_t occupancies);
    // An occupancy holding at least one instant: start < end.
    void add(int64_t start, int64_t end, uint32_t line);

    // Goes through the instants where occupancies start or end, in time
    // order, an end before a start at the same instant (a call ending at t
    // and one starting at t are never in progress together). Between two
    // such instants the number of occupancies holding an instant stays the
    // same: stretch(from, to, count) tells it where it is above 0.
    // lineStart(line, count) tells each start with the number of its line's
    // occupancies holding that instant. Sorts what it keeps.
    template <typename Stretch, typename LineStart>
    void sweep(Stretch stretch, LineStart lineStart);

private:
    template <typename T>
    using Cvector = std::vector<T, Czub_big_allocator<T>>;
    struct Cend {
        int64_t time;
        uint32_t line;
    };
    static constexpr int kLineBits = 20;
    static constexpr int64_t kTimeReach = int64_t(1) << 43;
    static bool packable(int64_t time, uint32_t line)
    {
        return time >= -kTimeReach && time < kTimeReach && line < (uint32_t(1) << kLineBits);
    }
    static uint64_t pack(int64_t time, uint32_t line)
    {
        return static_cast<uint64_t>(time + kTimeReach) << kLineBits | line;
    }
    static Cend unpack(uint64_t packed)
    {
        return Cend{static_cast<int64_t>(packed >> kLineBits) - kTimeReach,
                    static_cast<uint32_t>(packed & ((uint64_t(1) << kLineBits) - 1))};
    }
    static Cend unpack(const Cend &end) { return end; }
    static bool earlier(const Cend &a, const Cend &b) { return a.time < b.time; }
    static bool earlier(uint64_t a, uint64_t b) { return a >> kLineBits < b >> kLineBits; }
    // Records mostly come in the order of their setup times, which leaves
    // nothing to sort of the starts. The ends then lie a call's length
    // from their place, and the seconds they fall in are few next to a
    // month of calls: counted into those seconds, they sort in two passes,
    // where a comparison sort took longer than all the rest of the sweep.
    template <typename End>
    static void sortByTime(Cvector<End> &ends);
    void unpackAll();

    template <typename Ends, typename Stretch, typename LineStart>
    static void sweep(Ends &starts, Ends &ends, Stretch stretch, LineStart lineStart);

    bool m_packed = true;
    Cvector<uint64_t> m_packedStarts;
    Cvector<uint64_t> m_packedEnds;
    Cvector<Cend> m_starts;
    Cvector<Cend> m_ends;
};

template <typename Stretch, typename LineStart>
void Coccupancies::sweep(Stretch stretch, LineStart lineStart)
{
    if (m_packed)
        sweep(m_packedStarts, m_packedEnds, stretch, lineStart);
    else
        sweep(m_starts, m_ends, stretch, lineStart);
}

template <typename Ends, typename Stretch, typename LineStart>
void Coccupancies::sweep(Ends &starts, Ends &ends, Stretch stretch, LineStart lineStart)
{
    sortByTime(starts);
    sortByTime(ends);

    std::vector<int64_t> lineInProgress;
    size_t s = 0, e = 0;
    int64_t inProgress = 0;
    int64_t previous = 0;
    // Every occupancy ends after it starts: the ends run out last.
    while (e < ends.size()) {
        const Cend nextEnd = unpack(ends[e]);
        const int64_t t = s < starts.size() && unpack(starts[s]).time < nextEnd.time ? unpack(starts[s]).time
                                                                                    : nextEnd.time;
        if (inProgress > 0)
            stretch(previous, t, inProgress);
        for (Cend end; e < ends.size() && (end = unpack(ends[e])).time == t; ++e) {
            --inProgress;
            --lineInProgress[end.line];
        }
        for (Cend start; s < starts.size() && (start = unpack(starts[s])).time == t; ++s) {
            ++inProgress;
            if (start.line >= lineInProgress.size())
                lineInProgress.resize(start.line + 1, 0);
            lineStart(start.line, ++lineInProgress[start.line]);
        }
        previous = t;
    }
}

template <typename End>
void Coccupancies::sortByTime(Cvector<End> &ends)
{
    const auto byTime = [](const End &a, const End &b) { return earlier(a, b); };
    if (std::is_sorted(ends.begin(), ends.end(), byTime))
        return;
    int64_t first = unpack(ends.front()).time, last = first;
    for (const End &end : ends) {
        first = std::min(first, unpack(end).time);
        last = std::max(last, unpack(end).time);
    }
    // In unsigned numbers: times far apart span more than int64_t holds.
    const uint64_t seconds = static_cast<uint64_t>(last) - static_cast<uint64_t>(first) + 1;
    if (seconds == 0 || seconds > 2 * uint64_t(ends.size()) + 65536) {
        std::sort(ends.begin(), ends.end(), byTime);
        return;
    }
    const auto second = [first](const End &end) {
        return static_cast<size_t>(static_cast<uint64_t>(unpack(end).time) - static_cast<uint64_t>(first));
    };
    std::vector<size_t> at(static_cast<size_t>(seconds) + 1, 0);
    for (const End &end : ends)
        ++at[second(end) + 1];
    for (size_t i = 1; i < at.size(); ++i)
        at[i] += at[i - 1];
    Cvector<End> sorted(ends.size());
    for (const End &end : ends)
        sorted[at[second(end)]++] = end;
    ends.swap(sorted);
}

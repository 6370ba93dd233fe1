// The calls' occupancies, gone through in time order.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "zub3/zub_big_mem.h"

// Keeps each occupancy [start, end) as its start, with its line, and its
// length: 12 bytes, time and line in one number, where they fit (a time
// within 278 000 years of 1970, fewer than a million lines, a length below
// 136 years): half of what times and lines take apart, and a million calls
// need fresh memory, which costs more than the work done with it. Should
// one not fit, all of them are kept apart from then on.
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

    // Records mostly come in the order of their setup times: then the ends
    // still to come are only those of the calls in progress, each found
    // again in the second it ends, within a ring of seconds (the longest
    // calls in a heap), and none has to be sorted.
    template <typename Starts, typename EndOf, typename Stretch, typename LineStart>
    static void sweepInStartOrder(const Starts &starts, EndOf endOf, Stretch stretch, LineStart lineStart);
    template <typename Ends>
    static bool inTimeOrder(const Ends &ends)
    {
        return std::is_sorted(ends.begin(), ends.end(), [](const typename Ends::value_type &a,
                                                           const typename Ends::value_type &b) { return earlier(a, b); });
    }

    bool m_packed = true;
    Cvector<uint64_t> m_packedStarts;
    Cvector<uint32_t> m_lengths;
    Cvector<Cend> m_starts;
    Cvector<Cend> m_ends;
};

template <typename Stretch, typename LineStart>
void Coccupancies::sweep(Stretch stretch, LineStart lineStart)
{
    if (m_packed && inTimeOrder(m_packedStarts)) {
        sweepInStartOrder(
            m_packedStarts, [this](size_t i) { return unpack(m_packedStarts[i]).time + int64_t(m_lengths[i]); },
            stretch, lineStart);
    } else if (m_packed) {
        Cvector<uint64_t> ends;
        ends.reserve(m_packedStarts.size());
        for (size_t i = 0; i < m_packedStarts.size(); ++i) {
            const Cend start = unpack(m_packedStarts[i]);
            ends.push_back(pack(start.time + int64_t(m_lengths[i]), start.line));
        }
        Cvector<uint32_t>().swap(m_lengths);
        sweep(m_packedStarts, ends, stretch, lineStart);
    } else if (inTimeOrder(m_starts)) {
        sweepInStartOrder(m_starts, [this](size_t i) { return m_ends[i].time; }, stretch, lineStart);
    } else {
        sweep(m_starts, m_ends, stretch, lineStart);
    }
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

template <typename Starts, typename EndOf, typename Stretch, typename LineStart>
void Coccupancies::sweepInStartOrder(const Starts &starts, EndOf endOf, Stretch stretch, LineStart lineStart)
{
    // The lines of the ends within the ring's reach of the last instant,
    // each in the slot of its second.
    const uint64_t kRing = uint64_t(1) << 14;
    const auto slot = [kRing](int64_t t) { return static_cast<size_t>(static_cast<uint64_t>(t) & (kRing - 1)); };
    std::vector<std::vector<uint32_t>> ring(kRing);
    size_t inRing = 0;
    std::vector<Cend> longer; // a heap, the earliest on top
    const auto later = [](const Cend &a, const Cend &b) { return a.time > b.time; };

    std::vector<int64_t> lineInProgress;
    size_t s = 0;
    int64_t inProgress = 0;
    int64_t previous = 0;
    while (s < starts.size() || inRing > 0 || !longer.empty()) {
        bool known = false;
        int64_t t = 0;
        if (s < starts.size()) {
            t = unpack(starts[s]).time;
            known = true;
        }
        if (!longer.empty() && (!known || longer.front().time < t)) {
            t = longer.front().time;
            known = true;
        }
        if (inRing > 0) {
            // Every end in the ring lies after previous and within its
            // reach: the first slot taken is the next of them.
            int64_t at = previous + 1;
            while ((!known || at < t) && ring[slot(at)].empty())
                ++at;
            if (!known || at < t)
                t = at;
        }
        if (inProgress > 0)
            stretch(previous, t, inProgress);
        if (inRing > 0) {
            std::vector<uint32_t> &ending = ring[slot(t)];
            for (uint32_t line : ending) {
                --inProgress;
                --lineInProgress[line];
            }
            inRing -= ending.size();
            ending.clear();
        }
        while (!longer.empty() && longer.front().time == t) {
            --inProgress;
            --lineInProgress[longer.front().line];
            std::pop_heap(longer.begin(), longer.end(), later);
            longer.pop_back();
        }
        for (Cend start; s < starts.size() && (start = unpack(starts[s])).time == t; ++s) {
            ++inProgress;
            if (start.line >= lineInProgress.size())
                lineInProgress.resize(start.line + 1, 0);
            lineStart(start.line, ++lineInProgress[start.line]);
            const int64_t end = endOf(s);
            // In unsigned numbers, as the length of a call is.
            if (static_cast<uint64_t>(end) - static_cast<uint64_t>(t) < kRing) {
                ring[slot(end)].push_back(start.line);
                ++inRing;
            } else {
                longer.push_back(Cend{end, start.line});
                std::push_heap(longer.begin(), longer.end(), later);
            }
        }
        previous = t;
    }
}

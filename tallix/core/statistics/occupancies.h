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
// one not fit, all of them are kept apart from then on. A second number,
// the key (a group's), may go with each: the traffic of the lines and
// the peaks of the groups come from one pass.
class Coccupancies {
public:
    // Keys are kept once asked for, before the first add.
    void keepKeys() { m_keyed = true; }
    void reserve(size_t occupancies);
    // An occupancy holding at least one instant: start < end.
    void add(int64_t start, int64_t end, uint32_t line, uint32_t key = 0);

    // Goes through the instants where occupancies start or end, in time
    // order, an end before a start at the same instant (a call ending at t
    // and one starting at t are never in progress together). Between two
    // such instants the number of occupancies holding an instant stays the
    // same: stretch(from, to, count) tells it where it is above 0.
    // lineStart(line, count) tells each start with the number of its line's
    // occupancies holding that instant, keyStart(key, count) the same of
    // its key where keys are kept. Reorders what it keeps.
    template <typename Stretch, typename LineStart, typename KeyStart>
    void sweep(Stretch stretch, LineStart lineStart, KeyStart keyStart);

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
    void unpackAll();

    // Records mostly come in the order of their setup times, which leaves
    // nothing to sort; else the occupancies are put in the order of their
    // starts, counted into the seconds they start in where those are few
    // next to the calls.
    template <typename Starts>
    void putInStartOrder(Starts &starts);
    template <typename T>
    static void permute(Cvector<T> &values, const std::vector<size_t> &to);

    // The ends still to come are only those of the calls in progress, each
    // found again in the second it ends, within a ring of seconds (the
    // longest calls in a heap): no end has to be sorted.
    template <typename Starts, typename EndOf, typename Stretch, typename LineStart, typename KeyStart>
    void sweepInStartOrder(const Starts &starts, EndOf endOf, Stretch stretch, LineStart lineStart,
                           KeyStart keyStart) const;

    bool m_packed = true;
    bool m_keyed = false;
    Cvector<uint64_t> m_packedStarts;
    Cvector<uint32_t> m_lengths;
    Cvector<Cend> m_starts;
    Cvector<int64_t> m_ends;
    Cvector<uint32_t> m_keys;
};

template <typename Stretch, typename LineStart, typename KeyStart>
void Coccupancies::sweep(Stretch stretch, LineStart lineStart, KeyStart keyStart)
{
    if (m_packed) {
        putInStartOrder(m_packedStarts);
        sweepInStartOrder(
            m_packedStarts, [this](size_t i) { return unpack(m_packedStarts[i]).time + int64_t(m_lengths[i]); },
            stretch, lineStart, keyStart);
    } else {
        putInStartOrder(m_starts);
        sweepInStartOrder(m_starts, [this](size_t i) { return m_ends[i]; }, stretch, lineStart, keyStart);
    }
}

template <typename T>
void Coccupancies::permute(Cvector<T> &values, const std::vector<size_t> &to)
{
    if (values.empty())
        return;
    Cvector<T> moved(values.size());
    for (size_t i = 0; i < values.size(); ++i)
        moved[to[i]] = values[i];
    values.swap(moved);
}

template <typename Starts>
void Coccupancies::putInStartOrder(Starts &starts)
{
    const auto time = [&starts](size_t i) { return unpack(starts[i]).time; };
    size_t i = 1;
    while (i < starts.size() && time(i - 1) <= time(i))
        ++i;
    if (i >= starts.size())
        return;
    int64_t first = time(0), last = first;
    for (size_t j = 0; j < starts.size(); ++j) {
        first = std::min(first, time(j));
        last = std::max(last, time(j));
    }
    // Where each goes, equal starts in the order they came.
    std::vector<size_t> to(starts.size());
    // In unsigned numbers: times far apart span more than int64_t holds.
    const uint64_t seconds = static_cast<uint64_t>(last) - static_cast<uint64_t>(first) + 1;
    if (seconds != 0 && seconds <= 2 * uint64_t(starts.size()) + 65536) {
        const auto second = [&](size_t j) {
            return static_cast<size_t>(static_cast<uint64_t>(time(j)) - static_cast<uint64_t>(first));
        };
        std::vector<size_t> at(static_cast<size_t>(seconds) + 1, 0);
        for (size_t j = 0; j < starts.size(); ++j)
            ++at[second(j) + 1];
        for (size_t s = 1; s < at.size(); ++s)
            at[s] += at[s - 1];
        for (size_t j = 0; j < starts.size(); ++j)
            to[j] = at[second(j)]++;
    } else {
        std::vector<size_t> order(starts.size());
        for (size_t j = 0; j < order.size(); ++j)
            order[j] = j;
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return time(a) < time(b); });
        for (size_t p = 0; p < order.size(); ++p)
            to[order[p]] = p;
    }
    permute(starts, to);
    permute(m_lengths, to);
    permute(m_ends, to);
    permute(m_keys, to);
}

template <typename Starts, typename EndOf, typename Stretch, typename LineStart, typename KeyStart>
void Coccupancies::sweepInStartOrder(const Starts &starts, EndOf endOf, Stretch stretch, LineStart lineStart,
                                     KeyStart keyStart) const
{
    // The occupancies of the ends within the ring's reach of the last
    // instant, each in the slot of its second.
    const uint64_t kRing = uint64_t(1) << 14;
    const auto slot = [kRing](int64_t t) { return static_cast<size_t>(static_cast<uint64_t>(t) & (kRing - 1)); };
    std::vector<std::vector<size_t>> ring(kRing);
    size_t inRing = 0;
    struct Clonger {
        int64_t time;
        size_t occupancy;
    };
    std::vector<Clonger> longer; // a heap, the earliest on top
    const auto later = [](const Clonger &a, const Clonger &b) { return a.time > b.time; };

    std::vector<int64_t> lineInProgress, keyInProgress;
    const auto ended = [&](size_t occupancy) {
        --lineInProgress[unpack(starts[occupancy]).line];
        if (m_keyed)
            --keyInProgress[m_keys[occupancy]];
    };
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
            std::vector<size_t> &ending = ring[slot(t)];
            for (size_t occupancy : ending)
                ended(occupancy);
            inProgress -= static_cast<int64_t>(ending.size());
            inRing -= ending.size();
            ending.clear();
        }
        while (!longer.empty() && longer.front().time == t) {
            ended(longer.front().occupancy);
            --inProgress;
            std::pop_heap(longer.begin(), longer.end(), later);
            longer.pop_back();
        }
        for (Cend start; s < starts.size() && (start = unpack(starts[s])).time == t; ++s) {
            ++inProgress;
            if (start.line >= lineInProgress.size())
                lineInProgress.resize(start.line + 1, 0);
            lineStart(start.line, ++lineInProgress[start.line]);
            if (m_keyed) {
                const uint32_t key = m_keys[s];
                if (key >= keyInProgress.size())
                    keyInProgress.resize(key + 1, 0);
                keyStart(key, ++keyInProgress[key]);
            }
            const int64_t end = endOf(s);
            // In unsigned numbers, as the length of a call is.
            if (static_cast<uint64_t>(end) - static_cast<uint64_t>(t) < kRing) {
                ring[slot(end)].push_back(s);
                ++inRing;
            } else {
                longer.push_back(Clonger{end, s});
                std::push_heap(longer.begin(), longer.end(), later);
            }
        }
        previous = t;
    }
}

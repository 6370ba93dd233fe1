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
    static bool packable(int64_t time, uint32_t line);
    static uint64_t pack(int64_t time, uint32_t line);
    static Cend unpack(uint64_t packed);
    static Cend unpack(const Cend &end) { return end; }
    // Packed ends sort by time as numbers do. Records mostly come in the
    // order of their setup times, which leaves nothing to sort.
    static void sortByTime(Cvector<uint64_t> &ends)
    {
        if (!std::is_sorted(ends.begin(), ends.end()))
            std::sort(ends.begin(), ends.end());
    }
    static void sortByTime(Cvector<Cend> &ends)
    {
        auto byTime = [](const Cend &a, const Cend &b) { return a.time < b.time; };
        if (!std::is_sorted(ends.begin(), ends.end(), byTime))
            std::sort(ends.begin(), ends.end(), byTime);
    }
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

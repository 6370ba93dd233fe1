// The delays of call set-up, kept compactly for their percentiles.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "zub3/zub_big_mem.h"
#include "tallix/core/cdr_stats.h"

// How many calls had each delay: the percentiles of all calls together
// without keeping a delay per call, which over a month of calls would take
// hundreds of megabytes. Delays are whole seconds, so the figures are
// exactly those of the delays themselves.
class Cdelay_counts {
public:
    // Once or twice a call: here, where the compiler can fold it into the
    // caller, for all but a delay longer than those met so far.
    void add(uint32_t delay)
    {
        ++m_count;
        m_sum += delay;
        if (delay < m_dense.size())
            ++m_dense[delay];
        else
            addLonger(delay);
    }
    Ccdr_delay_figures figures() const;

private:
    // Delays below this are counted in place, longer ones (rare) by value.
    static constexpr uint32_t kDense = 1u << 16;
    void addLonger(uint32_t delay);
    // The value of rank `rank`, counted from 1.
    uint32_t valueOfRank(uint64_t rank) const;

    std::vector<uint64_t> m_dense;
    std::map<uint32_t, uint64_t> m_sparse;
    uint64_t m_count = 0;
    uint64_t m_sum = 0;
};

// Keeps each call's post-dial delay (alert - setup) and answer delay
// (connect - setup) with the group it belongs to, if any: 8 bytes a delay, the
// group and the delay in one number. A percentile needs every value, and
// one flat array costs far less than one per group (a prefix of twelve
// digits makes nearly a group per call). A delay of more than 2^32 - 1
// seconds (136 years) counts as 2^32 - 1.
class Csetup_delays {
public:
    // Groups are numbered from 0 up; kNoGroup counts in the totals only.
    static constexpr uint32_t kNoGroup = UINT32_MAX;

    void reserve(size_t calls);
    void add(const Ccdr_record &record, uint32_t group);

    // The figures of every group, by the group numbers groupOf gives
    // (groupOf[n] for group n; kNoGroup and numbers beyond it: none), into
    // groups[...], and of all calls into total. Once, at the end: it
    // gives its memory back.
    void finish(const std::vector<uint32_t> &groupOf, std::vector<Ccdr_setup_figures *> &groups,
                Ccdr_setup_figures &total);

    // Mean, median and 95th percentile (nearest rank) of the values, which
    // it reorders.
    static Ccdr_delay_figures figuresOf(uint32_t *values, size_t count);

private:
    struct Ccounts {
        int64_t neverAlerted = 0;
        int64_t alertedNotAnswered = 0;
    };
    template <typename T>
    using Cvector = std::vector<T, Czub_big_allocator<T>>;

    static void spread(Cvector<uint64_t> &pairs, const std::vector<uint32_t> &groupOf, size_t groups,
                       std::vector<Ccdr_setup_figures *> &figures, Ccdr_delay_figures Ccdr_setup_figures::*which);

    // Of calls in a group only; the totals count every call's delay.
    Cvector<uint64_t> m_postDial; // group << 32 | delay
    Cvector<uint64_t> m_answer;
    Cdelay_counts m_allPostDial;
    Cdelay_counts m_allAnswer;
    std::vector<Ccounts> m_counts; // per group, the last for kNoGroup
    Ccounts m_noGroup;
};

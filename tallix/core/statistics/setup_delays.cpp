/*
 * Gathers two delays per call, setup to alert and setup to connect, and turns them into a mean,
 * median and 95th percentile for single groups and for the whole. While calls come in, a delay is
 * counted in a table for the totals and, if its call has a group, also stored in a flat array of
 * group and delay pairs. At the end the caller passes a map from the group numbers used while
 * adding to the final ones; the pairs are sorted by it and each group's slice is evaluated. That
 * step empties the pairs, so it must follow the last add.
 */
#include "setup_delays.h"

#include <algorithm>

namespace {

// Expects a delay of 0 or more, which add ensures by comparing the two times first.
uint32_t clamped(int64_t delay)
{
    return delay > int64_t(UINT32_MAX) ? UINT32_MAX : static_cast<uint32_t>(delay);
}

uint64_t pair(uint32_t group, uint32_t delay)
{
    return static_cast<uint64_t>(group) << 32 | delay;
}

// The rank of the percentile by nearest rank: ceil(percent / 100 * count),
// counted from 1.
uint64_t rankOf(uint64_t count, uint64_t percent)
{
    // Adding 99 before the division rounds up in whole numbers: 95 percent of 20 values gives 1999
    // / 100 = 19.
    return std::max<uint64_t>(1, (percent * count + 99) / 100);
}

// The value of that rank among values sorted up to it.
uint32_t nearestRank(uint32_t *values, size_t count, size_t percent)
{
    const size_t rank = static_cast<size_t>(rankOf(count, percent));
    std::nth_element(values, values + rank - 1, values + count);
    return values[rank - 1];
}

} // namespace

void Cdelay_counts::addLonger(uint32_t delay)
{
    if (delay >= kDense) {
        ++m_sparse[delay];
        return;
    }
    // Reached only for a delay at or past the table's end, so this resize can only grow it. Delay
    // 100 makes 200 entries; delay 40000 is capped at kDense, which still leaves room for it.
    m_dense.resize(std::min<size_t>(kDense, std::max<size_t>(64, size_t(delay) * 2)), 0);
    ++m_dense[delay];
}

uint32_t Cdelay_counts::valueOfRank(uint64_t rank) const
{
    // Table and map are both walked in rising delay, so the first delay at which the running count
    // reaches the rank is the answer. With two calls at 3 seconds and one at 7, rank 2 gives 3 and
    // rank 3 gives 7.
    uint64_t seen = 0;
    for (size_t delay = 0; delay < m_dense.size(); ++delay) {
        seen += m_dense[delay];
        if (seen >= rank)
            return static_cast<uint32_t>(delay);
    }
    for (const auto &counted : m_sparse) {
        seen += counted.second;
        if (seen >= rank)
            return counted.first;
    }
    return 0; // not reached: rank is at most the count
}

Ccdr_delay_figures Cdelay_counts::figures() const
{
    Ccdr_delay_figures figures;
    figures.count = static_cast<int64_t>(m_count);
    if (m_count == 0)
        return figures;
    figures.mean = static_cast<double>(m_sum) / static_cast<double>(m_count);
    figures.p95 = valueOfRank(rankOf(m_count, 95));
    figures.median = valueOfRank(rankOf(m_count, 50));
    return figures;
}

void Csetup_delays::reserve(size_t calls)
{
    m_postDial.reserve(calls);
    m_answer.reserve(calls);
}

void Csetup_delays::add(const Ccdr_record &record, uint32_t group)
{
    // kNoGroup is tested first because kNoGroup + 1 would wrap to 0.
    if (group != kNoGroup && group >= m_counts.size())
        m_counts.resize(group + 1);
    Ccounts &counts = group == kNoGroup ? m_noGroup : m_counts[group];
    const bool alerted = (record.flags & CDRF_ALERT_TIME) != 0;
    if (!alerted)
        ++counts.neverAlerted;
    else if (record.duration == 0)
        ++counts.alertedNotAnswered;
    if (!(record.flags & CDRF_SETUP_TIME))
        return;
    // An alert before the setup yields no delay, though the call stays in the counts above.
    if (alerted && record.alert_time >= record.setup_time) {
        const uint32_t delay = clamped(record.alert_time - record.setup_time);
        m_allPostDial.add(delay);
        if (group != kNoGroup)
            m_postDial.push_back(pair(group, delay));
    }
    if ((record.flags & CDRF_CONNECT_TIME) && record.connect_time >= record.setup_time) {
        const uint32_t delay = clamped(record.connect_time - record.setup_time);
        m_allAnswer.add(delay);
        if (group != kNoGroup)
            m_answer.push_back(pair(group, delay));
    }
}

Ccdr_delay_figures Csetup_delays::figuresOf(uint32_t *values, size_t count)
{
    Ccdr_delay_figures figures;
    figures.count = static_cast<int64_t>(count);
    if (count == 0)
        return figures;
    uint64_t sum = 0;
    for (size_t i = 0; i < count; ++i)
        sum += values[i];
    figures.mean = static_cast<double>(sum) / static_cast<double>(count);
    // The 95th first: nth_element leaves the values below it in front, where
    // the median is looked for next.
    figures.p95 = nearestRank(values, count, 95);
    figures.median = nearestRank(values, count, 50);
    return figures;
}

void Csetup_delays::spread(Cvector<uint64_t> &pairs, const std::vector<uint32_t> &groupOf, size_t groups,
                           std::vector<Ccdr_setup_figures *> &figures, Ccdr_delay_figures Ccdr_setup_figures::*which)
{
    // A counting sort by final group, the delays without one last: each
    // group's delays lie together.
    auto finalGroup = [&](uint64_t p) {
        const uint32_t raw = static_cast<uint32_t>(p >> 32);
        return raw < groupOf.size() && groupOf[raw] < groups ? groupOf[raw] : groups;
    };
    // Counts are stored one place to the right, so the running sums turn start[g] into the first
    // index of group g and start[g + 1] into its end. Final groups 1, 0, 1 of two give 0, 1, 2, 0
    // and then 0, 1, 3, 3: group 1 takes places 1 and 2.
    std::vector<size_t> start(groups + 2, 0);
    for (uint64_t p : pairs)
        ++start[finalGroup(p) + 1];
    for (size_t g = 1; g < start.size(); ++g)
        start[g] += start[g - 1];
    Cvector<uint32_t> delays(pairs.size());
    std::vector<size_t> next(start.begin(), start.end() - 1);
    for (uint64_t p : pairs)
        delays[next[finalGroup(p)]++] = static_cast<uint32_t>(p);
    // Swapping with an empty array frees the pairs before the percentiles are worked out; clear()
    // would keep the memory.
    Cvector<uint64_t>().swap(pairs);
    for (size_t g = 0; g < groups; ++g) {
        if (figures[g])
            figures[g]->*which = figuresOf(delays.data() + start[g], start[g + 1] - start[g]);
    }
}

void Csetup_delays::finish(const std::vector<uint32_t> &groupOf, std::vector<Ccdr_setup_figures *> &groups,
                           Ccdr_setup_figures &total)
{
    total = Ccdr_setup_figures();
    auto addCounts = [](Ccdr_setup_figures &figures, const Ccounts &counts) {
        figures.neverAlerted += counts.neverAlerted;
        figures.alertedNotAnswered += counts.alertedNotAnswered;
    };
    addCounts(total, m_noGroup);
    for (size_t raw = 0; raw < m_counts.size(); ++raw) {
        addCounts(total, m_counts[raw]);
        // Several raw groups may share one final group, as the hours of a day do, so their counts
        // are added up.
        if (raw < groupOf.size() && groupOf[raw] < groups.size() && groups[groupOf[raw]])
            addCounts(*groups[groupOf[raw]], m_counts[raw]);
    }
    spread(m_postDial, groupOf, groups.size(), groups, &Ccdr_setup_figures::postDial);
    spread(m_answer, groupOf, groups.size(), groups, &Ccdr_setup_figures::answer);
    total.postDial = m_allPostDial.figures();
    total.answer = m_allAnswer.figures();
}

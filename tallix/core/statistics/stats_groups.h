// The groups of the statistics and the set-up delays of every call.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "call_tally.h"
#include "setup_delays.h"
#include "tallix/core/cdr_stats.h"

// Sorts calls into the groups Ccdr_group_by asks for. Hours and days come
// from the statistics' own hours, which already hold the traffic within
// them; every other kind is a text per call (a line, a number's prefix,
// a direction's or a service's number), counted like the busiest numbers,
// its key going with the call's occupancy for its peak.
class Cstats_groups {
public:
    // timeKey of a call without a setup time, in add().
    static constexpr uint32_t kNoSetupTime = static_cast<uint32_t>(kCdrStatsMaxHours);

    explicit Cstats_groups(const Ccdr_group_by &groupBy);

    void reserve(size_t records);
    // Whether calls are grouped by a text, each group with a key.
    bool byText() const;
    // A call; timeKey is the number of its hour among those found so far
    // (kNoSetupTime, or Csetup_delays::kNoGroup once hours are cut). Its
    // occupancy is [setup, setup + length), length -1 for none. Its
    // group's key where byText(), else 0.
    uint32_t add(const Ccdr_record &record, uint32_t timeKey, int64_t length);
    // An occupancy of the group with that key starts while count of the
    // group's, itself among them, hold that instant.
    void keyStart(uint32_t key, int64_t count) { m_peaks[key] = std::max(m_peaks[key], count); }
    // After the last add, while stats.hours are still in the order found:
    // hourPosition[k] is where hour k goes once sorted.
    void finish(Ccdr_stats &stats, const std::vector<uint32_t> &hourPosition);

private:
    bool byTime() const;
    uint32_t keyOf(const Ccdr_record &record);
    void timeGroups(Ccdr_stats &stats, const std::vector<uint32_t> &hourPosition, std::vector<uint32_t> &groupOf);
    void textGroups(Ccdr_stats &stats, std::vector<uint32_t> &groupOf);

    Ccdr_group_by m_by;
    Csetup_delays m_delays;
    Ccall_tally m_names;
    std::vector<double> m_busySeconds; // per text
    std::vector<int64_t> m_peaks;
};

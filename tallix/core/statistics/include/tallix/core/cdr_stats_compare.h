// Two sets of records side by side: two days, two hour ranges, the records
// in view and those of other files.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tallix/core/cdr_import.h"

#include "tallix/core/cdr_stats_report.h"

struct Ccdr_stats;

// One row per figure: the figure, its value in mine and in other, and the
// difference mine - other, absolute (in the figure's unit; ASR in
// percentage points, "pp") and in per cent of other's value (a dash where
// other's is 0 or either has none). Then the calls set up in each hour of
// the day that either has calls in. Each cell has its bare number too, see
// Ccdr_stats_cell.
Ccdr_stats_table CdrStatsCompareTable(const Ccdr_stats &mine, const Ccdr_stats &other, const std::string &mineName,
                                      const std::string &otherName);

// The calls set up in each hour of the local clock's day, 00 to 23, all
// days together; a repeated hour counts with its first.
std::array<int64_t, 24> CdrStatsCallsByHourOfDay(const Ccdr_stats &stats);

// The statistics of the sources' records, counted as they are read, without
// a store: a store of their own would take longer to fill than the counting
// itself. The reading's result says what was read and whether it stopped;
// stats is left as it was after a stop or when nothing was read.
Ccdr_import_result CdrStatsOfFiles(const std::vector<Ccdr_import_source> &sources, Ccdr_stats &stats,
                                   Ccdr_import_progress *progress = nullptr);

// From a figure of the statistics to its calls: the view of exactly the
// records one group counts, within the view the statistics were taken of.
#pragma once

#include <string>

#include "tallix/core/cdr_stats.h"
#include "tallix/core/cdr_view.h"

// The records of within that the group holds, in within's order; its
// description adds the group's in words to within's. An hour's or a day's
// group is its span [start, end) of setup times, or with an empty name the
// calls without a setup time. Values are bound, never put into the SQL, and
// bound under names of their own, so that a view of a view works too.
Ccdr_view CdrGroupView(const Ccdr_view &within, const Ccdr_group_by &groupBy, const Ccdr_group_stats &group);
// The records of within whose caller (or called number) is number.
Ccdr_view CdrNumberWithinView(const Ccdr_view &within, bool caller, const std::string &number);

// The view of the calls behind row `row` of statistics table `which`
// (CDR_STATS_..., as CdrStatsTables lays it out, the groups in the order of
// stats.groups), within the view the statistics were taken of; false for a
// table whose rows are no calls, or a row it does not have.
bool CdrStatsRowView(const Ccdr_stats &stats, int which, size_t row, const Ccdr_view &within, Ccdr_view &view);

// The statistics window's words for what it counted. UTF-8.
#pragma once

#include <string>

#include "tallix/core/cdr_stats.h"
#include "tallix/core/cdr_view.h"

// The records in view in words: the view's description, else "all records"
// for every record, else its query.
std::string CdrStatsViewText(const Ccdr_view &view);

// "2 000 calls in view (all records); 24 hours of the local clock, from
// 2026-03-29 00:00:00 to 2026-03-30 00:00:00.", or what there is instead:
// no records, no setup times, more hours than are listed.
std::string CdrStatsSummaryText(const Ccdr_stats &stats, const std::string &viewText);

/*
 * Puts the outcome of a statistics run into a sentence or two for the reader: how many calls the
 * view holds, which hours they span, and whether the hours had to be left out.
 */
#include "tallix/core/stats_summary.h"

#include "tallix/core/cdr_record.h"
#include "tallix/core/cdr_stats_report.h"

std::string CdrStatsViewText(const Ccdr_view &view)
{
    if (!view.description.empty())
        return view.description;
    // A view without a description is recognised as the one of all records by its SQL alone; any
    // other shows its SQL.
    return view.sql == CdrAllRecordsView().sql ? "all records" : view.sql;
}

std::string CdrStatsSummaryText(const Ccdr_stats &stats, const std::string &viewText)
{
    if (stats.total.calls == 0)
        return "There are no records in view (" + viewText + "): there is nothing to count.";
    const std::string calls = stats.total.calls == 1 ? "1 call" : CdrStatsCountText(stats.total.calls) + " calls";
    std::string summary = calls + " in view (" + viewText + "); ";
    // An empty period is taken to mean that no call had a setup time to place it by.
    if (stats.periodEnd > stats.periodStart) {
        const size_t hours = stats.hours.size();
        summary += (hours == 1 ? std::string("1 hour") : std::to_string(hours) + " hours") +
                   " of the local clock, from " + CdrDateTimeText(stats.periodStart) + " to " +
                   CdrDateTimeText(stats.periodEnd) + ".";
    } else {
        summary += "none of them has a setup time.";
    }
    if (stats.hoursCut)
        summary += " The records span more than " + std::to_string(static_cast<unsigned long long>(kCdrStatsMaxHours)) +
                   " hours: no hour is listed.";
    return summary;
}

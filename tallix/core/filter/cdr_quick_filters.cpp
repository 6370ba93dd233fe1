#include "tallix/core/cdr_quick_filters.h"

#include "zub3/zub_time.h"

Ccdr_filter CdrNumberFilter(const std::string &number, Ccdr_filter::Where where, Ccdr_filter::How how)
{
    Ccdr_filter filter;
    filter.number = number;
    filter.where = where;
    filter.how = how;
    return filter;
}

Ccdr_filter CdrQuickSearchFilter(const std::string &text)
{
    return CdrNumberFilter(CdrTrimmed(text), Ccdr_filter::ANY_NUMBER, Ccdr_filter::CONTAINS);
}

std::vector<std::string> CdrNumberPrefixes(const std::string &number)
{
    // Characters, not bytes: a prefix never ends inside one.
    std::vector<size_t> ends;
    for (size_t at = 1; at <= number.size(); ++at) {
        if (at == number.size() || (static_cast<unsigned char>(number[at]) & 0xC0) != 0x80)
            ends.push_back(at);
    }
    std::vector<std::string> prefixes;
    for (size_t characters : {3u, 4u, 6u}) {
        if (ends.size() >= characters)
            prefixes.push_back(number.substr(0, ends[characters - 1]));
    }
    return prefixes;
}

bool CdrSetupHourFilter(const std::string &setupTime, Ccdr_filter &filter)
{
    ZubTimestamp time = 0, start = 0, end = 0;
    if (ZubStrToDateTime(CdrTrimmed(setupTime).c_str(), time) != ERR_OK)
        return false;
    ZubGetLocalHour(time, start, end);
    char first[ZUB_DATE_TIME_SIZE], last[ZUB_DATE_TIME_SIZE];
    ZubFormatDateTime(start, first);
    ZubFormatDateTime(end - 1, last);
    filter = Ccdr_filter();
    // Said as a minute to a time of the same day when that stands for the
    // same seconds; in full where it does not (an hour the clock repeats).
    const std::string plainFirst = first, plainLast = last;
    if (plainFirst.size() == 19 && plainLast.size() == 19) {
        Ccdr_filter minutes;
        minutes.setupFrom = plainFirst.substr(0, 16);
        minutes.setupTo = plainLast.substr(11, 5);
        Ccdr_filter_bounds bounds;
        if (CdrFilterBounds(minutes, bounds) && bounds.setupFrom == start && bounds.setupTo == end - 1) {
            filter = minutes;
            return true;
        }
    }
    filter.setupFrom = first;
    filter.setupTo = last;
    return true;
}

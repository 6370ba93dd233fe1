/*
 * Turns the typed start or end of a time range into seconds. Text is first trimmed, then matched
 * by shape alone, and the date or date-time it gives goes to ZubStrToDateTime, which decides
 * whether that moment exists. A form covering more than one second yields its first or last
 * second, as the caller asks. The functions share no state, and the output seconds are written
 * only on success.
 */
#include "tallix/core/cdr_time_bound.h"

#include <cstdio>
#include <initializer_list>

#include "zub3/zub_time.h"

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool digitsAt(const std::string &text, std::initializer_list<size_t> places)
{
    for (size_t i : places) {
        if (i >= text.size() || !isDigit(text[i]))
            return false;
    }
    return true;
}

// "YYYY-MM-DD" with digits where they belong; the calendar is checked when
// the date is read as a time.
bool looksLikeDate(const std::string &text, int &year, int &month, int &day)
{
    // The length test comes first so that the fixed positions exist, and the digit test keeps
    // std::stoi from throwing.
    if (text.size() != 10 || text[4] != '-' || text[7] != '-' || !digitsAt(text, {0, 1, 2, 3, 5, 6, 8, 9}))
        return false;
    year = std::stoi(text.substr(0, 4));
    month = std::stoi(text.substr(5, 2));
    day = std::stoi(text.substr(8, 2));
    return true;
}

bool looksLikeDate(const std::string &text)
{
    int year, month, day;
    return looksLikeDate(text, year, month, day);
}

// "HH:MM" of a clock: hours 00 to 23, minutes 00 to 59.
bool looksLikeTimeOfDay(const std::string &text)
{
    // With both hour characters known to be digits, text order is number order: "23" sorts before
    // "24" and passes, "24:00" does not.
    return text.size() == 5 && text[2] == ':' && digitsAt(text, {0, 1, 3, 4}) && text.compare(0, 2, "24") < 0 &&
           text[3] < '6';
}

bool dayStart(int year, int month, int day, int64_t &seconds)
{
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d 00:00:00", year, month, day);
    ZubTimestamp time = 0;
    if (ZubStrToDateTime(text, time) != ERR_OK)
        return false;
    seconds = time;
    return true;
}

bool readDay(const std::string &date, bool last, int64_t &seconds)
{
    int year, month, day;
    // The result is not tested: the caller must have matched the date already, or the three
    // numbers stay unset.
    looksLikeDate(date, year, month, day);
    int64_t start = 0;
    if (!dayStart(year, month, day, start))
        return false;
    if (!last) {
        seconds = start;
        return true;
    }
    // The day ends where the next one starts, whatever the clocks did
    // in between (a day may have 23 or 25 hours).
    int64_t next = 0;
    // The nearest candidate must come first: for 2023-02-28, trying the month before day 29 gives
    // the same end, but for 2024-02-28 it would swallow the 29th. For 2023-12-31, day 32 and month
    // 13 do not read, so 2024-01-01 is used.
    if (dayStart(year, month, day + 1, next) || dayStart(year, month + 1, 1, next) || dayStart(year + 1, 1, 1, next)) {
        seconds = next - 1;
        return true;
    }
    ZubTimestamp end = 0; // 9999-12-31 has no next day to read
    if (ZubStrToDateTime((date + " 23:59:59").c_str(), end) != ERR_OK)
        return false;
    seconds = end;
    return true;
}

// A minute of a day is its 60 seconds from where the clock shows it first,
// as a date-time of that minute's first second reads.
bool readMinute(const std::string &date, const std::string &timeOfDay, bool last, int64_t &seconds)
{
    ZubTimestamp start = 0;
    if (ZubStrToDateTime((date + " " + timeOfDay + ":00").c_str(), start) != ERR_OK)
        return false;
    seconds = last ? start + 59 : start;
    return true;
}

} // namespace

std::string CdrTrimmed(const std::string &text)
{
    const char *blanks = " \t\r\n";
    const size_t first = text.find_first_not_of(blanks);
    // Without this, substr would throw on an empty or all-blank text.
    if (first == std::string::npos)
        return std::string();
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

std::string CdrTimeBoundDay(const std::string &text)
{
    const std::string value = CdrTrimmed(text);
    const std::string date = value.substr(0, 10);
    // Only the blank after the date is checked, not what follows it.
    if (!looksLikeDate(date) || (value.size() > 10 && value[10] != ' '))
        return std::string();
    return date;
}

std::string CdrLocalDay(int64_t seconds)
{
    char text[ZUB_DATE_TIME_SIZE];
    ZubFormatDateTime(seconds, text);
    // A year of five digits moves the first dash off its place, so the result is empty.
    return CdrTimeBoundDay(std::string(text).substr(0, 10));
}

bool CdrIsTimeOfDay(const std::string &text)
{
    return looksLikeTimeOfDay(CdrTrimmed(text));
}

bool CdrReadTimeBound(const std::string &text, bool last, const std::string &day, int64_t &seconds)
{
    const std::string value = CdrTrimmed(text);
    if (looksLikeDate(value))
        return readDay(value, last, seconds);
    if (value.size() == 16 && value[10] == ' ' && looksLikeDate(value.substr(0, 10)) &&
        looksLikeTimeOfDay(value.substr(11)))
        return readMinute(value.substr(0, 10), value.substr(11), last, seconds);
    // An empty day fails the date test, which is how the overload without a day refuses "10:15".
    if (looksLikeTimeOfDay(value))
        return looksLikeDate(day) && readMinute(day, value, last, seconds);
    ZubTimestamp time = 0;
    // One second is its own first and last, so `last` plays no part here.
    if (value.empty() || ZubStrToDateTime(value.c_str(), time) != ERR_OK)
        return false;
    seconds = time;
    return true;
}

bool CdrReadTimeBound(const std::string &text, bool last, int64_t &seconds)
{
    return CdrReadTimeBound(text, last, std::string(), seconds);
}

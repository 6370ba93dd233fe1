// The setup time bounds of Query / Filter and tallix-report as typed:
// which forms they take and the seconds they stand for.
#pragma once

#include <cstdint>
#include <string>

// A filter's field without the blanks around it, as every field is read.
std::string CdrTrimmed(const std::string &text);

// The day a bound names: "YYYY-MM-DD" of a date, of a date with a time of
// day, or of a date-time; empty for "@seconds", a time of day alone and
// anything else.
std::string CdrTimeBoundDay(const std::string &text);

// The local day ("YYYY-MM-DD") that holds a time; empty past the years
// that dates reach.
std::string CdrLocalDay(int64_t seconds);

// A time of day alone, "HH:MM": it needs a day to stand for a time.
bool CdrIsTimeOfDay(const std::string &text);

// A setup time bound read as a time: the first second it covers, or with
// `last` the last second. A date alone ("YYYY-MM-DD") covers that day, a
// date with a time of day ("YYYY-MM-DD HH:MM") and a time of day alone
// ("HH:MM", on `day`, itself "YYYY-MM-DD") that minute; a date-time
// ("YYYY-MM-DD HH:MM:SS", with or without an offset) and "@seconds" are one
// second. Surrounding blanks are ignored. False for text of no such form,
// and for a time of day alone without a day.
bool CdrReadTimeBound(const std::string &text, bool last, const std::string &day, int64_t &seconds);
// The same without a day: a time of day alone does not read.
bool CdrReadTimeBound(const std::string &text, bool last, int64_t &seconds);

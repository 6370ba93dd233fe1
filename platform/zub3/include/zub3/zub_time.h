// Time stamps and their text form.
#pragma once

#include <cstdint>

#include "zub3/zub_types.h"

class Czub_tmp_str;

typedef int64_t ZubTimestamp; // seconds since 1970-01-01 00:00:00 UTC

ZubTimestamp ZubGetCurrTimestamp();

// Local time as "YYYY-MM-DD HH:MM:SS"; a wall-clock time that occurs twice
// carries its offset ("...±hhmm"); a year outside 0001-9999 is written as
// "@" and the seconds. At most 24 characters, never a comma or a quote.
// Replaces the content of out.
EerrNo ZubGetDateTimeStr(ZubTimestamp ts, Czub_tmp_str &out);
// The same text into a caller's buffer, zero-terminated; its length. For
// callers that write millions of times and keep them in fixed fields.
enum { ZUB_DATE_TIME_SIZE = 32 };
int ZubFormatDateTime(ZubTimestamp ts, char (&buf)[ZUB_DATE_TIME_SIZE]);
// Reads every text ZubGetDateTimeStr writes back to the same time. On
// malformed text: non-zero, ts unchanged.
EerrNo ZubStrToDateTime(const char *text, ZubTimestamp &ts);

// The hour of the local clock that holds ts, as the instants [start, end):
// start is the latest instant <= ts at which the clock reads HH:00:00, end
// the first one after start. Mostly 3600 s apart; where the clock is turned
// back the repeated hour is an hour of its own (ZubGetDateTimeStr(start)
// tells the two apart by their offsets), where it is turned forward by a
// whole hour the skipped hour has no instant, and a change by part of an
// hour makes its hour that much longer or shorter. Beyond the years
// ZubGetDateTimeStr writes as dates, the hours of UTC, the first starting
// at INT64_MIN, the last ending at INT64_MAX and holding it too.
void ZubGetLocalHour(ZubTimestamp ts, ZubTimestamp &start, ZubTimestamp &end);

// Results are cached per thread for speed. After changing the local zone
// while the program runs (TZ and tzset), call this: it re-reads the zone and
// makes every thread forget what it cached.
void ZubResetTimeZoneCache();

// Traffic statistics of call detail records: answered calls, durations,
// traffic in Erlang and simultaneous calls, per hour of the local clock and
// per external line, the numbers with the most calls, the delays of call
// set-up, and the same figures per group of the user's choosing.
//
// A call is one record; it is answered when its duration is above 0. Its
// occupancy is [setup_time, release_time) when it has both times and the
// release is not before the setup, else it has none (and still counts as
// a call). An hour is one of ZubGetLocalHour's; a call belongs to the hour
// of its setup time. The hours listed are those holding a setup time and
// those that calls in progress run into (a call from 23:50 to 01:10 makes
// 00:00 one); hours with neither are left out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tallix/core/cdr_record.h"

class Ccdr_store;
struct Ccdr_view;

// Beyond this many hours (over eleven years) no hour is listed: the other
// figures stay, and the work a bad time in a record can cause stays small.
constexpr size_t kCdrStatsMaxHours = 100000;
// How many callers and called numbers the lists of the busiest give.
const size_t kCdrStatsTopNumbers = 10;
// The memory the counts of calls per caller and called number may take
// together before they go on in temporary files (see Ccdr_stats_builder).
const size_t kCdrStatsNumberMemory = size_t(512) << 20;

struct Ccdr_call_counts {
    int64_t calls = 0;
    int64_t answered = 0;
    int64_t talkSeconds = 0; // the sum of duration

    void add(const Ccdr_record &record);
};

// Delays of call set-up in whole seconds, over the calls that have one.
// The median and the 95th percentile are nearest-rank: the value at rank
// ceil(p / 100 * count) of the delays in ascending order (of an even count,
// the median is the lower of the middle two).
struct Ccdr_delay_figures {
    int64_t count = 0; // 0: no mean, median or percentile
    double mean = 0;
    int64_t median = 0;
    int64_t p95 = 0;
};

struct Ccdr_setup_figures {
    // alert - setup, over calls with both times and a difference of 0 or more.
    Ccdr_delay_figures postDial;
    // connect - setup, likewise.
    Ccdr_delay_figures answer;
    int64_t neverAlerted = 0;       // calls without an alert time
    int64_t alertedNotAnswered = 0; // with one, and a duration of 0
};

// What the calls are grouped by, beside the fixed tables.
struct Ccdr_group_by {
    enum Kind { NONE, HOUR, DAY, LINE, DIRECTION, SERVICE, CALLER_PREFIX, CALLED_PREFIX };
    static constexpr int kMaxDigits = 12;

    Kind kind = NONE;
    int digits = 0; // a prefix's length, 1 to kMaxDigits

    // The prefix of number (a number shorter than digits is its own
    // prefix); empty for a blank number.
    static std::string prefixOf(const char *number, int digits);
};

// One group. An hour or a day of the local clock spans [start, end); any
// other group spans the whole period. A group named by no value (a blank
// number or line, the calls without a setup time) has an empty name.
struct Ccdr_group_stats {
    std::string name; // a time's text, a line, a number, a prefix
    int64_t start = 0;
    int64_t end = 0;
    Ccdr_call_counts counts;
    // An hour or a day: of every call's occupancy, as its hours count them;
    // any other group: of its own calls' occupancies.
    double busySeconds = 0; // the part of the occupancies within its span
    int64_t peak = 0;       // the most of the occupancies holding one instant
    Ccdr_setup_figures setup;

    double erlang() const;
};

// One hour of the local clock, [start, end).
struct Ccdr_hour_stats {
    int64_t start = 0;
    int64_t end = 0;
    Ccdr_call_counts counts; // the calls set up in it
    int64_t busySeconds = 0; // of every call's occupancy, the part within the hour
    int64_t peak = 0;        // the most occupancies holding one instant of it

    double erlang() const;
};

struct Ccdr_line_stats {
    std::string line; // as stored; empty for the calls without one
    Ccdr_call_counts counts;
    double busySeconds = 0; // its calls' occupancies
    int64_t peak = 0;       // the most of its calls' occupancies holding one instant
};

struct Ccdr_number_stats {
    std::string number;
    Ccdr_call_counts counts;
};

struct Ccdr_stats {
    Ccdr_call_counts total;
    int64_t withoutOccupancy = 0;
    Ccdr_call_counts withoutSetupTime;

    // In time order; empty (and hoursCut set) when there would be more than
    // kCdrStatsMaxHours.
    std::vector<Ccdr_hour_stats> hours;
    bool hoursCut = false;
    // From the first hour's start to the last one's end, as if none were
    // cut; both 0 without any hour.
    int64_t periodStart = 0;
    int64_t periodEnd = 0;
    // The hour with the most traffic, the earliest of equal ones; -1 when
    // no hour carries any.
    int busyHour = -1;

    // By line, bytewise, the empty line last.
    std::vector<Ccdr_line_stats> lines;
    // At most kCdrStatsTopNumbers each, most calls first, equal counts by
    // number; blank numbers are no callers or called numbers.
    std::vector<Ccdr_number_stats> topCallers;
    std::vector<Ccdr_number_stats> topCalled;

    // A line's traffic in Erlang over the whole period.
    double lineErlang(const Ccdr_line_stats &line) const;

    Ccdr_setup_figures setup; // of all calls
    // The groups asked for: hours and days in time order, the calls without
    // a setup time last; any other kind by calls, most first, equal ones by
    // name, the one without a name last. Each call is in exactly one group, except that with more than
    // kCdrStatsMaxHours hours there is no hour and no day.
    Ccdr_group_by groupBy;
    std::vector<Ccdr_group_stats> groups;
};

// Takes records one by one and works the figures out at the end. Of each
// record it keeps its occupancy's two ends (16 bytes, packed), and per
// distinct number some 40 to 60 bytes up to the numbers' memory limit;
// grouped, its two set-up delays (16 bytes), and grouped by anything but
// time, its occupancy once more for the group's peak (16 bytes). Past the limit the
// numbers are counted on in temporary files, split by number, and each
// file's busiest numbers are found at the end within the same limit: the
// top numbers stay exact (see Cbusiest_numbers).
class Ccdr_stats_builder {
public:
    explicit Ccdr_stats_builder(const Ccdr_group_by &groupBy = Ccdr_group_by());
    ~Ccdr_stats_builder();
    Ccdr_stats_builder(const Ccdr_stats_builder &) = delete;
    Ccdr_stats_builder &operator=(const Ccdr_stats_builder &) = delete;

    // The memory the counts per number may take, callers and called
    // numbers together (kCdrStatsNumberMemory unless told); before the
    // first add.
    void limitNumberMemory(size_t bytes);
    // Room for that many records, taken only as they come: the memory is
    // reserved, not used, and growing by copying is no longer needed.
    void reserve(size_t records);
    // The numbers are counted elsewhere (by a database that holds the
    // records): add() leaves them alone. Before the first add.
    void countNumbersElsewhere();
    // Their busiest, as finish() is to list them; before finish.
    void giveBusiest(std::vector<Ccdr_number_stats> callers, std::vector<Ccdr_number_stats> called);
    void add(const Ccdr_record &record);
    // Once, after the last add. When the numbers' temporary files could not
    // be made, written or read back, error() tells why and the lists of the
    // busiest numbers are empty; every other figure is whole.
    Ccdr_stats finish();
    const std::string &error() const;
    // Whether the numbers passed their memory and went to temporary files.
    bool numbersSpilled() const;

private:
    struct Cwork;
    std::unique_ptr<Cwork> m_work;
};

// The statistics of the records the view selects from the store (those the
// table shows: records with a number); the view selects from tbl_cdr. False, and the store's reason in
// error, when the store refuses the view's query or fails while running it,
// and the builder's error when its numbers' temporary files failed.
bool CdrStatsOfView(Ccdr_store &store, const Ccdr_view &view, Ccdr_stats &stats, std::string *error,
                    const Ccdr_group_by &groupBy = Ccdr_group_by());

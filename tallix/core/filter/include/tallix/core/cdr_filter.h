// Query / Filter: finding calls by time, number, line, direction and
// duration without writing SQL.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tallix/core/cdr_time_bound.h"
#include "tallix/core/cdr_view.h"

class Ccdr_store;

// What the user asks for, as given. Every criterion left at its default
// lets every record through; the records shown are those meeting all.
struct Ccdr_filter {
    enum Where { CALLER, DIALED, CALLED, ANY_NUMBER, CALLER_OR_CALLED };
    enum How { EXACT, BEGINS_WITH, CONTAINS };
    enum Answered { EITHER, ANSWERED, NOT_ANSWERED };
    // How the table shows the records, top first. Newest first is the
    // store's order with the last record on top, as every command shows
    // them; oldest first is the store's order itself. The others sort, ties
    // newest first.
    enum Order { NEWEST_FIRST, OLDEST_FIRST, LONGEST_FIRST, SHORTEST_FIRST, BY_CALLER, BY_CALLED };

    // Setup time bounds, both included, in the forms CdrReadTimeBound reads:
    // a date alone is the whole of that day, a minute the whole minute.
    std::string setupFrom;
    std::string setupTo;
    // "YYYY-MM-DD", the day of the data's first call: a bound that is a
    // time of day alone falls on it when the other bound names no day.
    std::string firstDay;

    std::string number; // empty: any number; compared byte for byte
    Where where = CALLER;
    How how = EXACT;

    bool anyLine = true;
    std::string line; // external_line, when anyLine is false

    bool anyDirection = true;
    int64_t direction = 0;

    Answered answered = EITHER; // answered: duration > 0

    // Whole seconds, both bounds included; empty: no bound.
    std::string durationFrom;
    std::string durationTo;

    Order order = NEWEST_FIRST;

    bool operator==(const Ccdr_filter &other) const;
    bool operator!=(const Ccdr_filter &other) const { return !(*this == other); }
};

// One input that does not read, said so that the user can put it right.
struct Ccdr_filter_problem {
    enum Field { SETUP_FROM, SETUP_TO, DURATION_FROM, DURATION_TO };
    Field field;
    std::string message; // names the accepted forms
    // The bound is a time of day alone, and neither the other bound nor
    // firstDay gives it a day: one who can find the data's first day may
    // give it and check again.
    bool wantsFirstDay = false;
};

// Every problem of the filter, at most one per field; none when it can run.
std::vector<Ccdr_filter_problem> CdrCheckFilter(const Ccdr_filter &filter);

// The filter's bounds read as numbers: what the view binds and what the
// record-by-record test (Ccdr_filter_matcher) compares with.
struct Ccdr_filter_bounds {
    bool hasSetupFrom = false, hasSetupTo = false;
    int64_t setupFrom = 0, setupTo = 0;
    bool hasDurationFrom = false, hasDurationTo = false;
    int64_t durationFrom = 0, durationTo = 0;
};

// False when CdrCheckFilter finds a problem.
bool CdrFilterBounds(const Ccdr_filter &filter, Ccdr_filter_bounds &bounds);

// True when a bound is a time of day alone and the other names no day:
// the bound then falls on firstDay.
bool CdrFilterNeedsFirstDay(const Ccdr_filter &filter);

// Whether a number criterion looks at a number column: 0 the caller, 1 the
// dialed, 2 the called number.
bool CdrFilterLooksAt(Ccdr_filter::Where where, int numberColumn);

// The view of the records the filter lets through, in its order; false
// (view untouched) when CdrCheckFilter finds a problem. Values are bound,
// never put into the SQL text. Its description says in words what it shows
// and, unless newest first, in which order; empty when it shows every
// record newest first, which is then CdrAllRecordsView() itself.
bool CdrFilterView(const Ccdr_filter &filter, Ccdr_view &view);

// The external lines (empty text included) and the directions the store
// holds, each sorted, for the filter's lists. One pass over the records for
// the lines; the directions come from their index.
void CdrFilterChoices(Ccdr_store &store, std::vector<std::string> &lines, std::vector<int64_t> &directions);

// The day ("YYYY-MM-DD", local) of the store's earliest setup time, for
// firstDay; false when no record has one that is a date.
bool CdrFirstSetupDay(Ccdr_store &store, std::string &day);

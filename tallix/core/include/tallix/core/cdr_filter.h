// Query / Filter: finding calls by time, number, line, direction and
// duration without writing SQL.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tallix/core/cdr_view.h"

class Ccdr_store;

// What the user asks for, as given. Every criterion left at its default
// lets every record through; the records shown are those meeting all.
struct Ccdr_filter {
    enum Where { CALLER, DIALED, CALLED, ANY_NUMBER };
    enum How { EXACT, BEGINS_WITH, CONTAINS };
    enum Answered { EITHER, ANSWERED, NOT_ANSWERED };

    // Setup time bounds, both included: a date-time text as the viewer
    // writes it, or a date alone ("YYYY-MM-DD") for the whole of that day.
    std::string setupFrom;
    std::string setupTo;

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

    bool operator==(const Ccdr_filter &other) const;
    bool operator!=(const Ccdr_filter &other) const { return !(*this == other); }
};

// One input that does not read, said so that the user can put it right.
struct Ccdr_filter_problem {
    enum Field { SETUP_FROM, SETUP_TO, DURATION_FROM, DURATION_TO };
    Field field;
    std::string message; // names the accepted forms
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

// The view of the records the filter lets through, newest on top like
// every command's; false (view untouched) when CdrCheckFilter finds a
// problem. Values are bound, never put into the SQL text. Its description
// says in words what it shows; empty when it shows every record.
bool CdrFilterView(const Ccdr_filter &filter, Ccdr_view &view);

// The external lines (empty text included) and the directions the store
// holds, each sorted, for the filter's lists. One pass over the records for
// the lines; the directions come from their index.
void CdrFilterChoices(Ccdr_store &store, std::vector<std::string> &lines, std::vector<int64_t> &directions);

// A setup time bound read as a time: the first second it covers (a date
// alone: its first second), or with `last` the last second (a date alone:
// the last second of that day). Surrounding blanks are ignored. False for
// text that does not read as a date-time, "@seconds" or a date.
bool CdrReadTimeBound(const std::string &text, bool last, int64_t &seconds);

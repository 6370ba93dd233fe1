// Which records a command shows: its own select of whole tbl_cdr rows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class Cdb_query;

// A select of all tbl_cdr columns, its parameters' values, and what it is
// in words. Commands that work on "the records in view" (statistics, say)
// run the view's query again on the store rather than read the table's
// texts.
struct Ccdr_view {
    struct Param {
        std::string name; // ":name"
        bool isText;
        std::string text;
        int64_t number;
    };

    std::string sql;
    std::vector<Param> params;
    std::string description; // e.g. "caller is 0911"; empty for all records
    // The table shows the rows top first in the order the select gives
    // them; otherwise the last one given is on top, as the store's order
    // shows newest first.
    bool shownAsGiven = false;

    // The same select of the same values, shown the same way.
    bool operator==(const Ccdr_view &other) const;
    bool operator!=(const Ccdr_view &other) const { return !(*this == other); }
    Ccdr_view &bindText(const char *name, const std::string &value);
    Ccdr_view &bindNumber(const char *name, int64_t value);
};

// Every record of the store, as Open and Query / All show them.
Ccdr_view CdrAllRecordsView();
// The calls that reached the talk stage (duration above 0), as Query /
// Call in talk stage shows them.
Ccdr_view CdrTalkView();
// The calls of one caller or one called number, matched exactly, as Query
// / Caller and Called show them.
Ccdr_view CdrCallerView(const std::string &number);
Ccdr_view CdrCalledView(const std::string &number);

// The same view with each record's row id in tbl_cdr after its columns
// (column CDR_COLUMNS): the same rows in the same order.
Ccdr_view CdrRowidView(const Ccdr_view &view);

// Prepares the view's query on query's database and binds its values;
// false when the store refuses it (getErrorInfo tells why).
bool CdrPrepareView(const Ccdr_view &view, Cdb_query &query);

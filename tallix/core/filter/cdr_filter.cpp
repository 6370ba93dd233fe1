#include "tallix/core/cdr_filter.h"

#include <algorithm>
#include <cstdlib>
#include <unordered_set>

#include "stowix2/db_query.h"
#include "tallix/core/cdr_columns.h"
#include "tallix/core/cdr_store.h"

namespace {

const char *const kTimeForms =
    "Use YYYY-MM-DD HH:MM:SS (a +hhmm or -hhmm offset may follow), YYYY-MM-DD HH:MM for the whole minute, "
    "HH:MM on the other bound's day or the first call's, YYYY-MM-DD for the whole day, or @seconds.";
const char *const kNoDay = "A time of day alone needs a day: a date in the other bound, or calls to take the "
                           "first one's day from. ";
const char *const kDurationForms = "Use whole seconds from 0 to 2147483647, e.g. 90.";
const int64_t kMaxDuration = 2147483647; // the store keeps durations as 32-bit numbers

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The day a bound that is a time of day alone falls on: the other bound's,
// else the data's first.
std::string dayFor(const std::string &other, const Ccdr_filter &filter)
{
    const std::string day = CdrTimeBoundDay(other);
    return day.empty() ? filter.firstDay : day;
}

bool readDuration(const std::string &text, int64_t &seconds)
{
    const std::string value = CdrTrimmed(text);
    if (value.empty() || value.size() > 10)
        return false;
    int64_t sum = 0;
    for (char c : value) {
        if (!isDigit(c))
            return false;
        sum = sum * 10 + (c - '0');
    }
    if (sum > kMaxDuration)
        return false;
    seconds = sum;
    return true;
}

// The smallest text above every text that begins with prefix, in the
// store's byte order: its last byte that can grow, grown, and nothing after
// it. False when there is none (every byte 0xFF): then nothing bounds the
// range from above.
bool prefixEnd(const std::string &prefix, std::string &end)
{
    end = prefix;
    while (!end.empty()) {
        unsigned char &last = reinterpret_cast<unsigned char &>(end.back());
        if (last < 0xFF) {
            ++last;
            return true;
        }
        end.pop_back();
    }
    return false;
}

// The columns a number is looked for in, by Ccdr_filter::Where.
const EcdrColumn kNumberColumns[3] = {CDRC_CALLER_NUMBER, CDRC_DIALED_NUMBER, CDRC_CALLED_NUMBER};

// The number condition: one test per column looked at. Each test on the
// caller or the called number alone can use that column's index.
std::string numberCondition(const Ccdr_filter &filter, Ccdr_view &view)
{
    std::string end;
    const bool bounded = filter.how == Ccdr_filter::BEGINS_WITH && prefixEnd(filter.number, end);
    view.bindText(":number", filter.number);
    if (bounded)
        view.bindText(":number_end", end);

    std::string condition;
    int tests = 0;
    for (int c = 0; c < 3; ++c) {
        if (!CdrFilterLooksAt(filter.where, c))
            continue;
        const std::string column = kCdrColumns[kNumberColumns[c]].name;
        std::string test;
        switch (filter.how) {
        case Ccdr_filter::EXACT: test = column + " = :number"; break;
        case Ccdr_filter::BEGINS_WITH:
            // A range instead of LIKE: it uses the index, compares bytes
            // exactly as "=" does, and has no wildcards to escape.
            test = column + " >= :number";
            if (bounded)
                test += " and " + column + " < :number_end";
            break;
        case Ccdr_filter::CONTAINS:
            // instr takes the number literally: % and _ are just characters.
            test = "instr(" + column + ", :number) > 0";
            break;
        }
        condition += (tests++ ? " or " : "") + test;
    }
    return tests > 1 ? "(" + condition + ")" : condition;
}

std::string numberWords(const Ccdr_filter &filter)
{
    static const char *const kWhere[5] = {"caller", "dialed number", "called number", "any number",
                                          "caller or called number"};
    static const char *const kHow[3] = {"is", "begins with", "contains"};
    return std::string(kWhere[filter.where]) + " " + kHow[filter.how] + " " + filter.number;
}

std::string setupWords(const Ccdr_filter &filter)
{
    const std::string from = CdrTrimmed(filter.setupFrom);
    const std::string to = CdrTrimmed(filter.setupTo);
    if (!from.empty() && from == to && CdrTimeBoundDay(from) == from)
        return "set up on " + from;
    // A time of day alone is on the day it was given.
    const std::string on = CdrFilterNeedsFirstDay(filter) ? "set up on " + filter.firstDay + " " : "set up ";
    if (to.empty())
        return on + "from " + from;
    if (from.empty())
        return on + "until " + to;
    return on + "from " + from + " to " + to;
}

// The column an order sorts on, ties newest first, or none for the store's
// order alone; and the words that name it, which the order of the store,
// newest on top, does without.
struct Corder {
    int column; // an EcdrColumn, or kStoreOrder
    bool descending;
    const char *words;
};
const int kStoreOrder = -1;
const Corder kOrders[] = {
    {kStoreOrder, false, ""},
    {kStoreOrder, false, "oldest first"},
    {CDRC_DURATION, true, "longest first"},
    {CDRC_DURATION, false, "shortest first"},
    {CDRC_CALLER_NUMBER, false, "by caller"},
    {CDRC_CALLED_NUMBER, false, "by called number"},
};

std::string orderBy(const Corder &order)
{
    if (order.column == kStoreOrder)
        return "rowid";
    return std::string(kCdrColumns[order.column].name) + (order.descending ? " desc" : "") + ", rowid desc";
}

std::string durationWords(int64_t from, int64_t to, bool hasFrom, bool hasTo)
{
    if (hasFrom && hasTo)
        return from == to ? "duration " + std::to_string(from) + " s"
                          : "duration " + std::to_string(from) + " to " + std::to_string(to) + " s";
    if (hasFrom)
        return "duration at least " + std::to_string(from) + " s";
    return "duration at most " + std::to_string(to) + " s";
}

} // namespace

bool Ccdr_filter::operator==(const Ccdr_filter &other) const
{
    return setupFrom == other.setupFrom && setupTo == other.setupTo && number == other.number &&
           where == other.where && how == other.how && anyLine == other.anyLine && line == other.line &&
           anyDirection == other.anyDirection && direction == other.direction && answered == other.answered &&
           durationFrom == other.durationFrom && durationTo == other.durationTo && firstDay == other.firstDay &&
           order == other.order;
}

bool CdrFilterNeedsFirstDay(const Ccdr_filter &filter)
{
    return (CdrIsTimeOfDay(filter.setupFrom) && CdrTimeBoundDay(filter.setupTo).empty()) ||
           (CdrIsTimeOfDay(filter.setupTo) && CdrTimeBoundDay(filter.setupFrom).empty());
}

bool CdrFilterLooksAt(Ccdr_filter::Where where, int numberColumn)
{
    switch (where) {
    case Ccdr_filter::ANY_NUMBER: return true;
    case Ccdr_filter::CALLER_OR_CALLED:
        return numberColumn == Ccdr_filter::CALLER || numberColumn == Ccdr_filter::CALLED;
    default: return static_cast<int>(where) == numberColumn;
    }
}

void CdrFilterChoices(Ccdr_store &store, std::vector<std::string> &lines, std::vector<int64_t> &directions)
{
    lines.clear();
    directions.clear();
    Cdb_query query(store.database());
    // A pass that collects the values costs a third of what "select
    // distinct" costs, which sorts a million texts to find ten.
    if (query.prepare("select external_line from tbl_cdr where external_line is not null") == ERR_OK) {
        std::unordered_set<std::string> seen;
        while (query.step() == ERR_ROW)
            seen.insert(query.getRow(0));
        lines.assign(seen.begin(), seen.end());
        std::sort(lines.begin(), lines.end());
    }
    // From one smallest value to the next through the index that begins
    // with the direction: a few lookups instead of a pass.
    if (query.prepare("with recursive d(v) as (select min(direction) from tbl_cdr union all "
                      "select (select min(direction) from tbl_cdr where direction > d.v) from d "
                      "where d.v is not null) select v from d where typeof(v) = 'integer'") == ERR_OK) {
        while (query.step() == ERR_ROW)
            directions.push_back(std::strtoll(query.getRow(0), nullptr, 10));
    }
}

bool CdrFirstSetupDay(Ccdr_store &store, std::string &day)
{
    Cdb_query query(store.database());
    if (query.prepare("select min(cdr_seconds(setup_time)) from tbl_cdr") != ERR_OK || query.step() != ERR_ROW ||
        !*query.getRow(0))
        return false;
    day = CdrLocalDay(std::strtoll(query.getRow(0), nullptr, 10));
    return !day.empty();
}

std::vector<Ccdr_filter_problem> CdrCheckFilter(const Ccdr_filter &filter)
{
    std::vector<Ccdr_filter_problem> problems;
    auto check = [&problems](const std::string &text, Ccdr_filter_problem::Field field, bool isTime, bool last,
                             const std::string &day, int64_t &value) {
        if (CdrTrimmed(text).empty())
            return false;
        if (isTime ? CdrReadTimeBound(text, last, day, value) : readDuration(text, value))
            return true;
        if (isTime && CdrIsTimeOfDay(text) && CdrTimeBoundDay(day).empty()) {
            problems.push_back({field, std::string(kNoDay) + kTimeForms, true});
            return false;
        }
        problems.push_back({field, std::string(isTime ? "Not a time. " : "Not a duration. ") +
                                       (isTime ? kTimeForms : kDurationForms)});
        return false;
    };

    // Both bounds are always checked, so that each wrong field is marked.
    int64_t from = 0, to = 0;
    bool hasFrom = check(filter.setupFrom, Ccdr_filter_problem::SETUP_FROM, true, false,
                         dayFor(filter.setupTo, filter), from);
    bool hasTo = check(filter.setupTo, Ccdr_filter_problem::SETUP_TO, true, true, dayFor(filter.setupFrom, filter), to);
    if (hasFrom && hasTo && from > to)
        problems.push_back({Ccdr_filter_problem::SETUP_TO, "Earlier than the time it starts from."});
    hasFrom = check(filter.durationFrom, Ccdr_filter_problem::DURATION_FROM, false, false, std::string(), from);
    hasTo = check(filter.durationTo, Ccdr_filter_problem::DURATION_TO, false, false, std::string(), to);
    if (hasFrom && hasTo && from > to)
        problems.push_back({Ccdr_filter_problem::DURATION_TO, "Shorter than the duration it starts from."});
    return problems;
}

bool CdrFilterBounds(const Ccdr_filter &filter, Ccdr_filter_bounds &bounds)
{
    if (!CdrCheckFilter(filter).empty())
        return false;
    bounds = Ccdr_filter_bounds();
    bounds.hasSetupFrom = CdrReadTimeBound(filter.setupFrom, false, dayFor(filter.setupTo, filter), bounds.setupFrom);
    bounds.hasSetupTo = CdrReadTimeBound(filter.setupTo, true, dayFor(filter.setupFrom, filter), bounds.setupTo);
    bounds.hasDurationFrom = readDuration(filter.durationFrom, bounds.durationFrom);
    bounds.hasDurationTo = readDuration(filter.durationTo, bounds.durationTo);
    return true;
}

bool CdrFilterView(const Ccdr_filter &filter, Ccdr_view &view)
{
    Ccdr_filter_bounds bounds;
    if (!CdrFilterBounds(filter, bounds))
        return false;

    Ccdr_view built;
    std::vector<std::string> conditions;
    std::vector<std::string> words;

    const int64_t setupFrom = bounds.setupFrom, setupTo = bounds.setupTo;
    const bool hasSetupFrom = bounds.hasSetupFrom, hasSetupTo = bounds.hasSetupTo;
    if (hasSetupFrom || hasSetupTo)
        words.push_back(setupWords(filter));

    // The cheap tests first, and the one an index serves first of all.
    if (!filter.number.empty()) {
        conditions.push_back(numberCondition(filter, built));
        words.push_back(numberWords(filter));
    }
    if (!filter.anyLine) {
        conditions.push_back("external_line = :line");
        built.bindText(":line", filter.line);
        words.push_back(filter.line.empty() ? "no external line" : "external line " + filter.line);
    }
    if (!filter.anyDirection) {
        conditions.push_back("direction = :direction");
        built.bindNumber(":direction", filter.direction);
        words.push_back("direction " + std::to_string(filter.direction));
    }
    if (filter.answered == Ccdr_filter::ANSWERED) {
        conditions.push_back("duration > 0");
        words.push_back("answered");
    } else if (filter.answered == Ccdr_filter::NOT_ANSWERED) {
        // Exactly the records "duration > 0" leaves out, those without a
        // duration included.
        conditions.push_back("(duration > 0) is not 1");
        words.push_back("not answered");
    }
    const int64_t durationFrom = bounds.durationFrom, durationTo = bounds.durationTo;
    const bool hasDurationFrom = bounds.hasDurationFrom, hasDurationTo = bounds.hasDurationTo;
    if (hasDurationFrom) {
        conditions.push_back("duration >= :duration_from");
        built.bindNumber(":duration_from", durationFrom);
    }
    if (hasDurationTo) {
        conditions.push_back("duration <= :duration_to");
        built.bindNumber(":duration_to", durationTo);
    }
    if (hasDurationFrom || hasDurationTo)
        words.push_back(durationWords(durationFrom, durationTo, hasDurationFrom, hasDurationTo));
    // Times compare as times: a text may carry an offset or be "@seconds".
    if (hasSetupFrom && hasSetupTo) {
        conditions.push_back("cdr_seconds(setup_time) between :setup_from and :setup_to");
    } else if (hasSetupFrom) {
        conditions.push_back("cdr_seconds(setup_time) >= :setup_from");
    } else if (hasSetupTo) {
        conditions.push_back("cdr_seconds(setup_time) <= :setup_to");
    }
    if (hasSetupFrom)
        built.bindNumber(":setup_from", setupFrom);
    if (hasSetupTo)
        built.bindNumber(":setup_to", setupTo);

    const Corder &order = kOrders[filter.order];
    if (conditions.empty() && filter.order == Ccdr_filter::NEWEST_FIRST) {
        view = CdrAllRecordsView();
        return true;
    }
    built.sql = "select * from tbl_cdr";
    for (size_t i = 0; i < conditions.size(); ++i)
        built.sql += (i ? " and " : " where ") + conditions[i];
    // Index searches give their rows in index order: the order is always
    // said, the store's own included.
    built.sql += " order by " + orderBy(order);
    // The store's order shows with the last record on top, as every other
    // command shows it; a sorted one top first.
    built.shownAsGiven = filter.order != Ccdr_filter::NEWEST_FIRST;
    if (*order.words)
        words.push_back(order.words);
    for (size_t i = 0; i < words.size(); ++i)
        built.description += (i ? ", " : "") + words[i];
    view = built;
    return true;
}

#include "tallix/core/cdr_group_view.h"

#include "tallix/core/cdr_record.h"
#include "tallix/core/cdr_stats_report.h"
#include "zub3/zub_str.h"
#include "zub3/zub_time.h"

namespace {

// A text column that ZubStrIsBlank calls blank: null, empty or only the
// blanks it knows.
std::string blank(const char *column)
{
    return std::string("trim(coalesce(") + column + ", ''), ' ' || char(9, 10, 11, 12, 13)) = ''";
}


class Cnarrowing {
public:
    explicit Cnarrowing(const Ccdr_view &within) : m_view(within)
    {
        // Parameter names not yet taken, however deep the views nest.
        m_prefix = ":g" + std::to_string(within.params.size()) + "_";
    }
    std::string text(const char *name, const std::string &value)
    {
        m_view.bindText((m_prefix + name).c_str(), value);
        return m_prefix + name;
    }
    std::string number(const char *name, int64_t value)
    {
        m_view.bindNumber((m_prefix + name).c_str(), value);
        return m_prefix + name;
    }
    Ccdr_view done(const std::string &condition, const std::string &words)
    {
        m_view.sql = "select * from (" + m_view.sql + "\n) where " + condition;
        m_view.description = m_view.description.empty() ? words : m_view.description + ", " + words;
        return m_view;
    }

private:
    Ccdr_view m_view;
    std::string m_prefix;
};

} // namespace

Ccdr_view CdrGroupView(const Ccdr_view &within, const Ccdr_group_by &groupBy, const Ccdr_group_stats &group)
{
    Cnarrowing view(within);
    const std::string &name = group.name;
    switch (groupBy.kind) {
    case Ccdr_group_by::HOUR:
    case Ccdr_group_by::DAY: {
        if (name.empty())
            return view.done("cdr_seconds(setup_time) is null", "without a setup time");
        const std::string from = view.number("from", group.start);
        const std::string to = view.number("to", group.end);
        return view.done("cdr_seconds(setup_time) >= " + from + " and cdr_seconds(setup_time) < " + to,
                         groupBy.kind == Ccdr_group_by::DAY ? "set up on " + name
                                                            : "set up from " + name + " to " + CdrDateTimeText(group.end));
    }
    case Ccdr_group_by::LINE:
        if (name.empty())
            return view.done(blank("external_line"), "no external line");
        return view.done("external_line = " + view.text("line", name), "external line " + name);
    case Ccdr_group_by::DIRECTION:
    case Ccdr_group_by::SERVICE: {
        const char *column = groupBy.kind == Ccdr_group_by::DIRECTION ? "direction" : "service";
        return view.done(std::string("coalesce(") + column + ", 0) = " + view.number(column, std::stoll(name)),
                         std::string(column) + " " + name);
    }
    case Ccdr_group_by::CALLER_PREFIX:
    case Ccdr_group_by::CALLED_PREFIX: {
        const bool caller = groupBy.kind == Ccdr_group_by::CALLER_PREFIX;
        const char *column = caller ? "caller_number" : "called_number";
        const std::string words = caller ? "caller" : "called number";
        if (name.empty())
            return view.done(blank(column), "no " + words);
        // A number shorter than the prefix is a group of its own: its first
        // digits are all of it.
        return view.done(std::string("substr(") + column + ", 1, " + view.number("digits", groupBy.digits) +
                             ") = " + view.text("prefix", name),
                         name.size() < static_cast<size_t>(groupBy.digits) ? words + " is " + name
                                                                           : words + " begins with " + name);
    }
    case Ccdr_group_by::NONE: break;
    }
    return within;
}

Ccdr_view CdrNumberWithinView(const Ccdr_view &within, bool caller, const std::string &number)
{
    Cnarrowing view(within);
    const char *column = caller ? "caller_number" : "called_number";
    return view.done(std::string(column) + " = " + view.text("number", number),
                     std::string(caller ? "caller is " : "called number is ") + number);
}

bool CdrStatsRowView(const Ccdr_stats &stats, int which, size_t row, const Ccdr_view &within, Ccdr_view &view)
{
    Ccdr_group_by by;
    Ccdr_group_stats group;
    switch (which) {
    case CDR_STATS_HOURS:
        by.kind = Ccdr_group_by::HOUR;
        if (row < stats.hours.size()) {
            group.name = CdrDateTimeText(stats.hours[row].start);
            group.start = stats.hours[row].start;
            group.end = stats.hours[row].end;
        } else if (row > stats.hours.size() || stats.withoutSetupTime.calls == 0) {
            return false;
        } // else the calls without a setup time, the table's last row
        break;
    case CDR_STATS_LINES:
        if (row >= stats.lines.size())
            return false;
        by.kind = Ccdr_group_by::LINE;
        group.name = stats.lines[row].line;
        break;
    case CDR_STATS_TOP_CALLERS:
    case CDR_STATS_TOP_CALLED: {
        const bool caller = which == CDR_STATS_TOP_CALLERS;
        const auto &top = caller ? stats.topCallers : stats.topCalled;
        if (row >= top.size())
            return false;
        view = CdrNumberWithinView(within, caller, top[row].number);
        return true;
    }
    case CDR_STATS_GROUPS:
        if (row >= stats.groups.size())
            return false;
        by = stats.groupBy;
        group = stats.groups[row];
        break;
    default: return false;
    }
    view = CdrGroupView(within, by, group);
    return true;
}

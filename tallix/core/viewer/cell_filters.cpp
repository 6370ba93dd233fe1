#include "tallix/core/cell_filters.h"

#include "tallix/core/cdr_quick_filters.h"

std::vector<Ccell_filter> CdrCellFilters(const std::vector<std::string> &row, EcdrColumn column)
{
    std::vector<Ccell_filter> entries;
    if (row.size() != static_cast<size_t>(CDR_COLUMNS) || column < 0 || column >= CDR_COLUMNS)
        return entries;
    const std::string &value = row[static_cast<size_t>(column)];
    const bool number = column == CDRC_CALLER_NUMBER || column == CDRC_DIALED_NUMBER || column == CDRC_CALLED_NUMBER;
    if (number && !value.empty()) {
        entries.push_back({"Calls from this number", CdrNumberFilter(value, Ccdr_filter::CALLER), false});
        // The number dialed was asked for by that name; any other is the
        // number the call went to.
        entries.push_back({"Calls to this number",
                           CdrNumberFilter(value, column == CDRC_DIALED_NUMBER ? Ccdr_filter::DIALED
                                                                               : Ccdr_filter::CALLED),
                           false});
        entries.push_back(
            {"Calls from or to this number", CdrNumberFilter(value, Ccdr_filter::CALLER_OR_CALLED), false});
        bool first = true;
        for (const std::string &prefix : CdrNumberPrefixes(value)) {
            entries.push_back({"Numbers beginning with " + prefix,
                               CdrNumberFilter(prefix, Ccdr_filter::ANY_NUMBER, Ccdr_filter::BEGINS_WITH), first});
            first = false;
        }
    } else if (column == CDRC_EXTERNAL_LINE) {
        Ccdr_filter line;
        line.anyLine = false;
        line.line = value;
        entries.push_back({"Calls on this line", line, false});
    }
    Ccdr_filter hour;
    if (CdrSetupHourFilter(row[CDRC_SETUP_TIME], hour))
        entries.push_back({"Calls set up in this hour", hour, !entries.empty()});
    return entries;
}

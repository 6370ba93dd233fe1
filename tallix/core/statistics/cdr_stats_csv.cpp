// The statistics' tables as text: tab-separated for the clipboard, CSV for
// a file.
#include "tallix/core/cdr_stats_report.h"

#include <cstdio>

#include "tallix/core/safe_file.h"

namespace {

std::string tsvField(const std::string &text)
{
    std::string field = text;
    for (char &c : field) {
        if (c == '\t' || c == '\n' || c == '\r')
            c = ' ';
    }
    return field;
}

std::string csvField(const std::string &text)
{
    const bool quote = text.find_first_of(",\"\r\n") != std::string::npos ||
                       (!text.empty() && (text.front() == ' ' || text.back() == ' '));
    if (!quote)
        return text;
    std::string field = "\"";
    for (char c : text) {
        if (c == '"')
            field += '"';
        field += c;
    }
    return field + '"';
}

// Whether a spreadsheet would read text as a number that is written
// otherwise: the leading 0 of "0221" or the + of "+49221" would be lost.
bool readAsAnotherNumber(const std::string &text)
{
    const size_t digitsFrom = !text.empty() && text[0] == '+' ? 1 : 0;
    if (text.size() <= digitsFrom || text.find_first_not_of("0123456789", digitsFrom) != std::string::npos)
        return false;
    return digitsFrom == 1 || (text[0] == '0' && text.size() > 1);
}

// What a spreadsheet should read: a figure's bare number, a text as it is;
// a text that would turn into a number as a formula giving the text. The
// formula's field is quoted as any field holding a quote: left bare, the
// quote after "=" can make a spreadsheet that guesses the separator take
// "=" for it.
std::string spreadsheetValue(const Ccdr_stats_cell &cell)
{
    if (!cell.figure && readAsAnotherNumber(cell.plain))
        return "=\"" + cell.plain + "\"";
    return cell.plain;
}

void appendTsvRow(std::string &out, const std::vector<Ccdr_stats_cell> &row)
{
    for (size_t i = 0; i < row.size(); ++i) {
        if (i > 0)
            out += '\t';
        out += tsvField(row[i].text);
    }
    out += '\n';
}

void appendCsvRow(std::string &out, const std::vector<Ccdr_stats_cell> &row)
{
    for (size_t i = 0; i < row.size(); ++i) {
        if (i > 0)
            out += ',';
        out += csvField(spreadsheetValue(row[i]));
    }
    out += "\r\n";
}

} // namespace

std::string CdrStatsTsv(const Ccdr_stats_table &table)
{
    std::string out;
    appendTsvRow(out, table.header);
    for (const std::vector<Ccdr_stats_cell> &row : table.rows)
        appendTsvRow(out, row);
    return out;
}

std::string CdrStatsCsv(const std::vector<Ccdr_stats_table> &tables)
{
    std::string out;
    for (const Ccdr_stats_table &table : tables) {
        appendCsvRow(out, {table.title});
        appendCsvRow(out, table.header);
        for (const std::vector<Ccdr_stats_cell> &row : table.rows)
            appendCsvRow(out, row);
        out += "\r\n";
    }
    return out;
}

bool CdrSaveStatsCsv(const char *path, const std::vector<Ccdr_stats_table> &tables, std::string *error)
{
    const std::string text = CdrStatsCsv(tables);
    Csafe_file file;
    bool saved = file.open(path);
    if (saved) {
        std::fwrite(text.data(), 1, text.size(), file.stream());
        saved = file.checkWrites() && file.commit();
    }
    if (!saved && error)
        *error = file.error();
    return saved;
}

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
        // There is no quoting in this format: a tab or line break inside a field would start a new
        // cell or row, so it becomes a space.
        if (c == '\t' || c == '\n' || c == '\r')
            c = ' ';
    }
    return field;
}

std::string csvField(const std::string &text)
{
    // Besides the characters with a meaning in CSV, a space at either end calls for quotes, since
    // some readers trim it. Quotes inside are doubled: 5" pipe becomes "5"" pipe".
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

template <typename Field>
void appendRow(std::string &out, const std::vector<std::string> &row, char separator, Field field,
               const char *lineEnd)
{
    for (size_t i = 0; i < row.size(); ++i) {
        if (i > 0)
            out += separator;
        out += field(row[i]);
    }
    out += lineEnd;
}

// The row with the table's columns of seconds in their places; row -1: the
// header.
std::vector<std::string> withSeconds(const Ccdr_stats_table &table, size_t row)
{
    // -1 turns into the largest size_t, which no row index reaches.
    const bool header = row == static_cast<size_t>(-1);
    const std::vector<std::string> &texts = header ? table.header : table.rows[row];
    std::vector<std::string> out;
    for (size_t c = 0; c < texts.size(); ++c) {
        out.push_back(texts[c]);
        for (const Ccdr_stats_table::Cseconds &column : table.seconds) {
            // after counts the table's own columns, not those put in here, so earlier insertions
            // do not shift it. A column shorter than the rows gives empty texts, which keeps later
            // cells in their place.
            if (column.after == c)
                out.push_back(header ? column.header : row < column.rows.size() ? column.rows[row] : std::string());
        }
    }
    return out;
}

} // namespace

std::string CdrStatsTsv(const Ccdr_stats_table &table)
{
    // The columns of seconds are left out here; CdrStatsCsv puts them in.
    std::string out;
    appendRow(out, table.header, '\t', tsvField, "\n");
    for (const std::vector<std::string> &row : table.rows)
        appendRow(out, row, '\t', tsvField, "\n");
    return out;
}

std::string CdrStatsCsv(const std::vector<Ccdr_stats_table> &tables)
{
    std::string out;
    for (const Ccdr_stats_table &table : tables) {
        appendRow(out, {table.title}, ',', csvField, "\r\n");
        appendRow(out, withSeconds(table, static_cast<size_t>(-1)), ',', csvField, "\r\n");
        for (size_t row = 0; row < table.rows.size(); ++row)
            appendRow(out, withSeconds(table, row), ',', csvField, "\r\n");
        // The empty line parts one table from the next.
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
        // The short-circuit keeps a file with failed writes from being committed; fwrite's own
        // result is left to checkWrites.
        saved = file.checkWrites() && file.commit();
    }
    if (!saved && error)
        *error = file.error();
    return saved;
}

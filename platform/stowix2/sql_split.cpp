#include "stowix2/sql_split.h"

#include <sqlite3.h>

#include <cstring>

namespace {

// The engine's tokenizer takes exactly these as blanks; a vertical tab,
// for one, is an unrecognised token to it, and must not be dropped here.
bool isSqlBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

void addStatement(std::vector<std::string> &out, const char *begin, const char *end)
{
    if (SqlTextIsBlank(begin, static_cast<size_t>(end - begin)))
        return;
    while (begin < end && isSqlBlank(*begin))
        ++begin;
    while (end > begin && isSqlBlank(end[-1]))
        --end;
    out.emplace_back(begin, end);
}

} // namespace

bool SqlTextIsBlank(const char *text, size_t length)
{
    if (!text)
        return true;
    const char *p = text;
    const char *const end = text + length;
    while (p < end) {
        if (isSqlBlank(*p) || *p == ';') {
            ++p;
        } else if (*p == '-' && p + 1 < end && p[1] == '-') {
            while (p < end && *p != '\n')
                ++p;
        } else if (*p == '/' && p + 1 < end && p[1] == '*') {
            // An unclosed comment runs to the end, as the engine reads it.
            p += 2;
            while (p < end && !(*p == '*' && p + 1 < end && p[1] == '/'))
                ++p;
            p = (p < end) ? p + 2 : end;
        } else {
            return false;
        }
    }
    return true;
}

std::vector<std::string> SplitSqlStatements(const char *text)
{
    std::vector<std::string> out;
    if (!text)
        return out;
    const char *start = text;
    std::string piece;
    for (const char *p = std::strchr(text, ';'); p; p = std::strchr(p + 1, ';')) {
        // A ";" ends a statement only where the engine says the text up to
        // it is complete: not inside a string, a quoted name, a comment or
        // the body of a trigger.
        piece.assign(start, p + 1);
        if (sqlite3_complete(piece.c_str())) {
            addStatement(out, start, p + 1);
            start = p + 1;
        }
    }
    addStatement(out, start, start + std::strlen(start));
    return out;
}

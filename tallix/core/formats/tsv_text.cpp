/*
 * Joins fields into one line, quoting only those whose own characters would break the cells apart.
 */
#include "tallix/core/tsv_text.h"

void CdrAppendTsvLine(std::string &out, const std::vector<std::string> &fields)
{
    for (size_t i = 0; i < fields.size(); ++i) {
        const std::string &field = fields[i];
        if (i)
            out += '\t';
        if (field.find_first_of("\t\r\n\"") == std::string::npos) {
            out += field;
            continue;
        }
        out += '"';
        for (char c : field) {
            // The field 5" pipe comes out as "5"" pipe".
            if (c == '"')
                out += '"';
            out += c;
        }
        out += '"';
    }
    out += '\n';
}

// Rows as text that spreadsheets paste into cells.
#pragma once

#include <string>
#include <vector>

// Appends one line: the fields split by tabs, ended by "\n". A field
// holding a tab, a line break or a double quote goes in double quotes, its
// own quotes doubled; any other field goes as it is.
void CdrAppendTsvLine(std::string &out, const std::vector<std::string> &fields);

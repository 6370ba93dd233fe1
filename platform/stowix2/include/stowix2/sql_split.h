// Splits SQL text into its statements, as the engine's own tokenizer sees
// them (strings, quoted names, comments and trigger bodies included).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// Each statement keeps its text as written, its closing ";" included when
// it has one, without surrounding blanks; pieces holding only blanks,
// comments and ";" are dropped. A last piece without ";" counts.
std::vector<std::string> SplitSqlStatements(const char *text);

// True when the first `length` bytes of `text` hold no statement: nothing
// but blanks (space, tab, CR, LF, FF), "--" and "/* */" comments, and ";".
bool SqlTextIsBlank(const char *text, size_t length);

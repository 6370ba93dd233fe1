// Splits SQL text into its statements, as the engine's own tokenizer sees
// them (strings, quoted names, comments and trigger bodies included).
#pragma once

#include <string>
#include <vector>

// Each statement keeps its text as written, without surrounding blanks;
// blank pieces and lone ";" are dropped. A last piece without ";" counts.
std::vector<std::string> SplitSqlStatements(const char *text);

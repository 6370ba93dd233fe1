// Running what a user types as SQL, the way the SQL console shows it.
#pragma once

#include <string>
#include <vector>

class Clocal_db;

// The most bytes a statement or a row line can have.
extern const int kSqlTextLimit;

enum ESqlInput {
    SQL_INPUT_EMPTY,   // nothing to run
    SQL_INPUT_REFUSED, // must not run; the refusal says why
    SQL_INPUT_RUN,     // run the statements in turn, stopping where one fails
};

// Decides what to run of the typed text (already trimmed): the text itself
// when it holds at most one statement, else each of its statements.
// Refused are a text too long to hold whole and one with a zero character:
// what is left after cutting may still be valid SQL that does something
// else ("delete from tbl_cdr -- ..." loses its "where" line).
ESqlInput SqlPlanInput(const std::string &typed, std::vector<std::string> &statements, std::string &refusal);

// Runs one statement and puts what the console shows of it in result: one
// line per row (its columns joined by ", ", then CR LF), else "Okay", else
// the engine's error text, which also follows any rows read before a
// failure. False when the statement failed.
bool SqlRunStatement(Clocal_db *db, const char *statement, std::string &result);

// The length of text[0, len) without a UTF-8 sequence cut short at its
// end, so that a cut line does not end in a replacement character.
int SqlWholeCharsLength(const char *text, int len);

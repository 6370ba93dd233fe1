// Whether the table is older than the store, and the status line that says
// so after what the last command said.
#include <gtest/gtest.h>

#include <string>

#include "tallix/core/cdr_store.h"
#include "tallix/core/status_line.h"
#include "tallix/core/table_state.h"

namespace {

// The values go in as changes, rows and schema. With schema left at 1 on both sides a case differs
// in its data alone; a 2 stands for tables or indexes made or dropped.
Ccdr_store_state state(long long changes, int64_t rows, long long schema = 1)
{
    return {changes, rows, schema};
}

TEST(TableState, OlderThanTheStoreOnceTheStoreHasChanged)
{
    struct Case {
        const char *name;
        Ccdr_store_state filled, now;
        std::string changed; // empty: the table is not older
    };
    const std::string kChanged = "The store has changed since this table was filled: ";
    // The wording follows from the differences. From (10, 10) to (13, 7) there are 3 changes and 3
    // rows fewer, so 3 rows deleted; to (12, 10) there are 2 changes with the row count unmoved,
    // so 2 rows changed. A row count of -1 means tbl_cdr is gone, which is said instead of the
    // schema change that comes with it.
    const Case cases[] = {
        {"nothing changed", state(10, 10), state(10, 10), ""},
        {"rows deleted", state(10, 10), state(13, 7), kChanged + "3 rows deleted. Query / All shows it"},
        {"a row inserted", state(10, 10), state(11, 11), kChanged + "1 row inserted. Query / All shows it"},
        {"rows updated", state(10, 10), state(12, 10), kChanged + "2 rows changed. Query / All shows it"},
        {"an index made", state(10, 10), state(10, 10, 2),
         kChanged + "tables or indexes were made or dropped. Query / All shows it"},
        {"the table dropped", state(10, 10), state(10, -1, 2), kChanged + "tbl_cdr is gone. Query / All shows it"},
    };
    for (const Case &c : cases) {
        Ctable_state table;
        table.filled(c.filled);
        EXPECT_FALSE(table.older()) << c.name;
        // compare() returns the answer and also keeps it: older() and changedText() take no state,
        // so they must be asked after it.
        EXPECT_EQ(table.compare(c.now), !c.changed.empty()) << c.name;
        EXPECT_EQ(table.older(), !c.changed.empty()) << c.name;
        EXPECT_EQ(table.changedText(), c.changed) << c.name;
        // Filled again, the table shows what the store holds.
        table.filled(c.now);
        EXPECT_FALSE(table.older()) << c.name;
        EXPECT_EQ(table.changedText(), "") << c.name;
        // Comparing with the state just filled in must not bring the old difference back.
        EXPECT_FALSE(table.compare(c.now)) << c.name;
    }
}

TEST(StatusLine, TheTablesNoteFollowsWhatWasSaidAndWarns)
{
    struct Case {
        const char *name;
        std::string said;
        bool warning;
        std::string note;
        std::string text;
        bool warns;
    };
    const Case cases[] = {
        {"said alone", "5 calls read from day.cdr", false, "", "5 calls read from day.cdr", false},
        {"a warning", "Not saved: disk full", true, "", "Not saved: disk full", true},
        {"said, then the note", "5 calls", false, "The store has changed", "5 calls. The store has changed", true},
        {"nothing said, the note", "", false, "The store has changed", "The store has changed", true},
        {"nothing at all", "", false, "", "", false},
    };
    for (const Case &c : cases) {
        Cstatus_line line;
        line.say(c.said, c.warning);
        // In text() the note follows the words said, joined by ". " when both are there, and it
        // makes the line warn even if say() gave no warning.
        line.setTableNote(c.note);
        EXPECT_EQ(line.text(), c.text) << c.name;
        EXPECT_EQ(line.warns(), c.warns) << c.name;
        // What was said is kept apart from the note, to be said again.
        EXPECT_EQ(line.said(), c.said) << c.name;
        EXPECT_EQ(line.saidWarning(), c.warning) << c.name;
        line.setTableNote("");
        // An empty note takes the note away, so "5 calls" stands alone again and no longer warns.
        EXPECT_EQ(line.text(), c.said) << c.name;
        EXPECT_EQ(line.warns(), c.warning) << c.name;
    }
}

} // namespace

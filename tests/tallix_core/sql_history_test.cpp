// Calling back the inputs run in the SQL console.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tallix/core/sql_history.h"

namespace {

// Steps through a history as the keys would: "^" older, "v" newer, "=x"
// the user types x over what is shown, "+" the input shown runs.
std::vector<std::string> walk(Csql_history &history, const std::vector<std::string> &steps)
{
    // This holds the text on display. older() and newer() take it by reference and may replace it,
    // so what the user typed reaches the history through the same variable that brings the answer
    // back.
    std::string input;
    std::vector<std::string> shown;
    for (const std::string &step : steps) {
        if (step == "^")
            history.older(input);
        else if (step == "v")
            history.newer(input);
        else if (step == "+")
            history.add(input), input.clear();
        else
            input = step.substr(1);
        // Recorded after each step, so the result is as long as the steps, and a "+" leaves an
        // empty text at its place.
        shown.push_back(input);
    }
    return shown;
}

TEST(SqlHistory, CallsBackTheInputsRunInTurn)
{
    struct Case {
        const char *name;
        std::vector<std::string> steps;
        std::vector<std::string> shown;
    } const cases[] = {
        {"nothing run yet", {"=draft", "^", "v"}, {"draft", "draft", "draft"}},
        {"back to the oldest and no further, then forward to the draft",
         {"=a", "+", "=b", "+", "=draft", "^", "^", "^", "v", "v", "v"},
         {"a", "", "b", "", "draft", "b", "a", "a", "b", "draft", "draft"}},
        {"an entry called back and changed runs as a new entry; the old one stays",
         {"=a", "+", "^", "=a2", "+", "^", "^", "v"}, {"a", "", "a", "a2", "", "a2", "a", "a2"}},
        {"changes to an entry called back are not kept when stepping on",
         {"=a", "+", "=b", "+", "^", "=b changed", "^", "v"}, {"a", "", "b", "", "b", "b changed", "a", "b"}},
        {"the same input twice in a row is one entry", {"=a", "+", "=a", "+", "^", "^"}, {"a", "", "a", "", "a", "a"}},
        {"running starts again below the newest", {"=a", "+", "=b", "+", "^", "^", "+", "^"},
         {"a", "", "b", "", "b", "a", "", "a"}},
    };
    for (const Case &c : cases) {
        // A fresh history for each case, since entries left from the one before would be called
        // back too.
        Csql_history history;
        EXPECT_EQ(walk(history, c.steps), c.shown) << c.name;
    }
}

TEST(SqlHistory, KeepsTheNewestEntriesOnly)
{
    Csql_history history;
    // Five more than the history holds: "select 0" to "select 4" fall out, and "select 5" becomes
    // the oldest entry left.
    for (int i = 0; i < Csql_history::MAX_ENTRIES + 5; ++i)
        history.add("select " + std::to_string(i));
    std::string input;
    int steps = 0;
    // older() gives false once nothing older is left and leaves the input alone, so the loop ends
    // with the oldest entry still in it.
    while (history.older(input))
        ++steps;
    EXPECT_EQ(steps, Csql_history::MAX_ENTRIES);
    EXPECT_EQ(input, "select 5");
}

} // namespace

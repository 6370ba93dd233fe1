// The inputs run in the SQL console since the viewer started, for calling
// back with Ctrl+Up and Ctrl+Down. Nothing is kept between runs.
#pragma once

#include <deque>
#include <string>

class Csql_history {
public:
    // The oldest entries go beyond this many.
    enum { MAX_ENTRIES = 1000 };

    // An input that ran becomes the newest entry (once, when it repeats the
    // newest), and calling back starts again below it.
    void add(const std::string &input);

    // Steps to the entry before (older) or after (newer) the one shown and
    // puts it in text; false, text untouched, when there is none. text
    // holds what the input shows: when stepping away from the input being
    // written, it is kept, and given back when stepping below the newest
    // entry again. Changes to an entry called back are not kept in it: the
    // changed text becomes an entry of its own when it runs.
    bool older(std::string &text);
    bool newer(std::string &text);

private:
    std::deque<std::string> m_entries; // oldest first
    size_t m_shown = 0;                // m_entries.size(): the input being written
    std::string m_draft;
};

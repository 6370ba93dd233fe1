/*
 * Builds the sentences a status bar shows after a command, as UTF-8 text made from counts, file
 * outcomes and store states passed in. The functions keep no state and call nothing on a store, so
 * they can be called in any order. Counts go through CdrGroupedCount, mostly by way of
 * CdrCallsText, which picks singular or plural. What went wrong with an opened file is worded in
 * one helper, so the status line and the report line agree. Optional parts are added only when
 * they have something to say.
 */
#include "tallix/core/status_text.h"

#include <algorithm>

#include "tallix/core/cdr_store.h"

namespace {

// The dash is spelled as UTF-8 bytes, so the text does not depend on the encoding the source is
// compiled in.
const char *const kDash = " \xE2\x80\x94 "; // an em dash between spaces

// What went wrong with a file chosen for Open; null when nothing did.
const char *fileProblem(const Ccdr_file_outcome &file)
{
    switch (file.result) {
    case Ccdr_file_outcome::NOT_OPENED: return "could not be opened";
    case Ccdr_file_outcome::NOT_CDR: return "not a .cdr or .csv file, skipped";
    case Ccdr_file_outcome::READ: break;
    }
    // Null comes back only for a file that was read and gave rows; callers must test for it before
    // appending the result to a string.
    return file.rows == 0 ? "no calls in it" : nullptr;
}

} // namespace

std::string CdrCallsText(int64_t count)
{
    return CdrGroupedCount(count) + (count == 1 ? " call" : " calls");
}

std::string CdrShownText(int64_t shown, int64_t total, const std::string &description)
{
    if (total < 0) // the store could not tell
        return CdrCallsText(shown) + (description.empty() ? "" : kDash + description);
    // A description keeps the long form even when the counts match: 5 of 5 with "caller is 0911"
    // gives "5 of 5 calls — caller is 0911".
    if (description.empty() && shown == total)
        return CdrCallsText(total);
    std::string text = CdrGroupedCount(shown) + " of " + CdrCallsText(total);
    if (!description.empty())
        text += kDash + description;
    return text;
}

std::string CdrOpenText(const std::vector<Ccdr_file_outcome> &files)
{
    int64_t rows = 0;
    int read = 0;
    std::string readName;
    std::string problems;
    for (const Ccdr_file_outcome &file : files) {
        if (file.result == Ccdr_file_outcome::READ) {
            rows += file.rows;
            ++read;
            // Holds the last file read, which is the right name only because it is used when
            // exactly one was read.
            readName = file.name;
        }
        // A file read without rows counts as read and is listed here too: "0 calls read from a.cdr
        // — a.cdr: no calls in it".
        const char *problem = fileProblem(file);
        if (problem)
            problems += (problems.empty() ? "" : "; ") + file.name + ": " + problem;
    }
    // False for an empty list as well. A file that could not be opened counts as tried, so alone
    // it gives "0 calls read" and its problem.
    const bool tried = std::any_of(files.begin(), files.end(), [](const Ccdr_file_outcome &file) {
        return file.result != Ccdr_file_outcome::NOT_CDR;
    });
    std::string text = tried ? CdrCallsText(rows) + " read" : std::string("Nothing opened");
    if (read == 1)
        text += " from " + readName;
    else if (read > 1)
        text += " from " + std::to_string(read) + " files";
    if (!problems.empty())
        text += kDash + problems;
    return text;
}

std::string CdrNotReadText(const Ccdr_file_outcome &file, const std::string &why)
{
    if (file.result == Ccdr_file_outcome::READ)
        return std::string();
    // fileProblem cannot be null here, since files that were read have already returned.
    std::string text = file.name + ": " + fileProblem(file);
    if (file.result == Ccdr_file_outcome::NOT_OPENED && !why.empty())
        text += ": " + why;
    return text;
}

std::string CdrStoppedText(int64_t count, const std::string &what)
{
    return "Stopped after " + CdrCallsText(count) + (what.empty() ? "" : kDash + what);
}

std::string CdrStoreChangedText(const Ccdr_store_state &filled, const Ccdr_store_state &now)
{
    if (filled.changes == now.changes && filled.rows == now.rows && filled.schema == now.schema)
        return std::string();
    const int64_t filledRows = filled.rows, nowRows = now.rows;
    const auto rows = [](int64_t count) { return CdrGroupedCount(count) + (count == 1 ? " row" : " rows"); };
    std::string what;
    if (nowRows < 0) {
        what = "tbl_cdr is gone";
    } else {
        // Every row inserted or deleted is one change; what is left over
        // was updated, or came and went again.
        const int64_t grown = filledRows < 0 ? nowRows : nowRows - filledRows;
        const long long changes = now.changes - filled.changes;
        if (grown < 0)
            what = rows(-grown) + " deleted";
        else if (grown > 0)
            what = rows(grown) + " inserted";
        // From 10 rows to 12 with 5 changes, grown is 2 and others is 3: "2 rows inserted, 3 rows
        // more changed". Should the change count rise by less than the rows moved, others is
        // negative and goes untold.
        const long long others = changes - (grown < 0 ? -grown : grown);
        if (others > 0)
            what += (what.empty() ? "" : ", ") + rows(others) + (grown == 0 ? " changed" : " more changed");
        // Reached with no net growth and no other changes: either the table was gone before and is
        // now there but empty, or only the schema version differs.
        if (what.empty())
            what = filledRows < 0 ? "tbl_cdr was made again" : "tables or indexes were made or dropped";
    }
    return "The store has changed since this table was filled: " + what + ". Query / All shows it";
}

std::string CdrFeesLostText(int64_t withFee, const std::string &file)
{
    if (withFee <= 0)
        return std::string();
    return CdrGroupedCount(withFee) + " of the calls read had a fee; the store keeps no fees, so every fee in " + file +
           " is 0";
}

std::string CdrFollowingText(const Ccdr_follow_status &status)
{
    std::string text = "Following " + status.name + ": " + CdrCallsText(status.calls);
    if (!status.newestSetup.empty()) {
        // "2026-03-29 14:03:22" and "2026-03-29 14:03:22+0200" alike.
        const size_t space = status.newestSetup.find(' ');
        // Eight characters after the space are the time of day, which drops an offset suffix such
        // as "+0200"; a text without a space is shown whole.
        const std::string time =
            space == std::string::npos ? status.newestSetup : status.newestSetup.substr(space + 1, 8);
        text += ", the newest set up at " + time;
    }
    if (!status.lastCame.empty())
        text += ", the last came at " + status.lastCame;
    if (status.notInView > 0)
        text += "; " + CdrGroupedCount(status.notInView) + (status.notInView == 1 ? " new call" : " new calls") +
                " not in view";
    if (!status.event.empty())
        text += "; " + status.event;
    return text;
}

std::string CdrFollowEndedText(const Ccdr_follow_status &status, bool deleted)
{
    return deleted ? status.name + " was deleted: following stopped after " + CdrCallsText(status.calls)
                   : "Stopped following " + status.name + ": " + CdrCallsText(status.calls) + " read";
}

// What following a file has brought, counted poll by poll.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tallix/core/cdr_columns.h"
#include "tallix/core/follow_tally.h"

namespace {

// A record's texts with only the setup time the tally reads.
Ccdr_texts texts(const char *setup)
{
    // The cells are pointers, null after this line; the loop points each at an empty text so that
    // none is read as null.
    Ccdr_texts t{};
    for (const char *&cell : t.cell)
        cell = "";
    // Only the pointer is kept, so the setup text must outlive the result. The tests pass string
    // literals.
    t.cell[CDRC_SETUP_TIME] = setup;
    return t;
}

// One reading: the setup times of its records, and what it found.
struct Reading {
    // What one poll is fed with: its records go in first, then the poll's flags, whether the view
    // shows the calls, and the time of day to be told.
    std::vector<const char *> setups;
    Ccdr_follow_poll poll;
    bool inView;
    const char *clock;
};

// Names the three flags in the order the struct takes them; its first member is 0 in all of these
// cases.
Ccdr_follow_poll poll(bool truncated, bool replaced, bool missing)
{
    return {0, truncated, replaced, missing};
}

TEST(FollowTally, CountsWhatEachPollBrings)
{
    struct Case {
        const char *name;
        std::vector<const char *> opening;
        std::vector<Reading> polls;
        std::string text;
    };
    const Ccdr_follow_poll quiet = poll(false, false, false);
    // In "polls in view" the second poll brings nothing, so the last call still came at 14:04:02,
    // not 14:04:03. In "cut short" the newest is 13:00:00 although 14:00:01 is later: the record
    // read last counts, not the latest time.
    const Case cases[] = {
        {"the opening alone", {"2026-03-29 14:00:01", "2026-03-29 14:03:22"}, {},
         "Following day.cdr: 2 calls, the newest set up at 14:03:22"},
        {"an empty file", {}, {}, "Following day.cdr: 0 calls"},
        {"polls in view", {"2026-03-29 14:00:01"},
         {{{"2026-03-29 14:04:00"}, quiet, true, "14:04:02"}, {{}, quiet, true, "14:04:03"}},
         "Following day.cdr: 2 calls, the newest set up at 14:04:00, the last came at 14:04:02"},
        {"calls the view leaves out", {},
         {{{"2026-03-29 14:04:00", "2026-03-29 14:04:09"}, quiet, false, "14:04:10"},
          {{"2026-03-29 14:04:11"}, quiet, false, "14:04:12"}},
         "Following day.cdr: 3 calls, the newest set up at 14:04:11, the last came at 14:04:12; 3 new calls not in "
         "view"},
        {"cut short", {"2026-03-29 14:00:01"}, {{{"2026-03-29 13:00:00"}, poll(true, false, false), true, "14:05:01"}},
         "Following day.cdr: 2 calls, the newest set up at 13:00:00, the last came at 14:05:01; cut short at "
         "14:05:01, read again from its start"},
        {"replaced", {}, {{{}, poll(false, true, false), true, "14:06:00"}},
         "Following day.cdr: 0 calls; a new file at 14:06:00, read from its start"},
        // What happened last is what is told.
        {"gone, then back", {},
         {{{}, poll(false, false, true), true, "14:07:00"}, {{}, poll(false, true, false), true, "14:07:05"}},
         "Following day.cdr: 0 calls; a new file at 14:07:05, read from its start"},
        {"gone", {}, {{{}, poll(false, false, true), true, "14:07:00"}},
         "Following day.cdr: 0 calls; the file is gone, waiting for a new one"},
        // A record without a setup time is the newest all the same.
        {"the newest has no setup time", {"2026-03-29 14:00:01", ""}, {}, "Following day.cdr: 2 calls"},
    };
    for (const Case &c : cases) {
        // A tally of its own for each case, since counts and the last event carry over from poll
        // to poll.
        Cfollow_tally tally("day.cdr");
        for (const char *setup : c.opening)
            tally.record(texts(setup));
        // The opening's records are handed over first and their number told afterwards; polled()
        // below follows the same order.
        tally.opened(static_cast<int64_t>(c.opening.size()));
        for (const Reading &reading : c.polls) {
            for (const char *setup : reading.setups)
                tally.record(texts(setup));
            // The calls add up over the polls: with the view leaving them out, 2 and then 1 make
            // the "3 new calls not in view".
            tally.polled(reading.poll, static_cast<int64_t>(reading.setups.size()), reading.inView, reading.clock);
        }
        EXPECT_EQ(tally.text(), c.text) << c.name;
    }
}

TEST(FollowTally, ViewShownAnewLeavesNothingOutAndEndsAreTold)
{
    Cfollow_tally tally("d.csv");
    tally.opened(0);
    tally.record(texts("2026-03-29 14:04:00"));
    // A poll with no flags set that brings one call the view does not show.
    tally.polled(Ccdr_follow_poll(), 1, false, "14:04:01");
    EXPECT_EQ(tally.status().notInView, 1);
    // After this the text must no longer mention calls missing from the view, while the call
    // itself stays counted.
    tally.viewShown();
    // The note passed in is added at the end, after a semicolon.
    EXPECT_EQ(tally.text("1 looks damaged in d.csv"),
              "Following d.csv: 1 call, the newest set up at 14:04:00, the last came at 14:04:01; 1 looks damaged in "
              "d.csv");
    // The flag tells the two endings apart: false for a following that was stopped, true for a
    // file that was deleted.
    EXPECT_EQ(tally.endedText(false), "Stopped following d.csv: 1 call read");
    EXPECT_EQ(tally.endedText(true), "d.csv was deleted: following stopped after 1 call");
}

} // namespace

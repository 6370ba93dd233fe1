// What following a file has brought, for the status bar: the calls read,
// the newest set-up time, what happened to the file, and how many calls
// the table's view leaves out.
#pragma once

#include <cstdint>
#include <string>

#include "tallix/core/cdr_follow.h"
#include "tallix/core/status_text.h"

struct Ccdr_texts;

class Cfollow_tally {
public:
    // name: the file as the user knows it.
    explicit Cfollow_tally(const std::string &name);

    // A record read, with its texts as the table shows them. The last one a
    // reading gives is the newest.
    void record(const Ccdr_texts &texts);
    // The opening read `calls`.
    void opened(int64_t calls);
    // A poll read `calls`, which the table shows when inView; what it
    // found happening to the file is said with the local time `clock`
    // ("14:05:01").
    void polled(const Ccdr_follow_poll &poll, int64_t calls, bool inView, const std::string &clock);
    // The table shows a view anew: it leaves out nothing read so far.
    void viewShown() { m_status.notInView = 0; }

    const Ccdr_follow_status &status() const { return m_status; }
    // CdrFollowingText, then what looks damaged after "; " when not empty.
    std::string text(const std::string &damage = std::string()) const;
    // CdrFollowEndedText.
    std::string endedText(bool deleted) const;

private:
    // Kept as a record comes: its texts live only until the next one.
    void take(int64_t calls);

    Ccdr_follow_status m_status;
    std::string m_newest; // of the reading under way
};

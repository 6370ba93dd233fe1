// The busiest numbers, counted exactly within a bound on memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "call_tally.h"
#include "tallix/core/cdr_stats.h"

// Counts calls per number in a Ccall_tally as long as its memory stays
// within the budget. Once it would pass it, every number counted so far
// goes with its counts to one of kParts temporary files, chosen by its
// hash, and counting starts afresh in the emptied tally; this repeats as
// often as the budget is reached again. A number's counts thus all land in
// the same file: each file counted on its own gives the exact counts of its
// numbers, and the busiest of each file, taken together, hold the busiest
// of all. A file too big for the budget is split the same way, by other
// bits of the hash.
//
// The files are made in $TMPDIR (else /tmp), readable by the owner alone,
// and unlinked as soon as they are open: whatever way the process ends,
// nothing of them stays behind.
class Cbusiest_numbers {
public:
    enum { kParts = 64 };

    // depth: how often the numbers were split already (for the files' own
    // counting).
    explicit Cbusiest_numbers(size_t budget, int depth = 0);
    ~Cbusiest_numbers();
    Cbusiest_numbers(const Cbusiest_numbers &) = delete;
    Cbusiest_numbers &operator=(const Cbusiest_numbers &) = delete;

    // Before the first add.
    void setBudget(size_t budget);
    // Room for that many numbers, no more than the budget holds.
    void reserve(size_t numbers);
    void prefetch(uint64_t hash) const { m_tally.prefetch(hash); }
    void prefetchEntry(uint64_t hash) const { m_tally.prefetchEntry(hash); }
    // A call of the number (hash: Ccall_tally::hashOf).
    void add(uint64_t hash, const char *text, size_t length, uint32_t duration)
    {
        m_tally.add(hash, text, length, duration);
        if (m_tally.bytes() > m_budget)
            spill();
    }
    void addCounts(uint64_t hash, const char *text, size_t length, const Ccdr_call_counts &counts)
    {
        m_tally.addCounts(hash, text, length, counts);
        if (m_tally.bytes() > m_budget)
            spill();
    }

    // Once, after the last add: at most kCdrStatsTopNumbers, most calls
    // first, equal counts by number. False, with the reason, when a
    // temporary file could not be made, written or read back; the result is
    // then empty.
    bool top(std::vector<Ccdr_number_stats> &result, std::string &error);
    // Whether the numbers went to temporary files.
    bool spilled() const { return m_spilled; }

    // The busiest texts of a tally, as top() orders them.
    static std::vector<Ccdr_number_stats> topOf(const Ccall_tally &tally);

private:
    class Cpart;

    void spill();
    bool readPart(Cpart &part, std::vector<Ccdr_number_stats> &tops);

    Ccall_tally m_tally;
    size_t m_budget;
    int m_depth;
    std::vector<std::unique_ptr<Cpart>> m_parts; // empty until the first spill
    std::string m_error;                         // the first failure
    bool m_spilled = false;
};

// Calls counted per distinct short text, kept small and quick for a
// million of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "zub3/zub_big_mem.h"
#include "tallix/core/cdr_stats.h"

// Counts calls per text (a number, an external line). Every distinct text
// gets a number, 0, 1, 2, ... in the order first seen. A text of up to 15
// characters is kept in its entry beside its counts, so that counting a
// call under a known text reads two places in memory: the slot of the
// hash table and the entry. With a million texts both are mostly far from
// the processor's caches; prefetch() and prefetchEntry() let a caller ask
// for several of them at once instead of waiting for each in turn.
class Ccall_tally {
public:
    Ccall_tally();

    static uint64_t hashOf(const char *text, size_t length);

    // Room for that many distinct texts, taken only as they come.
    void reserve(size_t texts);
    // Counts a call of that duration under the text (hash: its hashOf);
    // gives the text's number.
    uint32_t add(uint64_t hash, const char *text, size_t length, uint32_t duration);
    // Adds counts already made elsewhere under the text.
    void addCounts(uint64_t hash, const char *text, size_t length, const Ccdr_call_counts &counts);
    // Counts a call of that duration under a number add() gave.
    void count(uint32_t number, uint32_t duration);
    // Hints only: the slot add() reads first, and the entry it will find
    // there (once the slot is at hand).
    void prefetch(uint64_t hash) const;
    void prefetchEntry(uint64_t hash) const;

    size_t size() const { return m_entries.size(); }
    // The memory the texts take once one more new text has come: the
    // entries, the long texts and the slots, grown if that one would grow
    // them (room reserved but not used is not counted).
    size_t bytes() const;
    // Forgets every text, keeping the memory for the next ones.
    void clear();
    std::string text(uint32_t number) const;
    // The text of a number in place, valid until the next add.
    const char *textOf(uint32_t number, size_t &length) const;
    Ccdr_call_counts counts(uint32_t number) const;
    // Orders two numbers by their texts, byte by byte.
    bool textLess(uint32_t a, uint32_t b) const;

private:
    enum { INLINE_TEXT = 15 };
    struct Centry {
        uint32_t calls;
        uint32_t answered;
        uint64_t talkSeconds;
        char text[INLINE_TEXT]; // a longer text: its offset in m_long
        uint8_t length;
    };

    const char *textOf(const Centry &entry) const;
    // The number of the text, a new entry without calls if it is new.
    uint32_t place(uint64_t hash, const char *text, size_t length);
    void grow();

    std::vector<Centry, Czub_big_allocator<Centry>> m_entries;
    std::vector<char> m_long;
    std::vector<uint64_t, Czub_big_allocator<uint64_t>> m_slots; // see add()
};

// Numbering of distinct short texts, kept small for a million of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Gives every distinct text a number, 0, 1, 2, ... in the order first seen.
// The texts live back to back in one buffer and the table holds only their
// numbers: some 20 bytes a text besides its characters, where a map of
// strings takes four times that.
class Ctext_index {
public:
    Ctext_index();

    // The text's number, a new one when it was not seen before.
    uint32_t add(const char *text, size_t length);
    size_t size() const { return m_starts.size(); }
    std::string text(uint32_t number) const;
    // Orders two numbers by their texts, byte by byte.
    bool textLess(uint32_t a, uint32_t b) const;

private:
    static uint64_t hashOf(const char *text, size_t length);
    size_t endOf(uint32_t number) const;
    void grow();

    std::vector<char> m_chars;
    std::vector<uint32_t> m_starts;  // per number: its first character; its end is the next one's start
    std::vector<uint32_t> m_slots;   // open addressing; 0 empty, else number + 1
};

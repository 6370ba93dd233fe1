/*
 * Gives each different text a number, from 0 in order of arrival, and finds it again by its bytes.
 * The characters lie end to end in m_chars, m_starts holds where each text begins, and m_slots is
 * a hash table with the numbers. add() searches the slots, appends a text it does not find and
 * lets grow() double the table.
 */
#include "text_index.h"

#include <algorithm>
#include <cstring>

namespace {

const size_t kFirstSlots = 64; // a power of two

} // namespace

Ctext_index::Ctext_index() : m_slots(kFirstSlots, 0) {}

uint64_t Ctext_index::hashOf(const char *text, size_t length)
{
    // FNV-1a, then a final mix so that the low bits the table uses depend
    // on every character.
    uint64_t h = 0xcbf29ce484222325ull;
    for (size_t i = 0; i < length; ++i)
        h = (h ^ static_cast<unsigned char>(text[i])) * 0x100000001b3ull;
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    return h ^ (h >> 33);
}

size_t Ctext_index::endOf(uint32_t number) const
{
    // A text ends where the next one starts, and the newest at the end of m_chars.
    return number + 1u < m_starts.size() ? m_starts[number + 1] : m_chars.size();
}

std::string Ctext_index::text(uint32_t number) const
{
    return std::string(m_chars.data() + m_starts[number], m_chars.data() + endOf(number));
}

bool Ctext_index::textLess(uint32_t a, uint32_t b) const
{
    const char *textA = m_chars.data() + m_starts[a];
    const char *textB = m_chars.data() + m_starts[b];
    return std::lexicographical_compare(textA, m_chars.data() + endOf(a), textB, m_chars.data() + endOf(b),
                                        [](char x, char y) {
                                            // Compared as unsigned, since where char is signed
                                            // bytes from 0x80 up would sort before the ASCII ones.
                                            return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
                                        });
}

uint32_t Ctext_index::add(const char *text, size_t length)
{
    const size_t mask = m_slots.size() - 1;
    size_t slot = static_cast<size_t>(hashOf(text, length)) & mask;
    for (;;) {
        const uint32_t entry = m_slots[slot];
        // Slots hold the number plus one, so 0 can mean free. A table at most half full has a free
        // slot, which ends the search.
        if (entry == 0)
            break;
        const uint32_t number = entry - 1;
        const size_t start = m_starts[number];
        if (endOf(number) - start == length && std::memcmp(m_chars.data() + start, text, length) == 0)
            return number;
        slot = (slot + 1) & mask;
    }

    const uint32_t number = static_cast<uint32_t>(m_starts.size());
    m_starts.push_back(static_cast<uint32_t>(m_chars.size()));
    m_chars.insert(m_chars.end(), text, text + length);
    m_slots[slot] = number + 1;
    // At most half full, so that a miss ends after a few slots.
    if (m_starts.size() * 2 > m_slots.size())
        grow();
    return number;
}

void Ctext_index::grow()
{
    std::vector<uint32_t> slots(m_slots.size() * 2, 0);
    const size_t mask = slots.size() - 1;
    // Hashes are not stored, so they are computed again. The 33rd text brings this about first, as
    // 66 exceeds 64 slots. The texts all differ, so a free slot is enough and nothing is compared.
    for (uint32_t number = 0; number < m_starts.size(); ++number) {
        const size_t start = m_starts[number];
        size_t slot = static_cast<size_t>(hashOf(m_chars.data() + start, endOf(number) - start)) & mask;
        while (slots[slot] != 0)
            slot = (slot + 1) & mask;
        slots[slot] = number + 1;
    }
    m_slots.swap(slots);
}

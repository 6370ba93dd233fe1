#include "call_tally.h"

#include <algorithm>
#include <cstring>

namespace {

const size_t kFirstSlots = 64; // a power of two
const uint64_t kTagBits = 0xffffffff00000000ull;

inline uint64_t word8(const char *text)
{
    uint64_t word;
    std::memcpy(&word, text, sizeof word);
    return word;
}

inline uint32_t word4(const char *text)
{
    uint32_t word;
    std::memcpy(&word, text, sizeof word);
    return word;
}

inline void prefetchLine(const void *address)
{
#if defined(__GNUC__) || defined(__clang__)
    __builtin_prefetch(address);
#else
    (void)address;
#endif
}

// Whether two texts of that length are alike, read in words as hashOf()
// reads them: cheaper than a call for the short texts counted here.
inline bool sameText(const char *a, const char *b, size_t length)
{
    if (length >= 8) {
        for (size_t i = 0; i + 8 < length; i += 8) {
            if (word8(a + i) != word8(b + i))
                return false;
        }
        return word8(a + length - 8) == word8(b + length - 8);
    }
    if (length >= 4)
        return word4(a) == word4(b) && word4(a + length - 4) == word4(b + length - 4);
    for (size_t i = 0; i < length; ++i) {
        if (a[i] != b[i])
            return false;
    }
    return true;
}

// A text's first slot, taken from the high half of its hash (or of a slot
// holding it, whose tag that half is).
inline size_t homeOf(uint64_t hash, size_t mask)
{
    return static_cast<size_t>(hash >> 32) & mask;
}

} // namespace

Ccall_tally::Ccall_tally() : m_slots(kFirstSlots, 0) {}

void Ccall_tally::reserve(size_t texts)
{
    m_entries.reserve(texts);
}

uint64_t Ccall_tally::hashOf(const char *text, size_t length)
{
    // Eight characters at a time, the last eight (or four) read where they
    // end even if that overlaps the ones before: a number is hashed in two
    // or three steps. A final mix makes every bit depend on every character.
    const uint64_t k = 0x9e3779b97f4a7c15ull;
    uint64_t h = (length + 1) * k;
    auto step = [&](uint64_t word) {
        h = (h ^ word) * 0xff51afd7ed558ccdull;
        h ^= h >> 32;
    };
    if (length >= 8) {
        for (size_t i = 0; i + 8 < length; i += 8)
            step(word8(text + i));
        step(word8(text + length - 8));
    } else if (length >= 4) {
        step(uint64_t(word4(text)) << 32 | word4(text + length - 4));
    } else {
        uint64_t word = 0;
        for (size_t i = 0; i < length; ++i)
            word = word << 8 | static_cast<unsigned char>(text[i]);
        step(word);
    }
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ull;
    return h ^ (h >> 33);
}

const char *Ccall_tally::textOf(const Centry &entry) const
{
    if (entry.length <= INLINE_TEXT)
        return entry.text;
    uint32_t offset = 0;
    std::memcpy(&offset, entry.text, sizeof offset);
    return m_long.data() + offset;
}

const char *Ccall_tally::textOf(uint32_t number, size_t &length) const
{
    const Centry &entry = m_entries[number];
    length = entry.length;
    return textOf(entry);
}

std::string Ccall_tally::text(uint32_t number) const
{
    const Centry &entry = m_entries[number];
    return std::string(textOf(entry), entry.length);
}

Ccdr_call_counts Ccall_tally::counts(uint32_t number) const
{
    const Centry &entry = m_entries[number];
    Ccdr_call_counts counts;
    counts.calls = entry.calls;
    counts.answered = entry.answered;
    counts.talkSeconds = static_cast<int64_t>(entry.talkSeconds);
    return counts;
}

bool Ccall_tally::textLess(uint32_t a, uint32_t b) const
{
    const Centry &ea = m_entries[a];
    const Centry &eb = m_entries[b];
    const char *ta = textOf(ea);
    const char *tb = textOf(eb);
    return std::lexicographical_compare(ta, ta + ea.length, tb, tb + eb.length, [](char x, char y) {
        return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
    });
}

void Ccall_tally::prefetch(uint64_t hash) const
{
    prefetchLine(&m_slots[homeOf(hash, m_slots.size() - 1)]);
}

void Ccall_tally::prefetchEntry(uint64_t hash) const
{
    const uint64_t full = m_slots[homeOf(hash, m_slots.size() - 1)];
    if (full != 0 && (full & kTagBits) == (hash & kTagBits))
        prefetchLine(&m_entries[static_cast<uint32_t>(full) - 1]);
}

uint32_t Ccall_tally::place(uint64_t hash, const char *text, size_t length)
{
    // A slot holds the number + 1 in its low half and the high half of the
    // text's hash in its high half: slots of other texts are mostly passed
    // over without reading their entries.
    const uint64_t tag = hash & kTagBits;
    const size_t mask = m_slots.size() - 1;
    size_t slot = homeOf(hash, mask);
    uint32_t number = 0;
    for (;;) {
        const uint64_t full = m_slots[slot];
        if (full == 0) {
            number = static_cast<uint32_t>(m_entries.size());
            Centry entry = {};
            entry.length = static_cast<uint8_t>(length);
            if (length <= INLINE_TEXT) {
                std::memcpy(entry.text, text, length);
            } else {
                const uint32_t offset = static_cast<uint32_t>(m_long.size());
                std::memcpy(entry.text, &offset, sizeof offset);
                m_long.insert(m_long.end(), text, text + length);
            }
            m_entries.push_back(entry);
            m_slots[slot] = tag | (number + 1);
            // At most half full, so that a miss ends after a few slots.
            if (m_entries.size() * 2 > m_slots.size())
                grow();
            return number;
        }
        if ((full & kTagBits) == tag) {
            number = static_cast<uint32_t>(full) - 1;
            const Centry &entry = m_entries[number];
            if (entry.length == length && sameText(textOf(entry), text, length))
                return number;
        }
        slot = (slot + 1) & mask;
    }
}

uint32_t Ccall_tally::add(uint64_t hash, const char *text, size_t length, uint32_t duration)
{
    const uint32_t number = place(hash, text, length);
    count(number, duration);
    return number;
}

void Ccall_tally::addCounts(uint64_t hash, const char *text, size_t length, const Ccdr_call_counts &counts)
{
    Centry &entry = m_entries[place(hash, text, length)];
    entry.calls += static_cast<uint32_t>(counts.calls);
    entry.answered += static_cast<uint32_t>(counts.answered);
    entry.talkSeconds += static_cast<uint64_t>(counts.talkSeconds);
}

size_t Ccall_tally::bytes() const
{
    const size_t slots = (m_entries.size() + 1) * 2 > m_slots.size() ? m_slots.size() * 2 : m_slots.size();
    return m_entries.size() * sizeof(Centry) + m_long.size() + slots * sizeof(uint64_t);
}

void Ccall_tally::clear()
{
    m_entries.clear();
    m_long.clear();
    std::fill(m_slots.begin(), m_slots.end(), 0);
}

void Ccall_tally::count(uint32_t number, uint32_t duration)
{
    Centry &entry = m_entries[number];
    ++entry.calls;
    entry.answered += duration > 0 ? 1 : 0;
    entry.talkSeconds += duration;
}

void Ccall_tally::grow()
{
    // A slot's tag is all of the hash its place needs: the texts and the
    // entries are left alone.
    std::vector<uint64_t, Czub_big_allocator<uint64_t>> slots(m_slots.size() * 2, 0);
    const size_t mask = slots.size() - 1;
    for (const uint64_t full : m_slots) {
        if (full == 0)
            continue;
        size_t slot = homeOf(full, mask);
        while (slots[slot] != 0)
            slot = (slot + 1) & mask;
        slots[slot] = full;
    }
    m_slots.swap(slots);
}

#include "tallix/core/cdr_filter_matcher.h"

#include <cstring>

#include "tallix/core/cdr_record.h"

namespace {

bool isContinuationByte(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// The engine's instr on texts: it tries the first byte, then only the
// bytes that begin a UTF-8 character, so a number found at a continuation
// byte is no match there.
bool containsAsEngine(const char *haystack, size_t haystackLength, const std::string &needle)
{
    size_t at = 0;
    while (needle.size() <= haystackLength - at) {
        if (std::memcmp(haystack + at, needle.data(), needle.size()) == 0)
            return true;
        do {
            ++at;
        } while (at < haystackLength && isContinuationByte(haystack[at]));
    }
    return false;
}

} // namespace

bool Ccdr_filter_matcher::compile(const Ccdr_filter &filter)
{
    m_ready = CdrFilterBounds(filter, m_bounds);
    m_filter = filter;
    return m_ready;
}

bool Ccdr_filter_matcher::numberMatches(const char *value) const
{
    const std::string &number = m_filter.number;
    const size_t length = std::strlen(value);
    switch (m_filter.how) {
    case Ccdr_filter::EXACT: return length == number.size() && std::memcmp(value, number.data(), length) == 0;
    case Ccdr_filter::BEGINS_WITH:
        return length >= number.size() && std::memcmp(value, number.data(), number.size()) == 0;
    case Ccdr_filter::CONTAINS: return containsAsEngine(value, length, number);
    }
    return false;
}

bool Ccdr_filter_matcher::matches(const Ccdr_record &record) const
{
    if (!m_ready)
        return false;
    if (!m_filter.number.empty()) {
        const char *const fields[3] = {record.caller_number, record.dialed_number, record.called_number};
        bool found = false;
        for (int c = 0; c < 3 && !found; ++c) {
            if (CdrFilterLooksAt(m_filter.where, c))
                found = numberMatches(fields[c]);
        }
        if (!found)
            return false;
    }
    if (!m_filter.anyLine) {
        const size_t length = std::strlen(record.external_line);
        if (length != m_filter.line.size() || std::memcmp(record.external_line, m_filter.line.data(), length) != 0)
            return false;
    }
    if (!m_filter.anyDirection && static_cast<int64_t>(static_cast<int32_t>(record.direction)) != m_filter.direction)
        return false;
    // The store keeps the duration as a signed 32-bit number: 2^31 seconds
    // and more are negative there, so never answered.
    const int64_t duration = static_cast<int32_t>(record.duration);
    if (m_filter.answered == Ccdr_filter::ANSWERED && !(duration > 0))
        return false;
    if (m_filter.answered == Ccdr_filter::NOT_ANSWERED && duration > 0)
        return false;
    if (m_bounds.hasDurationFrom && duration < m_bounds.durationFrom)
        return false;
    if (m_bounds.hasDurationTo && duration > m_bounds.durationTo)
        return false;
    if (m_bounds.hasSetupFrom || m_bounds.hasSetupTo) {
        // The stored text of a setup time reads back as the same second
        // (ZubStrToDateTime); without the flag it is empty and reads as
        // no time, which no bound lets through.
        if (!(record.flags & CDRF_SETUP_TIME))
            return false;
        if (m_bounds.hasSetupFrom && record.setup_time < m_bounds.setupFrom)
            return false;
        if (m_bounds.hasSetupTo && record.setup_time > m_bounds.setupTo)
            return false;
    }
    return true;
}

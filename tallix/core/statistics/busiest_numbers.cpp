#include "busiest_numbers.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace {

// Below this a tally would be split again for nearly every number.
const size_t kLeastBudget = 4096;
// Each split takes 6 further bits of the low half of a number's hash (the
// tally places numbers by the high half): five splits use 30 of them, after
// which a file is counted whole whatever it takes.
const int kSplitBits = 6;
const int kMostSplits = 5;
static_assert(Cbusiest_numbers::kParts == 1 << kSplitBits, "a split takes kSplitBits of the hash");

const size_t kWriteBuffer = 64 << 10;
const size_t kReadBuffer = 1 << 20;
// The longest entry written: the text's length, the text, three counts of
// at most 10 bytes each.
const size_t kLongestEntry = 1 + 255 + 3 * 10;

std::string tempDir()
{
    const char *dir = std::getenv("TMPDIR");
    return dir && *dir ? dir : "/tmp";
}

size_t putNumber(char *out, uint64_t value)
{
    size_t n = 0;
    while (value >= 0x80) {
        out[n++] = static_cast<char>(value | 0x80);
        value >>= 7;
    }
    out[n++] = static_cast<char>(value);
    return n;
}

} // namespace

// One temporary file: entries of a length byte, the text, then the calls,
// the answered calls and the talk seconds, each in 7-bit groups, lowest
// first (a flat day's number takes 3 or 4 bytes of counts, not 16).
class Cbusiest_numbers::Cpart {
public:
    ~Cpart()
    {
        if (m_file)
            std::fclose(m_file);
    }

    bool add(const char *text, size_t length, const Ccdr_call_counts &counts, std::string &error)
    {
        if (!m_file && !open(error))
            return false;
        if (m_buffer.size() + kLongestEntry > kWriteBuffer && !flush(error))
            return false;
        char entry[kLongestEntry];
        size_t n = 0;
        entry[n++] = static_cast<char>(length);
        std::memcpy(entry + n, text, length);
        n += length;
        n += putNumber(entry + n, static_cast<uint64_t>(counts.calls));
        n += putNumber(entry + n, static_cast<uint64_t>(counts.answered));
        n += putNumber(entry + n, static_cast<uint64_t>(counts.talkSeconds));
        m_buffer.insert(m_buffer.end(), entry, entry + n);
        return true;
    }

    bool flush(std::string &error)
    {
        if (!m_buffer.empty() && std::fwrite(m_buffer.data(), 1, m_buffer.size(), m_file) != m_buffer.size()) {
            failed("cannot write a temporary file in ", error);
            return false;
        }
        m_buffer.clear();
        return true;
    }

    // Every entry in turn to each(text, length, counts), after the last add.
    template <typename Each>
    bool read(Each each, std::string &error)
    {
        if (!m_file)
            return true;
        if (!flush(error))
            return false;
        if (std::fflush(m_file) != 0) {
            failed("cannot write a temporary file in ", error);
            return false;
        }
        std::rewind(m_file);
        std::vector<char> buffer(kReadBuffer + kLongestEntry);
        size_t begin = 0, end = 0;
        bool atEnd = false;
        for (;;) {
            if (!atEnd && end - begin < kLongestEntry) {
                std::memmove(buffer.data(), buffer.data() + begin, end - begin);
                end -= begin;
                begin = 0;
                const size_t got = std::fread(buffer.data() + end, 1, kReadBuffer, m_file);
                end += got;
                if (got < kReadBuffer) {
                    if (std::ferror(m_file)) {
                        failed("cannot read back a temporary file in ", error);
                        return false;
                    }
                    atEnd = true;
                }
            }
            if (begin == end)
                return true;
            const char *p = buffer.data() + begin;
            const char *const last = buffer.data() + end;
            const size_t length = static_cast<unsigned char>(*p++);
            const char *text = p;
            p += length;
            uint64_t values[3] = {0, 0, 0};
            for (uint64_t &value : values) {
                for (int shift = 0;; shift += 7) {
                    if (p >= last || shift > 63) {
                        error = "a temporary file in " + tempDir() + " was cut short";
                        return false;
                    }
                    const unsigned char byte = static_cast<unsigned char>(*p++);
                    value |= static_cast<uint64_t>(byte & 0x7f) << shift;
                    if (!(byte & 0x80))
                        break;
                }
            }
            Ccdr_call_counts counts;
            counts.calls = static_cast<int64_t>(values[0]);
            counts.answered = static_cast<int64_t>(values[1]);
            counts.talkSeconds = static_cast<int64_t>(values[2]);
            each(text, length, counts);
            begin = static_cast<size_t>(p - buffer.data());
        }
    }

private:
    bool open(std::string &error)
    {
#ifdef _WIN32
        m_file = std::tmpfile();
#else
        // mkstemp makes the file for the owner alone (0600); unlinked at
        // once, it is gone with its last descriptor, also when the process
        // is killed.
        std::string name = tempDir() + "/tallix-numbers-XXXXXX";
        const int fd = mkstemp(&name[0]);
        if (fd >= 0) {
            unlink(name.c_str());
            m_file = fdopen(fd, "w+b");
            if (!m_file)
                close(fd);
        }
#endif
        if (!m_file) {
            failed("cannot make a temporary file in ", error);
            return false;
        }
        m_buffer.reserve(kWriteBuffer);
        return true;
    }

    void failed(const char *what, std::string &error)
    {
        const int code = errno;
        error = what + tempDir() + (code ? std::string(": ") + std::strerror(code) : std::string());
    }

    FILE *m_file = nullptr;
    std::vector<char> m_buffer;
};

Cbusiest_numbers::Cbusiest_numbers(size_t budget, int depth)
    : m_depth(depth)
{
    setBudget(budget);
}

void Cbusiest_numbers::setBudget(size_t budget)
{
    m_budget = m_depth >= kMostSplits ? SIZE_MAX : std::max(budget, kLeastBudget);
}

Cbusiest_numbers::~Cbusiest_numbers() = default;

void Cbusiest_numbers::reserve(size_t numbers)
{
    // An entry takes 32 bytes and its slots at least 16 more.
    m_tally.reserve(std::min(numbers, m_budget / 48));
}

void Cbusiest_numbers::spill()
{
    if (m_parts.empty()) {
        m_spilled = true;
        m_parts.resize(kParts);
        for (auto &part : m_parts)
            part.reset(new Cpart);
    }
    const int shift = kSplitBits * m_depth;
    for (uint32_t number = 0; number < m_tally.size() && m_error.empty(); ++number) {
        size_t length = 0;
        const char *text = m_tally.textOf(number, length);
        const uint64_t hash = Ccall_tally::hashOf(text, length);
        m_parts[(hash >> shift) & (kParts - 1)]->add(text, length, m_tally.counts(number), m_error);
    }
    // After a failure the counts are lost anyway: the tally still keeps to
    // its budget, and top() tells the failure.
    m_tally.clear();
}

bool Cbusiest_numbers::readPart(Cpart &part, std::vector<Ccdr_number_stats> &tops)
{
    Cbusiest_numbers numbers(m_budget, m_depth + 1);
    if (!part.read(
            [&](const char *text, size_t length, const Ccdr_call_counts &counts) {
                numbers.addCounts(Ccall_tally::hashOf(text, length), text, length, counts);
            },
            m_error))
        return false;
    std::vector<Ccdr_number_stats> top;
    if (!numbers.top(top, m_error))
        return false;
    tops.insert(tops.end(), top.begin(), top.end());
    return true;
}

bool Cbusiest_numbers::top(std::vector<Ccdr_number_stats> &result, std::string &error)
{
    result.clear();
    if (m_parts.empty()) {
        result = topOf(m_tally);
        return true;
    }
    spill();
    // The emptied tally's memory goes back before the files are counted.
    m_tally = Ccall_tally();
    std::vector<Ccdr_number_stats> tops;
    for (auto &part : m_parts) {
        if (!m_error.empty() || !readPart(*part, tops))
            break;
        part.reset(); // the file's disk space goes back now
    }
    m_parts.clear();
    if (!m_error.empty()) {
        error = m_error;
        return false;
    }
    // A number is in one file only: the busiest of all are among the
    // files' busiest, ranked once more by the same rule.
    Ccall_tally merged;
    for (const Ccdr_number_stats &number : tops) {
        merged.addCounts(Ccall_tally::hashOf(number.number.data(), number.number.size()), number.number.data(),
                         number.number.size(), number.counts);
    }
    result = topOf(merged);
    return true;
}

std::vector<Ccdr_number_stats> Cbusiest_numbers::topOf(const Ccall_tally &tally)
{
    std::vector<uint32_t> order(tally.size());
    for (uint32_t i = 0; i < order.size(); ++i)
        order[i] = i;
    const size_t top = std::min(order.size(), kCdrStatsTopNumbers);
    std::partial_sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(top), order.end(),
                      [&](uint32_t a, uint32_t b) {
                          const int64_t callsA = tally.counts(a).calls;
                          const int64_t callsB = tally.counts(b).calls;
                          if (callsA != callsB)
                              return callsA > callsB;
                          return tally.textLess(a, b);
                      });
    std::vector<Ccdr_number_stats> result(top);
    for (size_t i = 0; i < top; ++i) {
        result[i].number = tally.text(order[i]);
        result[i].counts = tally.counts(order[i]);
    }
    return result;
}

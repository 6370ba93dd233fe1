#include "zub3/zub_str.h"

#include <climits>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Both bounded texts share these two writers. `len` is the current length,
// `cap` the whole buffer including the terminating zero (cap >= 1, len < cap).
// Once a write has been cut the text is full (len == cap - 1), so every later
// write is cut too: the text never resumes after a gap.

EerrNo boundedAppendV(char *buf, size_t cap, size_t &len, bool &cut, const char *fmt, va_list ap)
{
    if (fmt == nullptr)
        return ERR_INVALID;
    const size_t room = cap - len;
    const int n = std::vsnprintf(buf + len, room, fmt, ap);
    if (n < 0) {
        // The buffer's content after a failed vsnprintf is unspecified.
        buf[len] = '\0';
        return ERR_FAIL;
    }
    if (static_cast<size_t>(n) >= room) {
        len = cap - 1;
        cut = true;
        return ERR_TOO_LONG;
    }
    len += static_cast<size_t>(n);
    return ERR_OK;
}

EerrNo boundedAppendText(char *buf, size_t cap, size_t &len, bool &cut, const char *text, int textLen)
{
    if (text == nullptr)
        return textLen > 0 ? ERR_INVALID : ERR_OK;
    const size_t want = textLen < 0 ? std::strlen(text) : static_cast<size_t>(textLen);
    const size_t room = cap - 1 - len;
    const size_t n = want <= room ? want : room;
    if (n != 0)
        std::memcpy(buf + len, text, n);
    len += n;
    buf[len] = '\0';
    if (n < want) {
        cut = true;
        return ERR_TOO_LONG;
    }
    return ERR_OK;
}

// A proxy over no usable bytes still needs a zero-terminated c_str(); it
// points here and, having no room, never writes.
char s_noRoom[1] = {'\0'};

inline bool isAsciiSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

inline char asciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

// ---------------------------------------------------------------- Czub_tmp_str

// Only the first byte is cleared: these objects are made and emptied in hot
// loops, and the rest of the 64 KiB is never read before it is written.
Czub_tmp_str::Czub_tmp_str() : m_len(0), m_cut(false)
{
    m_buf[0] = '\0';
}

EerrNo Czub_tmp_str::init()
{
    m_len = 0;
    m_cut = false;
    m_buf[0] = '\0';
    return ERR_OK;
}

EerrNo Czub_tmp_str::init(const char *text)
{
    init();
    return appendText(text);
}

EerrNo Czub_tmp_str::set(const char *fmt, ...)
{
    init();
    va_list ap;
    va_start(ap, fmt);
    const EerrNo rc = appendV(fmt, ap);
    va_end(ap);
    return rc;
}

EerrNo Czub_tmp_str::append(const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    const EerrNo rc = appendV(fmt, ap);
    va_end(ap);
    return rc;
}

EerrNo Czub_tmp_str::appendV(const char *fmt, va_list ap)
{
    size_t len = static_cast<size_t>(m_len);
    const EerrNo rc = boundedAppendV(m_buf, CAPACITY, len, m_cut, fmt, ap);
    m_len = static_cast<int>(len);
    return rc;
}

EerrNo Czub_tmp_str::appendText(const char *text, int len)
{
    size_t cur = static_cast<size_t>(m_len);
    const EerrNo rc = boundedAppendText(m_buf, CAPACITY, cur, m_cut, text, len);
    m_len = static_cast<int>(cur);
    return rc;
}

// ---------------------------------------------------------- Czub_tmp_str_proxy

Czub_tmp_str_proxy::Czub_tmp_str_proxy(char *buf, size_t size)
    : m_buf(buf), m_size(size), m_len(0), m_cut(false)
{
    if (m_buf == nullptr || m_size == 0) {
        m_buf = s_noRoom;
        m_size = 0;
        return;
    }
    m_buf[0] = '\0';
}

EerrNo Czub_tmp_str_proxy::append(const char *fmt, ...)
{
    if (m_size == 0) {
        m_cut = true;
        return ERR_TOO_LONG;
    }
    va_list ap;
    va_start(ap, fmt);
    const EerrNo rc = boundedAppendV(m_buf, m_size, m_len, m_cut, fmt, ap);
    va_end(ap);
    return rc;
}

EerrNo Czub_tmp_str_proxy::appendText(const char *text, int len)
{
    if (m_size == 0) {
        const bool nothing = text == nullptr ? len <= 0 : (len < 0 ? text[0] == '\0' : len == 0);
        if (nothing)
            return ERR_OK;
        m_cut = true;
        return ERR_TOO_LONG;
    }
    return boundedAppendText(m_buf, m_size, m_len, m_cut, text, len);
}

// -------------------------------------------------------------------- Czub_str

Czub_str::Czub_str() : m_data(nullptr), m_len(0), m_cap(0) {}

Czub_str::~Czub_str()
{
    std::free(m_data);
}

EerrNo Czub_str::append(const char *text)
{
    if (text == nullptr)
        return ERR_OK;
    return append(text, std::strlen(text));
}

EerrNo Czub_str::append(const char *text, size_t len)
{
    if (len == 0)
        return ERR_OK;
    if (text == nullptr)
        return ERR_INVALID;
    if (len > SIZE_MAX / 2 - m_len - 1)
        return ERR_TOO_LONG;
    const size_t need = m_len + len + 1;
    if (need > m_cap) {
        size_t cap = m_cap < 32 ? 32 : m_cap;
        while (cap < need)
            cap *= 2;
        // The text may be a piece of this very string; remember where it sat,
        // since realloc can move the block.
        const bool inside = m_data != nullptr && text >= m_data && text < m_data + m_len;
        const size_t at = inside ? static_cast<size_t>(text - m_data) : 0;
        char *grown = static_cast<char *>(std::realloc(m_data, cap));
        if (grown == nullptr)
            return ERR_NO_MEMORY;
        m_data = grown;
        m_cap = cap;
        if (inside)
            text = m_data + at;
    }
    std::memmove(m_data + m_len, text, len);
    m_len += len;
    m_data[m_len] = '\0';
    return ERR_OK;
}

const char *Czub_str::c_str() const
{
    return m_data != nullptr ? m_data : "";
}

// ---------------------------------------------------------------- Czub_buf_str

void Czub_buf_str::init(const char *p, size_t len)
{
    m_p = p;
    m_len = p != nullptr ? len : 0;
}

// A null or empty separator counts as not found: splitting at "nothing" has
// no useful meaning for the callers, and the failed-split outputs are safe.
int Czub_buf_str::seperate(const char *sep, Czub_buf_str &before, Czub_buf_str &after) const
{
    // Results go to locals first: before or after may be *this.
    const char *const p = m_p;
    const size_t len = m_len;
    const size_t sepLen = sep != nullptr ? std::strlen(sep) : 0;

    if (sepLen != 0 && sepLen <= len) {
        // memchr finds candidates for the first byte at memory speed, which
        // matters on views over whole files of a hundred megabytes or more.
        const char *const lastStart = p + (len - sepLen);
        const char *from = p;
        while (from <= lastStart) {
            const void *hit = std::memchr(from, sep[0], static_cast<size_t>(lastStart - from) + 1);
            if (hit == nullptr)
                break;
            const char *q = static_cast<const char *>(hit);
            if (std::memcmp(q + 1, sep + 1, sepLen - 1) == 0) {
                const size_t at = static_cast<size_t>(q - p);
                const Czub_buf_str b(p, at);
                const Czub_buf_str a(q, len - at);
                before = b;
                after = a;
                return ERR_OK;
            }
            from = q + 1;
        }
    }

    const Czub_buf_str b(p, len);
    const Czub_buf_str a(p != nullptr ? p + len : nullptr, 0);
    before = b;
    after = a;
    return sepLen == 0 ? ERR_INVALID : ERR_NOT_FOUND;
}

void Czub_buf_str::skip(size_t n)
{
    if (n > m_len)
        n = m_len;
    if (n != 0)
        m_p += n;
    m_len -= n;
}

void Czub_buf_str::cut(size_t n)
{
    m_len -= n < m_len ? n : m_len;
}

void Czub_buf_str::toString(char *dst, size_t n) const
{
    if (dst == nullptr)
        return;
    const size_t k = n < m_len ? n : m_len;
    if (k != 0)
        std::memcpy(dst, m_p, k);
    dst[k] = '\0';
}

// ---------------------------------------------------------------- free helpers

void ZubCopyStr(char *dst, const char *src, size_t n)
{
    if (dst == nullptr)
        return;
    size_t k = 0;
    if (src != nullptr) {
        while (k < n && src[k] != '\0')
            ++k;
        std::memcpy(dst, src, k);
    }
    dst[k] = '\0';
}

Ebool ZubStrIsBlank(const char *text)
{
    if (text == nullptr)
        return ZUB_TRUE;
    for (; *text != '\0'; ++text) {
        if (!isAsciiSpace(*text))
            return ZUB_FALSE;
    }
    return ZUB_TRUE;
}

// Empty part occurs in every text; a null text or part occurs nowhere.
Ebool ZubHasStr(const char *text, const char *part)
{
    if (text == nullptr || part == nullptr)
        return ZUB_FALSE;
    if (part[0] == '\0')
        return ZUB_TRUE;
    const char first = asciiLower(part[0]);
    for (; *text != '\0'; ++text) {
        if (asciiLower(*text) != first)
            continue;
        size_t i = 1;
        while (part[i] != '\0' && asciiLower(text[i]) == asciiLower(part[i]))
            ++i;
        if (part[i] == '\0')
            return ZUB_TRUE;
    }
    return ZUB_FALSE;
}

// When suffix is shorter than n, all of it is the suffix; a negative n or a
// null text never matches.
Ebool ZubStrHasSuffix(const char *text, const char *suffix, int n)
{
    if (text == nullptr || suffix == nullptr || n < 0)
        return ZUB_FALSE;
    size_t sufLen = 0;
    while (sufLen < static_cast<size_t>(n) && suffix[sufLen] != '\0')
        ++sufLen;
    const size_t textLen = std::strlen(text);
    if (sufLen > textLen)
        return ZUB_FALSE;
    return std::memcmp(text + textLen - sufLen, suffix, sufLen) == 0 ? ZUB_TRUE : ZUB_FALSE;
}

// A number that does not fit is not cut to a shorter, wrong number: the
// buffer gets an empty text instead.
EerrNo ZubIntToStr(int value, char *buf, int size)
{
    if (buf == nullptr || size <= 0)
        return ERR_INVALID;
    char digits[16];
    int n = 0;
    // Unsigned negation keeps INT_MIN defined.
    unsigned int mag = value < 0 ? 0u - static_cast<unsigned int>(value) : static_cast<unsigned int>(value);
    do {
        digits[n++] = static_cast<char>('0' + mag % 10u);
        mag /= 10u;
    } while (mag != 0);
    const int total = n + (value < 0 ? 1 : 0);
    if (total + 1 > size) {
        buf[0] = '\0';
        return ERR_TOO_LONG;
    }
    int at = 0;
    if (value < 0)
        buf[at++] = '-';
    while (n > 0)
        buf[at++] = digits[--n];
    buf[at] = '\0';
    return ERR_OK;
}

static_assert(sizeof(int) == sizeof(uint32_t), "ZubStrToInt relies on a 32-bit int");

int ZubStrToInt(Czub_buf_str text)
{
    const char *p = text.data();
    const size_t n = text.length();
    if (p == nullptr || n == 0)
        return 0;
    size_t i = 0;
    const bool negative = p[0] == '-';
    if (negative)
        i = 1;
    // Unsigned arithmetic wraps by definition, so any digit string is safe and
    // values written with "%u" come back with the same bit pattern.
    uint32_t acc = 0;
    for (; i < n && p[i] >= '0' && p[i] <= '9'; ++i)
        acc = acc * 10u + static_cast<uint32_t>(p[i] - '0');
    if (negative)
        acc = 0u - acc;
    int result;
    std::memcpy(&result, &acc, sizeof result);
    return result;
}

// Bounded texts, text views and the small text helpers of the base library.
#pragma once

#include <cstdarg>
#include <cstddef>

#include "zub3/zub_types.h"

// Fixed-capacity text held inside the object: no heap, no release. When a
// write does not fit, the text keeps what fits (never writing past the
// buffer) and isCut() tells that something was dropped.
class Czub_tmp_str {
public:
    enum { CAPACITY = 64 * 1024 }; // bytes, terminating zero included

    Czub_tmp_str();
    Czub_tmp_str(const Czub_tmp_str &) = delete;
    Czub_tmp_str &operator=(const Czub_tmp_str &) = delete;

    EerrNo init();                                                  // empty
    EerrNo init(const char *text);                                  // copy (null: empty)
    EerrNo set(const char *fmt, ...) ZUB_PRINTF_FMT(2, 3);          // replace, as printf
    EerrNo append(const char *fmt, ...) ZUB_PRINTF_FMT(2, 3);       // add, as printf
    // Adds text literally (no format); len < 0 means up to its zero.
    EerrNo appendText(const char *text, int len = -1);

    const char *c_str() const { return m_buf; }
    int getStrLen() const { return m_len; }
    bool isCut() const { return m_cut; }

private:
    EerrNo appendV(const char *fmt, va_list ap);

    int m_len;
    bool m_cut;
    char m_buf[CAPACITY];
};

// The same in a caller's buffer of `size` bytes; never writes past it.
class Czub_tmp_str_proxy {
public:
    Czub_tmp_str_proxy(char *buf, size_t size);
    Czub_tmp_str_proxy(const Czub_tmp_str_proxy &) = delete;
    Czub_tmp_str_proxy &operator=(const Czub_tmp_str_proxy &) = delete;

    EerrNo append(const char *fmt, ...) ZUB_PRINTF_FMT(2, 3);
    EerrNo appendText(const char *text, int len = -1);

    const char *c_str() const { return m_buf; }
    int getStrLen() const { return static_cast<int>(m_len); }
    bool isCut() const { return m_cut; }

private:
    char *m_buf;
    size_t m_size;
    size_t m_len;
    bool m_cut;
};

// Text that grows on the heap; the destructor frees it.
class Czub_str {
public:
    Czub_str();
    ~Czub_str();
    Czub_str(const Czub_str &) = delete;
    Czub_str &operator=(const Czub_str &) = delete;

    EerrNo append(const char *text);
    EerrNo append(const char *text, size_t len);

    const char *c_str() const;   // never null
    size_t getStrLen() const { return m_len; }

private:
    char *m_data;
    size_t m_len;
    size_t m_cap;
};

// A (start, length) view of a caller's bytes, copied by value. It owns
// nothing and never reads outside the range it was given.
class Czub_buf_str {
public:
    Czub_buf_str() : m_p(nullptr), m_len(0) {}
    Czub_buf_str(const char *p, size_t len) : m_p(p), m_len(len) {}

    void init(const char *p, size_t len);
    // before = bytes ahead of the first `sep`, after = the rest beginning
    // with `sep`; 0 on success. Without `sep`: non-zero, before = the whole
    // view, after = empty view at its end. `before` or `after` may be *this.
    int seperate(const char *sep, Czub_buf_str &before, Czub_buf_str &after) const;
    void skip(size_t n); // drop n leading bytes, not past empty
    void cut(size_t n);  // drop n trailing bytes, not past empty
    // Copies at most n bytes and a zero; dst holds n + 1 bytes.
    void toString(char *dst, size_t n) const;

    const char *data() const { return m_p; }
    size_t length() const { return m_len; }

private:
    const char *m_p;
    size_t m_len;
};

// Copies at most n characters of src and a zero; dst holds n + 1 bytes.
void ZubCopyStr(char *dst, const char *src, size_t n);

// ZUB_TRUE when text is null, empty or only ASCII white space.
Ebool ZubStrIsBlank(const char *text);
// ZUB_TRUE when part occurs in text, ignoring ASCII letter case.
Ebool ZubHasStr(const char *text, const char *part);
// ZUB_TRUE when text ends with the first n characters of suffix.
Ebool ZubStrHasSuffix(const char *text, const char *suffix, int n);

// Decimal text of value within size bytes (zero included).
EerrNo ZubIntToStr(int value, char *buf, int size);
// Optional "-", then decimal digits up to the first non-digit, modulo 2^32.
int ZubStrToInt(Czub_buf_str text);

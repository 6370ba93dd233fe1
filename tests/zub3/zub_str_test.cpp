// Bounded texts, views and the small text helpers. Buffers are heap blocks
// of exact size, or carry guard bytes, so that a write or read past the end
// shows up (under the address sanitizer at once).

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "zub3/zub_mem.h"
#include "zub3/zub_str.h"

namespace {

// The capacity counts the terminator, so a full text holds kCap - 1 characters.
const int kCap = Czub_tmp_str::CAPACITY;
// Not zero, so a stray terminator shows up as clearly as stray text; no text written by these
// tests contains this character.
const char kGuard = '\x5a';

// ----------------------------------------------------------- Czub_tmp_str

TEST(TmpStr, FormatsReplacesAndAppends)
{
    std::unique_ptr<Czub_tmp_str> s(new Czub_tmp_str);
    EXPECT_STREQ(s->c_str(), "");
    EXPECT_EQ(s->set("%u,\"%s\"", 4294967295u, "ab"), ERR_OK);
    EXPECT_STREQ(s->c_str(), "4294967295,\"ab\"");
    EXPECT_EQ(s->append(",%d", -7), ERR_OK);
    EXPECT_EQ(s->appendText("\r\n"), ERR_OK);
    EXPECT_EQ(s->appendText("xyz", 2), ERR_OK);
    EXPECT_STREQ(s->c_str(), "4294967295,\"ab\",-7\r\nxy");
    // 10 digits, a comma and the quoted "ab" make 15, ",-7" brings it to 18, the line end to 20.
    // The explicit length 2 lets only "xy" of "xyz" in, which gives 22.
    EXPECT_EQ(s->getStrLen(), 22);
    EXPECT_EQ(s->set("%s", "new"), ERR_OK);
    EXPECT_STREQ(s->c_str(), "new");
    EXPECT_EQ(s->init("copied %d"), ERR_OK); // a text, not a format
    EXPECT_STREQ(s->c_str(), "copied %d");
    // A null text is accepted and empties the object, just as a call without arguments does
    // further down.
    EXPECT_EQ(s->init(nullptr), ERR_OK);
    EXPECT_EQ(s->getStrLen(), 0);
    EXPECT_FALSE(s->isCut());
}

// Fills past the capacity in each way of writing: the text keeps what fits,
// stays terminated inside the object, reports the cut, and init() clears it.
TEST(TmpStr, StopsAtCapacity)
{
    const std::string big(kCap + 100, 'x');
    const struct {
        const char *name;
        void (*fill)(Czub_tmp_str &, const std::string &);
    } kRows[] = {
        {"appendText pieces",
         [](Czub_tmp_str &s, const std::string &b) {
             // 70 pieces of 1000 characters offer 70000 in all. The row overflows only while the
             // capacity is no larger than that; a larger one needs more rounds.
             for (int i = 0; i < 70; ++i)
                 s.appendText(b.c_str(), 1000);
         }},
        {"appendText zero-terminated", [](Czub_tmp_str &s, const std::string &b) { s.appendText(b.c_str()); }},
        {"append as printf", [](Czub_tmp_str &s, const std::string &b) { s.append("%s", b.c_str()); }},
        {"set as printf", [](Czub_tmp_str &s, const std::string &b) { s.set("ab%s", b.c_str()); }},
        {"init with text", [](Czub_tmp_str &s, const std::string &b) { s.init(b.c_str()); }},
        {"printf pieces",
         [](Czub_tmp_str &s, const std::string &) {
             // Each round formats nine characters, eight digits and a comma, so 10000 rounds offer
             // 90000. The last piece may be cut in its middle, since the kept length has to be
             // exactly kCap - 1.
             for (int i = 0; i < 10000; ++i)
                 s.append("%08d,", i);
         }},
    };
    for (const auto &row : kRows) {
        SCOPED_TRACE(row.name);
        std::unique_ptr<Czub_tmp_str> s(new Czub_tmp_str);
        row.fill(*s, big);
        // This has to be read before the extra appends below: a failed append onto a full text
        // sets the flag by itself and would hide a fill that forgot to.
        EXPECT_TRUE(s->isCut());
        EXPECT_EQ(s->getStrLen(), kCap - 1);
        // getStrLen() gives the object's own idea of its length, strlen finds the real terminator.
        // Checking both catches a length that has run ahead of the stored text.
        EXPECT_EQ(std::strlen(s->c_str()), static_cast<size_t>(kCap - 1));
        // Nothing more goes in once full.
        EXPECT_NE(s->append("%s", "more"), ERR_OK);
        EXPECT_NE(s->appendText("more"), ERR_OK);
        EXPECT_EQ(s->getStrLen(), kCap - 1);
        s->init();
        EXPECT_FALSE(s->isCut());
        EXPECT_EQ(s->getStrLen(), 0);
        EXPECT_STREQ(s->c_str(), "");
    }
}

// The flag means that text was lost, not that the object is full. With kCap - 1 characters and the
// terminator every byte is used, and an empty append still succeeds; one character more fails,
// sets the flag and leaves the text as it was.
TEST(TmpStr, ExactFitIsNotCut)
{
    const std::string fits(kCap - 1, 'y');
    std::unique_ptr<Czub_tmp_str> s(new Czub_tmp_str);
    EXPECT_EQ(s->appendText(fits.c_str()), ERR_OK);
    EXPECT_FALSE(s->isCut());
    EXPECT_EQ(s->getStrLen(), kCap - 1);
    EXPECT_EQ(s->appendText(""), ERR_OK);
    EXPECT_FALSE(s->isCut());

    // The same boundary through the formatted call. The object is full at this point, so this also
    // shows that set() starts from the beginning and does not count the old text against the room.
    EXPECT_EQ(s->set("%s", fits.c_str()), ERR_OK);
    EXPECT_FALSE(s->isCut());
    EXPECT_NE(s->append("z"), ERR_OK);
    EXPECT_TRUE(s->isCut());
    EXPECT_EQ(std::string(s->c_str()), fits);
}

// ----------------------------------------------------- Czub_tmp_str_proxy

TEST(TmpStrProxy, NeverWritesPastItsSize)
{
    const std::string whole = "12:00:01  |  event text";
    // The whole text has 23 characters. Size 24 is the exact fit with its terminator, 13 cuts the
    // last blank of the first append, 1 has room for the terminator alone, and 0 allows no write
    // at all.
    for (size_t size : {size_t(0), size_t(1), size_t(2), size_t(5), size_t(13), size_t(24), size_t(64)}) {
        SCOPED_TRACE(size);
        std::vector<char> mem(size + 8, kGuard);
        Czub_tmp_str_proxy p(mem.data(), size);
        p.append("%s  |  ", "12:00:01");
        p.appendText("event text");
        // Size 0 needs its own case because size - 1 would wrap around to the largest size_t.
        // Otherwise one byte goes to the terminator: size 5 keeps "12:0".
        const size_t kept = size == 0 ? 0 : std::min(size - 1, whole.size());
        EXPECT_EQ(std::string(p.c_str()), whole.substr(0, kept));
        EXPECT_EQ(static_cast<size_t>(p.getStrLen()), kept);
        EXPECT_EQ(p.isCut(), kept < whole.size());
        for (size_t i = size; i < mem.size(); ++i)
            EXPECT_EQ(mem[i], kGuard) << "byte " << i;
    }
    // A null buffer counts as no room whatever size is claimed for it: appends fail, and c_str()
    // still returns an empty text that callers can read.
    Czub_tmp_str_proxy none(nullptr, 16);
    EXPECT_NE(none.append("%d", 1), ERR_OK);
    EXPECT_STREQ(none.c_str(), "");
}

// ---------------------------------------------------------------- Czub_str

TEST(Str, GrowsAndCopesWithItsOwnText)
{
    Czub_str s;
    EXPECT_STREQ(s.c_str(), "");
    std::string expected;
    // The numbers have 6890 digits and there are 2000 semicolons, so the text reaches 8890
    // characters in small steps, and each growth has to carry over everything appended before.
    for (int i = 0; i < 2000; ++i) {
        const std::string piece = std::to_string(i) + ";";
        ASSERT_EQ(s.append(piece.c_str()), ERR_OK);
        expected += piece;
    }
    ASSERT_EQ(s.append(nullptr), ERR_OK);
    EXPECT_EQ(std::string(s.c_str()), expected);
    EXPECT_EQ(s.getStrLen(), expected.size());
    // Appending a piece of itself while the block has to grow.
    ASSERT_EQ(s.append(s.c_str(), s.getStrLen()), ERR_OK);
    // The source pointed into the string's own block, so the old block must stay readable until
    // the piece is copied. Freeing it first would garble the second half.
    EXPECT_EQ(std::string(s.c_str()), expected + expected);
}

// ------------------------------------------------------------ Czub_buf_str

std::string text(const Czub_buf_str &v)
{
    // The copy goes by length because a view need not end in a terminator. A view without data
    // gets an empty literal in place of its null pointer.
    return std::string(v.data() == nullptr ? "" : v.data(), v.length());
}

// On success `before` ends where the first separator starts and `after` begins with the separator
// itself, so "a,b" gives "a" and ",b". When nothing is found, `before` is the whole view and
// `after` is empty at its end. Either way the two lengths add up to the view's length.
TEST(BufStr, Seperate)
{
    const struct {
        const char *name;
        const char *input;
        const char *sep;
        bool found;
        size_t at; // where `before` ends (the whole length when not found)
    } kRows[] = {
        {"comma in the middle", "a,b", ",", true, 1},
        {"first of several", "1,\"x\",,y", ",", true, 1},
        {"comma first", ",b", ",", true, 0},
        {"comma last", "ab,", ",", true, 2},
        {"only the comma", ",", ",", true, 0},
        {"line end", "a\rb\r\nc", "\r\n", true, 3},
        {"line end last", "x\r\n", "\r\n", true, 1},
        {"lone CR then line end", "\r\r\n", "\r\n", true, 1},
        {"no comma", "abc", ",", false, 3},
        {"empty view", "", ",", false, 0},
        {"half a line end at the end", "abc\r", "\r\n", false, 4},
        {"LF before CR", "a\n\rb", "\r\n", false, 4},
        {"separator longer than view", "a", "\r\n", false, 1},
        {"empty separator", "a,b", "", false, 3},
    };
    for (const auto &row : kRows) {
        SCOPED_TRACE(row.name);
        const size_t len = std::strlen(row.input);
        // An exact heap block: no terminator to lean on.
        std::unique_ptr<char[]> buf(new char[len == 0 ? 1 : len]);
        std::memcpy(buf.get(), row.input, len);
        Czub_buf_str v(buf.get(), len);
        // Both start as non-empty views of other memory, so a call that leaves one of them
        // unwritten, for instance when nothing is found, fails the pointer checks.
        Czub_buf_str before(row.input, 1), after(row.input, 1);
        const int rc = v.seperate(row.sep, before, after);
        EXPECT_EQ(rc == 0, row.found);
        EXPECT_EQ(before.data(), buf.get());
        EXPECT_EQ(before.length(), row.at);
        EXPECT_EQ(after.data(), buf.get() + row.at);
        EXPECT_EQ(after.length(), len - row.at);
        EXPECT_EQ(text(v), std::string(row.input)); // the view itself is untouched
    }
    Czub_buf_str empty;
    Czub_buf_str before, after;
    EXPECT_NE(empty.seperate(",", before, after), 0);
    EXPECT_EQ(before.length(), 0u);
    EXPECT_EQ(after.length(), 0u);
    EXPECT_NE(Czub_buf_str("a,b", 3).seperate(nullptr, before, after), 0);
}

// The callers walk a line with the view itself as `after` (or `before`).
TEST(BufStr, SeperateIntoItself)
{
    const std::string line = "7,\"123\",,\"x,y\"";
    Czub_buf_str rest(line.data(), line.size());
    std::vector<std::string> fields;
    Czub_buf_str field;
    // The call reads and overwrites `rest`, so it must finish with the old view before storing the
    // results. As `rest` then starts with the comma, skip(1) has to step over it; otherwise the
    // next round would find the same comma at position 0 and the loop would never end.
    while (rest.seperate(",", field, rest) == 0) {
        fields.push_back(text(field));
        rest.skip(1);
    }
    // The call that ended the loop found no comma but still put the remaining text into `field`,
    // so the last field has to be collected here.
    fields.push_back(text(field));
    // Quotes have no meaning to the split: "x,y" falls apart at its comma, and the two adjacent
    // commas give an empty field.
    EXPECT_EQ(fields, (std::vector<std::string>{"7", "\"123\"", "", "\"x", "y\""}));
    EXPECT_EQ(rest.length(), 0u);

    Czub_buf_str v(line.data(), line.size());
    Czub_buf_str tail;
    // Here the view shrinks to "7" while `tail` must still come from the old start and length.
    ASSERT_EQ(v.seperate(",", v, tail), 0);
    EXPECT_EQ(text(v), "7");
    EXPECT_EQ(text(tail), ",\"123\",,\"x,y\"");

    Czub_buf_str both(line.data(), line.size());
    ASSERT_NE(both.seperate(";", both, both), 0);
    EXPECT_EQ(both.length(), 0u); // `after` is written last
}

TEST(BufStr, SkipCutAndToString)
{
    const char *abcd = "abcdXXXX"; // the view covers only "abcd"
    const struct {
        const char *name;
        size_t skip, cut;
        const char *view;
        size_t n;
        const char *copied;
    } kRows[] = {
        {"whole", 0, 0, "abcd", 10, "abcd"},
        {"strip quotes", 1, 1, "bc", 10, "bc"},
        {"skip all", 4, 0, "", 10, ""},
        {"skip past end", 9, 0, "", 10, ""},
        {"cut past end", 0, 9, "", 10, ""},
        {"copy limit shorter", 0, 0, "abcd", 2, "ab"},
        {"copy limit zero", 0, 0, "abcd", 0, ""},
        {"copy limit exact", 1, 0, "bcd", 3, "bcd"},
    };
    for (const auto &row : kRows) {
        SCOPED_TRACE(row.name);
        Czub_buf_str v(abcd, 4);
        // Both calls stop at the view's bounds instead of letting the length wrap. With 1 and 1,
        // "abcd" becomes "bcd" and then "bc".
        v.skip(row.skip);
        v.cut(row.cut);
        EXPECT_EQ(text(v), row.view);
        // The limit counts characters without the terminator, so limit 2 may touch three bytes and
        // the four guards follow. Limit 0 still writes the terminator.
        std::vector<char> dst(row.n + 1 + 4, kGuard);
        v.toString(dst.data(), row.n);
        EXPECT_STREQ(dst.data(), row.copied);
        for (size_t i = row.n + 1; i < dst.size(); ++i)
            EXPECT_EQ(dst[i], kGuard);
    }
    Czub_buf_str v(abcd, 4);
    v.skip(9);
    EXPECT_EQ(v.data(), abcd + 4); // an empty view at the end, never past it
}

// -------------------------------------------------------- free helpers

TEST(StrHelpers, CopyStr)
{
    const struct {
        const char *name;
        const char *src;
        size_t n;
        const char *expect;
    } kRows[] = {
        {"cut", "hello", 3, "hel"},
        {"fits", "hi", 5, "hi"},
        {"exact", "abc", 3, "abc"},
        {"null source", nullptr, 4, ""},
        {"zero limit", "abc", 0, ""},
    };
    for (const auto &row : kRows) {
        SCOPED_TRACE(row.name);
        std::vector<char> dst(row.n + 1 + 4, kGuard);
        ZubCopyStr(dst.data(), row.src, row.n);
        EXPECT_STREQ(dst.data(), row.expect);
        for (size_t i = row.n + 1; i < dst.size(); ++i)
            EXPECT_EQ(dst[i], kGuard);
    }
}

// Null and empty texts count as blank. The byte 0xa0 is negative where plain char is signed, a
// value isspace() must not be given, and it has to count as text.
TEST(StrHelpers, IsBlank)
{
    const struct {
        const char *text;
        Ebool expect;
    } kRows[] = {
        {nullptr, ZUB_TRUE}, {"", ZUB_TRUE},     {" \t\n\v\f\r", ZUB_TRUE}, {"a", ZUB_FALSE},
        {" x ", ZUB_FALSE},  {"\xa0", ZUB_FALSE}, {"\t0", ZUB_FALSE},
    };
    for (const auto &row : kRows)
        EXPECT_EQ(ZubStrIsBlank(row.text), row.expect) << (row.text ? row.text : "(null)");
}

// The part may stand anywhere, and an empty part is found in any text that is not null. "aab"
// needs the search to resume at the second 'a' after a partial match. '[' and '{' differ by 0x20,
// just like a letter's two cases, so folding by that bit alone would confuse them.
TEST(StrHelpers, HasStrIgnoresLetterCase)
{
    const struct {
        const char *text, *part;
        Ebool expect;
    } kRows[] = {
        {"CALLS.CDR", ".cdr", ZUB_TRUE}, {"calls.csv", ".CSV", ZUB_TRUE}, {"aab", "ab", ZUB_TRUE},
        {"abc", "", ZUB_TRUE},           {"abc", "abd", ZUB_FALSE},       {"ab", "abc", ZUB_FALSE},
        {"", "a", ZUB_FALSE},            {nullptr, "a", ZUB_FALSE},       {"a", nullptr, ZUB_FALSE},
        {"x[y", "{", ZUB_FALSE}, // only letters fold: '[' is not '{'
    };
    for (const auto &row : kRows)
        EXPECT_EQ(ZubHasStr(row.text, row.part), row.expect)
            << (row.text ? row.text : "(null)") << " / " << (row.part ? row.part : "(null)");
}

// The number limits how much of the suffix counts: "bcX" with 2 compares "bc", and 5 for "c" stops
// at the suffix's end. A negative number never matches, and unlike ZubHasStr letter case matters.
TEST(StrHelpers, HasSuffix)
{
    const struct {
        const char *text, *suffix;
        int n;
        Ebool expect;
    } kRows[] = {
        {"line\n", "\n", 1, ZUB_TRUE},  {"line", "\n", 1, ZUB_FALSE},  {"abc", "bcX", 2, ZUB_TRUE},
        {"abc", "abcd", 4, ZUB_FALSE},  {"abc", "c", 5, ZUB_TRUE},     {"abc", "", 0, ZUB_TRUE},
        {"", "a", 1, ZUB_FALSE},        {"abc", "ABC", 3, ZUB_FALSE},  {nullptr, "a", 1, ZUB_FALSE},
        {"abc", "c", -1, ZUB_FALSE},
    };
    for (const auto &row : kRows)
        EXPECT_EQ(ZubStrHasSuffix(row.text, row.suffix, row.n), row.expect)
            << (row.text ? row.text : "(null)") << " / " << row.suffix << " / " << row.n;
}

// Unlike the limits above, this size includes the terminator: 123 needs 4 and INT_MIN, with 11
// characters, needs 12. A number that does not fit leaves an empty text, never its first digits.
TEST(StrHelpers, IntToStr)
{
    const struct {
        int value;
        int size;
        bool ok;
        const char *expect;
    } kRows[] = {
        {0, 2, true, "0"},       {-1, 3, true, "-1"},
        {123, 4, true, "123"},   {123, 3, false, ""},
        {INT_MIN, 12, true, "-2147483648"}, {INT_MIN, 11, false, ""},
        {INT_MAX, 11, true, "2147483647"},
    };
    for (const auto &row : kRows) {
        SCOPED_TRACE(row.value);
        std::vector<char> buf(static_cast<size_t>(row.size) + 4, kGuard);
        EXPECT_EQ(ZubIntToStr(row.value, buf.data(), row.size) == ERR_OK, row.ok);
        EXPECT_STREQ(buf.data(), row.expect);
        for (size_t i = static_cast<size_t>(row.size); i < buf.size(); ++i)
            EXPECT_EQ(buf[i], kGuard);
    }
    char untouched[2] = {kGuard, kGuard};
    // Without room for even a terminator the call has to fail and write nothing.
    EXPECT_NE(ZubIntToStr(5, untouched, 0), ERR_OK);
    EXPECT_NE(ZubIntToStr(5, untouched, -1), ERR_OK);
    EXPECT_EQ(untouched[0], kGuard);
}

// One leading minus is allowed, then digits count up to the first other character; blanks and a
// plus sign end the number before it starts. The value is kept modulo 2^32 and read as a signed
// int, so 4294967295 gives -1.
TEST(StrHelpers, StrToInt)
{
    const struct {
        const char *name;
        const char *text;
        int expect;
    } kRows[] = {
        {"empty", "", 0},
        {"minus only", "-", 0},
        {"digits then letters", "12ab", 12},
        {"quoted", "\"12\"", 0},
        {"negative", "-12", -12},
        {"leading zeros", "007", 7},
        {"minus zero", "-0", 0},
        {"leading blank", " 5", 0},
        {"plus sign", "+5", 0},
        {"double minus", "--1", 0},
        {"int min", "-2147483648", INT_MIN},
        {"int max", "2147483647", INT_MAX},
        {"2^31 wraps", "2147483648", INT_MIN},
        {"unsigned max", "4294967295", -1},
        {"2^32 wraps to 0", "4294967296", 0},
        {"huge (10^20 - 1 modulo 2^32)", "99999999999999999999", 1661992959},
        {"huge negative", "-99999999999999999999", -1661992959},
    };
    for (const auto &row : kRows) {
        SCOPED_TRACE(row.name);
        // Exactly the text's bytes, no terminator.
        const size_t len = std::strlen(row.text);
        std::unique_ptr<char[]> buf(new char[len == 0 ? 1 : len]);
        std::memcpy(buf.get(), row.text, len);
        EXPECT_EQ(ZubStrToInt(Czub_buf_str(buf.get(), len)), row.expect);
    }
    EXPECT_EQ(ZubStrToInt(Czub_buf_str()), 0);
    EXPECT_EQ(ZubStrToInt(Czub_buf_str("12345", 3)), 123); // stops at the view's end
    EXPECT_EQ(ZubStrToInt(Czub_buf_str("-9", 1)), 0);
}

// What "%u" writes comes back as the same bit pattern.
TEST(StrHelpers, StrToIntReadsUnsignedText)
{
    // 3000000000 is read as the int -1294967296, and the cast back to unsigned restores it. The
    // values sit on both sides of 2^31, where the sign changes.
    for (unsigned value : {0u, 1u, 2147483647u, 2147483648u, 3000000000u, 4294967295u}) {
        char buf[16];
        const int len = std::snprintf(buf, sizeof buf, "%u", value);
        EXPECT_EQ(static_cast<unsigned>(ZubStrToInt(Czub_buf_str(buf, static_cast<size_t>(len)))), value);
    }
}

// ------------------------------------------------------------------ memory

TEST(Mem, AllocResetFree)
{
    unsigned char *p = static_cast<unsigned char *>(ZubMemAlloc(64));
    ASSERT_NE(p, nullptr);
    // The fill makes the block's old content known, so zeros can only come from the reset. It
    // covers bytes 8 to 55 and must leave eight bytes on each side alone.
    std::memset(p, 0xff, 64);
    ZubMemReset(p + 8, 48);
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(p[i], (i < 8 || i >= 56) ? 0xff : 0) << i;
    ZubMemFree(p);
    // A request for no bytes still has to yield a pointer that can be freed; plain malloc(0) may
    // return null.
    void *empty = ZubMemAlloc(0);
    EXPECT_NE(empty, nullptr);
    ZubMemFree(empty);
    ZubMemFree(nullptr);
    ZubMemReset(nullptr, 10);
}

} // namespace

#include "zub3/zub_time.h"

#include <atomic>
#include <cstring>
#include <ctime>
#include <limits>

#include "zub3/zub_str.h"

// How local time is modelled
// --------------------------
// The C library tells the UTC offset of any instant. Around a time of
// interest we sample that offset on the whole hours of UTC and, where two
// neighbouring samples differ, find the exact second of each change by
// bisection. The result is a "span": a short list of segments, each a run of
// seconds with one offset. Formatting and parsing both answer from spans,
// and spans built around different times agree wherever they overlap (they
// use the same samples), so every text reads back to the time it came from.
//
// A wall-clock text W belongs to every instant t with t + offset(t) == W:
// one instant normally, two or more where the clock is turned back (the text
// is then written with its offset), none in the gap where it is turned
// forward. All such instants lie within the largest possible offset of W, so
// a span reaching kReach either side sees them all. Real zones stay within
// 26 hours of UTC and of their own neighbouring offsets.
//
// Looking offsets up costs hundreds of nanoseconds and a span needs dozens,
// while a large file formats millions of times clustered within a day or so.
// So each thread keeps small direct-mapped caches: offsets at whole hours,
// and per 15-minute bucket the result for the whole bucket. A bucket is
// cached only when the span shows that nothing changes inside it (no offset
// change, no start or end of a repeated or skipped stretch), which keeps the
// caches exact. Zones change offset on 15-minute boundaries of UTC by whole
// quarter hours nowadays, so practically every bucket qualifies; only buckets
// holding an old local-mean-time change are worked out per call.
//
// The caches are per thread (the console host formats on several threads)
// and are dropped when the zone changes, see ZubResetTimeZoneCache().

namespace {

constexpr int64_t kMinute = 60;
constexpr int64_t kHour = 3600;
constexpr int64_t kDay = 86400;
constexpr int64_t kBucket = 900;
constexpr int64_t kReach = 27 * kHour;

constexpr int64_t floorDiv(int64_t a, int64_t b)
{
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

// Proleptic Gregorian calendar (H. Hinnant's public-domain algorithms);
// day 0 is 1970-01-01.
constexpr int64_t daysFromCivil(int64_t y, unsigned m, unsigned d)
{
    y -= m <= 2 ? 1 : 0;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void civilFromDays(int64_t z, int64_t &y, unsigned &m, unsigned &d)
{
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y = static_cast<int64_t>(yoe) + era * 400 + (m <= 2 ? 1 : 0);
}

bool isLeapYear(int64_t y)
{
    return y % 4 == 0 && (y % 100 != 0 || y % 400 == 0);
}

unsigned daysInMonth(int64_t y, unsigned m)
{
    static const unsigned char kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && isLeapYear(y) ? 29u : kDays[m - 1];
}

// Wall-clock seconds (local time counted as if it were UTC) of the first and
// last second that fit "YYYY-MM-DD HH:MM:SS".
constexpr int64_t kMinWall = daysFromCivil(1, 1, 1) * kDay;
constexpr int64_t kMaxWall = daysFromCivil(10000, 1, 1) * kDay - 1;
// Instants farther out than this cannot have a wall time in those years, and
// are written as "@seconds" without asking for an offset.
constexpr int64_t kBandLo = kMinWall - 2 * kDay;
constexpr int64_t kBandHi = kMaxWall + 2 * kDay;

void callTzset()
{
#ifdef _WIN32
    _tzset();
#else
    tzset();
#endif
}

// The offset (local minus UTC, seconds) that the C library gives for t.
int32_t systemOffset(int64_t t)
{
    static const bool s_zoneRead = (callTzset(), true);
    (void)s_zoneRead;
    std::tm tm;
    std::memset(&tm, 0, sizeof tm);
#ifdef _WIN32
    // The Windows runtime converts only 1970 to 3000; beyond that the nearest
    // convertible time stands in, with its offset.
    const int64_t lo = 2 * kDay;
    const int64_t hi = 32535215999LL - 2 * kDay;
    __time64_t tt = t < lo ? lo : (t > hi ? hi : t);
    if (_localtime64_s(&tm, &tt) != 0)
        return 0;
#else
    const int64_t lo = static_cast<int64_t>(std::numeric_limits<time_t>::min());
    const int64_t hi = static_cast<int64_t>(std::numeric_limits<time_t>::max());
    time_t tt = static_cast<time_t>(t < lo ? lo : (t > hi ? hi : t));
    if (localtime_r(&tt, &tm) == nullptr)
        return 0;
#endif
    const int64_t local = daysFromCivil(tm.tm_year + int64_t(1900), static_cast<unsigned>(tm.tm_mon + 1),
                                        static_cast<unsigned>(tm.tm_mday)) *
                              kDay +
                          tm.tm_hour * kHour + tm.tm_min * kMinute + tm.tm_sec;
    return static_cast<int32_t>(local - static_cast<int64_t>(tt));
}

// ------------------------------------------------------------------ caches

constexpr int kHourSlots = 128; // > the hours one span samples
constexpr int kBucketSlots = 256; // 64 hours of 15-minute buckets
constexpr int64_t kNoKey = std::numeric_limits<int64_t>::min();

struct HourEntry {
    int64_t hour;
    int32_t off;
};

struct FormatEntry {
    int64_t bucket; // UTC bucket
    int32_t off;
    bool repeated;
};

struct ParseEntry {
    int64_t bucket; // wall-clock bucket
    int32_t off;
};

// Plain data, so the thread-local needs no constructor; a zero generation
// never matches the global one, which makes first use clear it.
struct TzCache {
    unsigned generation;
    HourEntry hours[kHourSlots];
    FormatEntry formats[kBucketSlots];
    ParseEntry parses[kBucketSlots];
};

std::atomic<unsigned> g_generation{1};
thread_local TzCache t_cache;

TzCache &cache()
{
    TzCache &c = t_cache;
    const unsigned gen = g_generation.load(std::memory_order_acquire);
    if (c.generation != gen) {
        for (HourEntry &e : c.hours)
            e.hour = kNoKey;
        for (FormatEntry &e : c.formats)
            e.bucket = kNoKey;
        for (ParseEntry &e : c.parses)
            e.bucket = kNoKey;
        c.generation = gen;
    }
    return c;
}

inline size_t slot(int64_t key, int slots)
{
    return static_cast<size_t>(static_cast<uint64_t>(key) & static_cast<uint64_t>(slots - 1));
}

int32_t hourOffset(TzCache &c, int64_t hour)
{
    HourEntry &e = c.hours[slot(hour, kHourSlots)];
    if (e.hour != hour) {
        e.off = systemOffset(hour * kHour);
        e.hour = hour;
    }
    return e.off;
}

// ------------------------------------------------------------------- spans

struct Segment {
    int64_t start;
    int32_t off;
};

constexpr int kMaxSegments = 48;

struct Span {
    int64_t lo; // first second covered
    int64_t hi; // last second covered
    int n;
    Segment seg[kMaxSegments];

    int64_t end(int i) const { return i + 1 < n ? seg[i + 1].start : hi + 1; }
    int indexOf(int64_t t) const
    {
        int i = n - 1;
        while (i > 0 && seg[i].start > t)
            --i;
        return i;
    }
};

void buildSpan(TzCache &c, int64_t from, int64_t to, Span &sp)
{
    const int64_t h0 = floorDiv(from, kHour);
    const int64_t h1 = floorDiv(to, kHour) + 1;
    sp.lo = h0 * kHour;
    sp.hi = h1 * kHour;
    sp.n = 1;
    int32_t prev = hourOffset(c, h0);
    sp.seg[0] = Segment{sp.lo, prev};
    for (int64_t h = h0 + 1; h <= h1; ++h) {
        const int32_t next = hourOffset(c, h);
        if (next == prev)
            continue;
        // Each change inside this hour, found by bisection: `a` has offset
        // aOff, the hour's end has another one.
        int64_t a = (h - 1) * kHour;
        int32_t aOff = prev;
        const int64_t b = h * kHour;
        while (aOff != next) {
            int64_t lo = a;
            int64_t hi = b;
            while (hi - lo > 1) {
                const int64_t mid = lo + (hi - lo) / 2;
                if (systemOffset(mid) == aOff)
                    lo = mid;
                else
                    hi = mid;
            }
            const int32_t off = hi == b ? next : systemOffset(hi);
            if (sp.n < kMaxSegments)
                sp.seg[sp.n++] = Segment{hi, off};
            a = hi;
            aOff = off;
        }
        prev = next;
    }
}

// The span last built for a bucket's reach, kept: a bucket that holds a
// change of offset never enters the caches above, and a day's file can
// bring the times of the hour the clock skips or repeats by the thousand.
struct KeptSpan {
    unsigned generation; // zero, as at first, never matches
    int64_t bucket;
    Span span;
};
thread_local KeptSpan t_kept;

const Span &bucketSpan(TzCache &c, int64_t bucket)
{
    KeptSpan &k = t_kept;
    if (k.generation != c.generation || k.bucket != bucket) {
        const int64_t first = bucket * kBucket;
        buildSpan(c, first - kReach, first + kBucket - 1 + kReach, k.span);
        k.generation = c.generation;
        k.bucket = bucket;
    }
    return k.span;
}

// The instants whose wall-clock time is `wall`, counted; the earliest one
// and its offset go to *first / *firstOff.
int solveWall(const Span &sp, int64_t wall, int64_t *first, int32_t *firstOff)
{
    int count = 0;
    for (int i = 0; i < sp.n; ++i) {
        const int64_t t = wall - sp.seg[i].off;
        if (t >= sp.seg[i].start && t < sp.end(i)) {
            if (count == 0) {
                if (first != nullptr)
                    *first = t;
                if (firstOff != nullptr)
                    *firstOff = sp.seg[i].off;
            }
            ++count;
        }
    }
    return count;
}

// True when no segment (other than `skip`) starts or ends its stretch of
// wall-clock time inside (wallFirst, wallLast]: then every wall time in
// [wallFirst, wallLast] belongs to the same segments.
bool wallRangeUniform(const Span &sp, int64_t wallFirst, int64_t wallLast, int skip)
{
    for (int i = 0; i < sp.n; ++i) {
        if (i == skip)
            continue;
        const int64_t b0 = sp.seg[i].start + sp.seg[i].off;
        const int64_t b1 = sp.end(i) + sp.seg[i].off;
        if ((b0 > wallFirst && b0 <= wallLast) || (b1 > wallFirst && b1 <= wallLast))
            return false;
    }
    return true;
}

struct LocalInfo {
    int32_t off;
    bool repeated; // the wall-clock text also belongs to another instant
};

LocalInfo localInfo(int64_t ts)
{
    TzCache &c = cache();
    const int64_t bucket = floorDiv(ts, kBucket);
    FormatEntry &e = c.formats[slot(bucket, kBucketSlots)];
    if (e.bucket == bucket)
        return LocalInfo{e.off, e.repeated};

    const int64_t first = bucket * kBucket;
    const int64_t last = first + kBucket - 1;
    const Span &sp = bucketSpan(c, bucket);
    const int i = sp.indexOf(ts);
    LocalInfo li;
    li.off = sp.seg[i].off;
    li.repeated = solveWall(sp, ts + li.off, nullptr, nullptr) >= 2;
    if (sp.indexOf(first) == i && sp.indexOf(last) == i && wallRangeUniform(sp, first + li.off, last + li.off, i)) {
        e.bucket = bucket;
        e.off = li.off;
        e.repeated = li.repeated;
    }
    return li;
}

// The instant of a wall-clock time given without offset. A repeated time
// gives the earlier instant (the clock has not been turned back yet). A time
// skipped when the clock was turned forward is read with the offset in force
// before the change, so it lands as far after the change as it lies after
// the last wall time before it (02:30 in a 02:00-03:00 gap gives 03:30).
int64_t resolveWall(int64_t wall)
{
    TzCache &c = cache();
    const int64_t bucket = floorDiv(wall, kBucket);
    ParseEntry &e = c.parses[slot(bucket, kBucketSlots)];
    if (e.bucket == bucket)
        return wall - e.off;

    const int64_t first = bucket * kBucket;
    const int64_t last = first + kBucket - 1;
    const Span &sp = bucketSpan(c, bucket);
    int64_t t = 0;
    int32_t off = 0;
    const int count = solveWall(sp, wall, &t, &off);
    if (count == 1 && wallRangeUniform(sp, first, last, -1)) {
        e.bucket = bucket;
        e.off = off;
    }
    if (count >= 1)
        return t;
    int k = 0;
    for (int i = 1; i < sp.n; ++i) {
        if (sp.seg[i].start + sp.seg[i].off <= wall)
            k = i;
    }
    return wall - sp.seg[k].off;
}

// ------------------------------------------------------------------- texts

inline void put2(char *p, unsigned v)
{
    p[0] = static_cast<char>('0' + v / 10);
    p[1] = static_cast<char>('0' + v % 10);
}

int writeSeconds(char *buf, int64_t ts)
{
    char digits[24];
    int n = 0;
    uint64_t mag = ts < 0 ? 0 - static_cast<uint64_t>(ts) : static_cast<uint64_t>(ts);
    do {
        digits[n++] = static_cast<char>('0' + mag % 10);
        mag /= 10;
    } while (mag != 0);
    int len = 0;
    buf[len++] = '@';
    if (ts < 0)
        buf[len++] = '-';
    while (n > 0)
        buf[len++] = digits[--n];
    return len;
}

int writeWall(char *buf, int64_t wall, bool withOffset, int32_t off)
{
    const int64_t days = floorDiv(wall, kDay);
    const unsigned sod = static_cast<unsigned>(wall - days * kDay);
    int64_t y;
    unsigned m, d;
    civilFromDays(days, y, m, d);
    const unsigned year = static_cast<unsigned>(y);
    put2(buf, year / 100);
    put2(buf + 2, year % 100);
    buf[4] = '-';
    put2(buf + 5, m);
    buf[7] = '-';
    put2(buf + 8, d);
    buf[10] = ' ';
    put2(buf + 11, sod / 3600);
    buf[13] = ':';
    put2(buf + 14, sod / 60 % 60);
    buf[16] = ':';
    put2(buf + 17, sod % 60);
    if (!withOffset)
        return 19;
    const unsigned mag = static_cast<unsigned>(off < 0 ? -static_cast<int64_t>(off) : off);
    buf[19] = off < 0 ? '-' : '+';
    put2(buf + 20, mag / 3600);
    put2(buf + 22, mag / 60 % 60);
    return 24;
}

inline bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

inline bool read2(const char *p, unsigned &v)
{
    if (!isDigit(p[0]) || !isDigit(p[1]))
        return false;
    v = static_cast<unsigned>(p[0] - '0') * 10 + static_cast<unsigned>(p[1] - '0');
    return true;
}

// "YYYY-MM-DD HH", the part of a date-time text that names its hour.
constexpr size_t kHourTextSize = 13;

// The hour read last on this thread. Texts come in runs within one hour (a
// call's own times, a file's calls in time order), and comparing the
// characters of the hour costs far less than reading them anew.
struct HourText {
    bool known;
    char text[kHourTextSize];
    int64_t wall;
};
thread_local HourText t_hourText;

// The wall-clock seconds of the hour that starts the text, which holds at
// least kHourTextSize characters; false when it does not start with one.
bool readHour(const char *text, int64_t &wall)
{
    HourText &last = t_hourText;
    if (last.known && std::memcmp(text, last.text, kHourTextSize) == 0) {
        wall = last.wall;
        return true;
    }
    unsigned y1, y2, mon, day, hh;
    if (!read2(text, y1) || !read2(text + 2, y2) || text[4] != '-' || !read2(text + 5, mon) || text[7] != '-' ||
        !read2(text + 8, day) || text[10] != ' ' || !read2(text + 11, hh))
        return false;
    const int64_t year = y1 * 100 + y2;
    if (year < 1 || mon < 1 || mon > 12 || day < 1 || day > daysInMonth(year, mon) || hh > 23)
        return false;
    wall = daysFromCivil(year, mon, day) * kDay + hh * kHour;
    last.known = true;
    std::memcpy(last.text, text, kHourTextSize);
    last.wall = wall;
    return true;
}

EerrNo parseSeconds(const char *p, ZubTimestamp &ts)
{
    const bool negative = *p == '-';
    if (negative)
        ++p;
    if (!isDigit(*p))
        return ERR_INVALID;
    const uint64_t limit = negative ? uint64_t(1) << 63 : (uint64_t(1) << 63) - 1;
    uint64_t acc = 0;
    for (; isDigit(*p); ++p) {
        const uint64_t digit = static_cast<uint64_t>(*p - '0');
        if (acc > (limit - digit) / 10)
            return ERR_INVALID;
        acc = acc * 10 + digit;
    }
    if (*p != '\0')
        return ERR_INVALID;
    // Two's complement by unsigned negation: defined also for INT64_MIN.
    const uint64_t bits = negative ? 0 - acc : acc;
    int64_t value;
    std::memcpy(&value, &bits, sizeof value);
    ts = value;
    return ERR_OK;
}

} // namespace

// ------------------------------------------------------------------- public

ZubTimestamp ZubGetCurrTimestamp()
{
    return static_cast<ZubTimestamp>(std::time(nullptr));
}

void ZubResetTimeZoneCache()
{
    // Re-read the zone before any thread can refill its caches from it.
    callTzset();
    g_generation.fetch_add(1, std::memory_order_acq_rel);
}

void ZubGetLocalHour(ZubTimestamp ts, ZubTimestamp &start, ZubTimestamp &end)
{
    // The hours at the ends of the range are cut to it.
    const int64_t hour = floorDiv(ts, kHour);
    const int64_t utcHour =
        hour < std::numeric_limits<int64_t>::min() / kHour ? std::numeric_limits<int64_t>::min() : hour * kHour;
    const int64_t utcEnd = hour >= std::numeric_limits<int64_t>::max() / kHour
                               ? std::numeric_limits<int64_t>::max()
                               : (hour + 1) * kHour;
    if (ts < kBandLo || ts > kBandHi) {
        start = utcHour;
        end = utcEnd;
        return;
    }
    // The clock reads HH:00:00 where the wall time (t + offset) is a whole
    // hour. Within one segment of the span those instants are an hour
    // apart; a change of offset can put one at its first second, or leave
    // none in a segment shorter than an hour.
    auto wallPastHour = [](int64_t t, int32_t off) { return t + off - floorDiv(t + off, kHour) * kHour; };
    Span sp;
    buildSpan(cache(), ts - kReach, ts + kReach, sp);
    start = utcHour; // never kept: the span reaches a day either side
    for (int i = sp.indexOf(ts), last = i; i >= 0; --i) {
        const int64_t from = i == last ? ts : sp.end(i) - 1;
        const int64_t at = from - wallPastHour(from, sp.seg[i].off);
        if (at >= sp.seg[i].start) {
            start = at;
            break;
        }
    }
    end = start + kHour;
    for (int i = sp.indexOf(start); i < sp.n; ++i) {
        const int64_t from = sp.seg[i].start > start ? sp.seg[i].start : start + 1;
        const int64_t past = wallPastHour(from, sp.seg[i].off);
        const int64_t at = past == 0 ? from : from + kHour - past;
        if (at < sp.end(i) || i == sp.n - 1) {
            end = at;
            break;
        }
    }
}

int ZubFormatDateTime(ZubTimestamp ts, char (&buf)[ZUB_DATE_TIME_SIZE])
{
    int len;
    if (ts < kBandLo || ts > kBandHi) {
        len = writeSeconds(buf, ts);
    } else {
        const LocalInfo li = localInfo(ts);
        const int64_t wall = ts + li.off;
        // A repeated time whose offset is not whole minutes (old local mean
        // time) cannot be told apart by "±hhmm"; the seconds form can.
        const bool offsetWritable = li.off % kMinute == 0 && li.off > -100 * kHour && li.off < 100 * kHour;
        if (wall < kMinWall || wall > kMaxWall || (li.repeated && !offsetWritable))
            len = writeSeconds(buf, ts);
        else
            len = writeWall(buf, wall, li.repeated, li.off);
    }
    buf[len] = '\0';
    return len;
}

EerrNo ZubGetDateTimeStr(ZubTimestamp ts, Czub_tmp_str &out)
{
    char buf[ZUB_DATE_TIME_SIZE];
    const int len = ZubFormatDateTime(ts, buf);
    out.init();
    return out.appendText(buf, len);
}

// Accepted: "@" and decimal seconds (optional "-"); "YYYY-MM-DD HH:MM:SS" as
// local time; the same followed by "+hhmm" or "-hhmm", which fixes the
// instant whatever the local zone says. Nothing before or after.
EerrNo ZubStrToDateTime(const char *text, ZubTimestamp &ts)
{
    if (text == nullptr)
        return ERR_INVALID;
    if (text[0] == '@')
        return parseSeconds(text + 1, ts);

    // memchr stops at the zero, as a loop over the characters would.
    const void *zero = std::memchr(text, '\0', 25);
    const size_t len = zero ? static_cast<size_t>(static_cast<const char *>(zero) - text) : 25;
    if (len != 19 && len != 24)
        return ERR_INVALID;
    int64_t hour = 0;
    unsigned mi, ss;
    if (!readHour(text, hour) || text[13] != ':' || !read2(text + 14, mi) || text[16] != ':' ||
        !read2(text + 17, ss) || mi > 59 || ss > 59)
        return ERR_INVALID;
    const int64_t wall = hour + mi * kMinute + ss;

    if (len == 24) {
        unsigned oh, om;
        if ((text[19] != '+' && text[19] != '-') || !read2(text + 20, oh) || !read2(text + 22, om) || om > 59)
            return ERR_INVALID;
        const int64_t off = oh * kHour + om * kMinute;
        ts = text[19] == '-' ? wall + off : wall - off;
        return ERR_OK;
    }
    ts = resolveWall(wall);
    return ERR_OK;
}

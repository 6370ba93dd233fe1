#include "cdr_gen.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// splitmix64: tiny, fast, and the same on every compiler and library, which
// the standard distributions are not.
uint64_t mix64(uint64_t z)
{
    z += 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

class Crng {
public:
    explicit Crng(uint64_t seed) : m_state(seed) {}

    uint64_t next()
    {
        m_state += 0x9E3779B97F4A7C15ull;
        uint64_t z = m_state;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // 0 .. n-1 (n > 0); multiply-shift keeps the bias far below anything a
    // test could see and needs no division.
    uint32_t below(uint32_t n) { return static_cast<uint32_t>(((next() >> 32) * n) >> 32); }
    uint32_t range(uint32_t lo, uint32_t hi) { return lo + below(hi - lo + 1); }
    bool perMille(uint32_t p) { return below(1000) < p; }
    template <typename T, size_t N>
    const T &pick(const T (&items)[N]) { return items[below(static_cast<uint32_t>(N))]; }

private:
    uint64_t m_state;
};

// Appends to a fixed record text, never past its last character.
class Ctext {
public:
    template <size_t N>
    explicit Ctext(char (&buf)[N]) : m_buf(buf), m_max(N - 1), m_len(0) { m_buf[0] = '\0'; }

    Ctext &put(const char *s)
    {
        while (*s != '\0' && m_len < m_max)
            m_buf[m_len++] = *s++;
        m_buf[m_len] = '\0';
        return *this;
    }
    Ctext &put(char c)
    {
        if (m_len < m_max) {
            m_buf[m_len++] = c;
            m_buf[m_len] = '\0';
        }
        return *this;
    }
    Ctext &num(uint32_t v)
    {
        char tmp[12];
        int n = 0;
        do {
            tmp[n++] = static_cast<char>('0' + v % 10);
            v /= 10;
        } while (v != 0);
        while (n > 0)
            put(tmp[--n]);
        return *this;
    }
    Ctext &hex2(uint32_t v)
    {
        static const char digits[] = "0123456789ABCDEF";
        return put(digits[(v >> 4) & 15]).put(digits[v & 15]);
    }
    // n random digits; the first one not 0 when told.
    Ctext &digits(Crng &r, uint32_t n, bool nonZeroFirst = true)
    {
        for (uint32_t i = 0; i < n; ++i)
            put(static_cast<char>('0' + ((i == 0 && nonZeroFirst) ? r.range(1, 9) : r.below(10))));
        return *this;
    }
    bool full() const { return m_len == m_max; }

private:
    char *m_buf;
    size_t m_max;
    size_t m_len;
};

// The site the calls belong to: one per seed, so that the extensions and
// the public numbers of a file look like one company's.
struct Csite {
    const char *area;    // area code without the leading 0
    char base[8];        // public number block ahead of the extension
    uint32_t extLen;     // 3 or 4 digits
    uint32_t lanSubnet;  // 192.168.<lanSubnet>.x
};

const char *const kAreaCodes[] = {"30", "40", "69", "89", "221", "211", "711", "351", "341", "911", "421", "6221", "7531"};

Csite makeSite(uint64_t seed)
{
    Crng r(mix64(seed ^ 0x5173A7E5C0FFEE11ull));
    Csite s;
    s.area = r.pick(kAreaCodes);
    Ctext(s.base).digits(r, r.range(3, 5));
    s.extLen = r.range(3, 4);
    s.lanSubnet = r.range(0, 254);
    return s;
}

enum Eclass { CLASS_NATIONAL, CLASS_LOCAL, CLASS_MOBILE, CLASS_INTERNATIONAL, CLASS_SPECIAL };

void extension(Crng &r, const Csite &site, Ctext t)
{
    t.digits(r, site.extLen);
}

void nationalNumber(Crng &r, Ctext t)
{
    const char *area = r.pick(kAreaCodes);
    uint32_t sub = strlen(area) == 2 ? r.range(6, 8) : r.range(5, 7);
    t.put('0').put(area).digits(r, sub);
}

void mobileNumber(Crng &r, Ctext t)
{
    static const char *const prefixes[] = {"151", "152", "157", "159", "160", "162", "163", "170", "171", "172",
                                           "173", "174", "175", "176", "177", "178", "179"};
    t.put('0').put(r.pick(prefixes)).digits(r, r.range(7, 8), false);
}

struct Ccountry {
    const char *code;
    uint32_t nsnLen;
};
const Ccountry kCountries[] = {{"1", 10},  {"44", 10},  {"33", 9},  {"39", 10}, {"34", 9},  {"31", 9},  {"41", 9},
                               {"43", 10}, {"45", 8},   {"46", 9},  {"47", 8},  {"48", 9},  {"420", 9}, {"353", 9},
                               {"351", 9}, {"30", 10},  {"36", 9},  {"81", 10}, {"86", 11}, {"61", 9},  {"55", 11}};

void internationalNumber(Crng &r, Ctext t)
{
    const Ccountry &c = r.pick(kCountries);
    t.put(r.perMille(600) ? "+" : "00").put(c.code).digits(r, c.nsnLen);
}

void specialNumber(Crng &r, Ctext t)
{
    switch (r.below(6)) {
    case 0: t.put("112"); break;
    case 1: t.put("110"); break;
    case 2: t.put("116117"); break;
    case 3: t.put("0800").digits(r, 7); break;
    case 4: t.put("0180").digits(r, 7); break;
    default: t.put("118").digits(r, 2, false); break;
    }
}

// An outside number in the form the server stores after normalising it.
Eclass externalNumber(Crng &r, char (&out)[33], bool allowSpecial)
{
    uint32_t p = r.below(1000);
    if (p < 450) {
        nationalNumber(r, Ctext(out));
        return CLASS_NATIONAL;
    }
    if (p < 750) {
        mobileNumber(r, Ctext(out));
        return CLASS_MOBILE;
    }
    if (p < 900 || !allowSpecial) {
        internationalNumber(r, Ctext(out));
        return CLASS_INTERNATIONAL;
    }
    if (p < 950) {
        Ctext(out).digits(r, r.range(6, 8));
        return CLASS_LOCAL;
    }
    specialNumber(r, Ctext(out));
    return CLASS_SPECIAL;
}

// The digits the user keyed in for an outgoing call to `called`.
void dialedForOutgoing(Crng &r, Eclass cls, const char *called, char (&out)[33])
{
    uint32_t p = r.below(1000);
    if (p < 50)
        return; // older terminals do not report it
    Ctext t(out);
    if (cls == CLASS_SPECIAL || p < 150) {
        t.put(called); // emergency numbers and click-to-dial go out as they are
        return;
    }
    t.put('0'); // exchange line prefix
    if (called[0] == '+')
        t.put("00").put(called + 1);
    else
        t.put(called);
}

void publicNumberOfExtension(Crng &r, const Csite &site, const char *ext, char (&out)[33])
{
    Ctext t(out);
    if (r.perMille(300))
        t.put("+49").put(site.area);
    else
        t.put('0').put(site.area);
    t.put(site.base).put(ext);
}

void carrierAddress(Crng &r, Ctext t)
{
    uint32_t p = r.below(1000);
    if (p < 50) {
        t.put("[2001:db8:").num(r.range(1, 0xff)).put("::").num(r.range(1, 9999)).put("]:");
    } else {
        t.put(p < 600 ? "203.0.113." : "198.51.100.").num(r.range(1, 254)).put(':');
    }
    static const uint32_t ports[] = {5060, 5060, 5060, 5060, 5060, 5061, 5080};
    t.num(r.pick(ports));
}

void phoneAddress(Crng &r, const Csite &site, Ctext t)
{
    t.put("192.168.").num(site.lanSubnet).put('.').num(r.range(2, 254)).put(':');
    uint32_t p = r.below(1000);
    if (p < 500)
        t.num(5060);
    else if (p < 800)
        t.num(r.range(5062, 5090));
    else
        t.num(r.range(1024, 65535));
}

const char *const kTrunks[] = {
    "SIP-Trunk-1", "SIP-Trunk-1", "SIP-Trunk-1", "SIP-Trunk-2", "SIP-Trunk-2", "ISDN-PRI-A", "ISDN-PRI-B",
    "BRI 3", "Trunk Group 7", "GW-01/Port-4",
    "Carrier-Backup-Route-Frankfurt-1", // exactly as long as the field allows
    "Z\xC3\xBCrich-Leitung-2",          // UTF-8, as the server writes names
};

const char *const kNastyFci[] = {
    "\"2001\"", "nat=1,e2e=0,isup=1", "say \"hi\", then go", ",", "\"", "a,\"b\",c", "\"\"\"\"", "trailing comma,",
};

void makeFci(Crng &r, bool nasty, char (&out)[128])
{
    uint32_t p = r.below(1000);
    if (p < 150)
        return;
    if (nasty && r.perMille(300)) {
        Ctext(out).put(r.pick(kNastyFci));
        return;
    }
    Ctext t(out);
    if (p < 600) {
        static const uint32_t common[] = {0x2001, 0x6001, 0xA001, 0x2011, 0x6011, 0x2101, 0x0001};
        uint32_t v = r.pick(common);
        t.hex2(v >> 8).hex2(v & 0xff);
    } else if (p < 900) {
        t.put("nat=").num(r.below(2)).put(" e2e=").num(r.below(4)).put(" iw=").num(r.below(2));
        t.put(" isup=").num(r.below(2)).put(" pref=").num(r.below(3)).put(" acc=").num(r.below(2));
        t.put(" sccp=").num(r.below(4));
    } else {
        // A long trace filling the field to its very last character.
        t.put("trace:");
        while (!t.full())
            t.put(' ').hex2(r.below(256));
    }
}

// Fee in cents for a charged outgoing call: per started minute by class.
int32_t feeFor(Crng &r, Eclass cls, uint32_t duration)
{
    uint32_t rate;
    switch (cls) {
    case CLASS_LOCAL:
    case CLASS_NATIONAL: rate = r.range(1, 4); break;
    case CLASS_MOBILE: rate = r.range(9, 19); break;
    case CLASS_INTERNATIONAL: rate = r.range(15, 149); break;
    default: rate = r.perMille(500) ? 0 : r.range(14, 60); break;
    }
    return static_cast<int32_t>((duration + 59) / 60 * rate);
}

void setBlank(Crng &r, char (&out)[33])
{
    // Both empty and white-space-only numbers count as missing.
    static const char *const blanks[] = {"", "", " ", "  \t"};
    Ctext(out).put(r.pick(blanks));
}

bool hasText(const char *s)
{
    for (; *s != '\0'; ++s)
        if (*s != ' ' && *s != '\t')
            return true;
    return false;
}

// The working day of an office, from the start of the span: nearly silent
// at night, the morning's busy hour at 10:00, a dip at lunch, the
// afternoon's at 14:00 and 15:00, then the evening falling away. Calls at
// night and at lunch find nobody more often; the morning's and the early
// afternoon's run longest (meetings, customers), the evening's are short.
constexpr Ccdr_gen_hour kBusinessDay[24] = {
    // weight, unanswered per mille, talk time per mille
    {3, 450, 600},    {2, 450, 600},    {2, 450, 600},    {2, 450, 600},   //  0:00 to  3:59
    {2, 450, 600},    {4, 420, 600},    {12, 350, 700},   {40, 280, 800},  //  4:00 to  7:59
    {90, 230, 1000},  {130, 200, 1200}, {150, 200, 1300}, {125, 210, 1200}, //  8:00 to 11:59
    {80, 330, 700},   {105, 260, 1000}, {140, 200, 1250}, {135, 210, 1200}, // 12:00 to 15:59
    {100, 230, 1050}, {60, 300, 900},   {35, 380, 800},   {22, 420, 700},  // 16:00 to 19:59
    {15, 420, 700},   {10, 420, 700},   {7, 450, 600},    {4, 450, 600},   // 20:00 to 23:59
};
const Ccdr_gen_hour kFlatHour = {1, 250, 1000};

// The longest talk of the flat profile (below) times the longest factor,
// plus ringing and answering, must stay a call of at most the maximum.
constexpr bool callsFitTheMaximum()
{
    for (const Ccdr_gen_hour &h : kBusinessDay)
        if (h.weight == 0 || 14400ull * h.durationPerMille / 1000 + 30 > CDRGEN_MAX_CALL_SECONDS)
            return false;
    return true;
}
static_assert(callsFitTheMaximum(), "an hour without calls, or calls longer than the maximum");

// Weight-seconds of the business day before each hour; [24] is the day's.
struct Cday_mass {
    uint64_t before[25];
    Cday_mass() : before()
    {
        for (uint32_t h = 0; h < 24; ++h)
            before[h + 1] = before[h] + 3600ull * kBusinessDay[h].weight;
    }
    // Weight-seconds of the first `seconds` seconds of a span.
    uint64_t upTo(uint64_t seconds) const
    {
        const uint64_t inDay = seconds % 86400;
        return seconds / 86400 * before[24] + before[inDay / 3600] + inDay % 3600 * kBusinessDay[inDay / 3600].weight;
    }
    // The last second of a span whose weight-seconds before it are at most m.
    uint64_t secondAt(uint64_t m) const
    {
        const uint64_t rest = m % before[24];
        uint32_t h = 0;
        while (h < 23 && before[h + 1] <= rest)
            ++h;
        return m / before[24] * 86400 + h * 3600ull + (rest - before[h]) / kBusinessDay[h].weight;
    }
};

// Record index of count gets the index-th of count equal slices of the
// span's weight: the records stay in time order, as with the flat profile,
// and each hour holds its share of them to within a call or two.
uint32_t businessSetupTime(const Ccdr_gen_options &opt, uint32_t index, Crng &r)
{
    static const Cday_mass day;
    const uint64_t total = day.upTo(opt.span);
    const uint64_t n = opt.count == 0 ? 1 : opt.count;
    // floor(i * total / n) without the product, which could pass 64 bits.
    auto sliceStart = [&](uint64_t i) { return i * (total / n) + i * (total % n) / n; };
    const uint64_t lo = sliceStart(index), hi = sliceStart(static_cast<uint64_t>(index) + 1);
    const uint64_t m = lo + (hi > lo ? r.next() % (hi - lo) : 0);
    return opt.start + static_cast<uint32_t>(day.secondAt(m));
}

// A rank 0 .. n-1 by Zipf's law (rank k weighs 1 / (k + 1)): the first few
// numbers of a pool make a large share of the calls, most make a few. In
// integers, so that every platform picks the same ranks.
class Czipf {
public:
    explicit Czipf(uint32_t n) : m_cumulative(n)
    {
        uint64_t sum = 0;
        for (uint32_t k = 0; k < n; ++k)
            m_cumulative[k] = sum += (1ull << 40) / (k + 1);
    }
    uint32_t pick(Crng &r) const
    {
        const uint64_t u = r.next() % m_cumulative.back();
        return static_cast<uint32_t>(std::upper_bound(m_cumulative.begin(), m_cumulative.end(), u) -
                                     m_cumulative.begin());
    }

private:
    std::vector<uint64_t> m_cumulative;
};

// The numbers a business profile's calls come from: the site's extensions
// and the outside numbers it deals with, each number made from its rank
// alone, so that a rank drawn again gives the same number.
class Cnumber_pool {
public:
    Cnumber_pool(uint64_t seed, const Csite &site) : m_seed(seed), m_site(site) {}

    void pickExtension(Crng &r, Ctext t) const
    {
        static const Czipf ranks(400);
        Crng n = numberOf(0x3C6EF372FE94F82Bull, ranks.pick(r));
        extension(n, m_site, t);
    }
    // Most outside numbers are regular contacts; the rest, called or
    // calling once, are drawn afresh, special numbers among them.
    Eclass pickExternal(Crng &r, char (&out)[33], bool allowSpecial) const
    {
        static const Czipf ranks(20000);
        if (r.perMille(150))
            return externalNumber(r, out, allowSpecial);
        Crng n = numberOf(0xA54FF53A5F1D36F1ull, ranks.pick(r));
        return externalNumber(n, out, false);
    }

private:
    Crng numberOf(uint64_t pool, uint32_t rank) const { return Crng(mix64(mix64(m_seed ^ pool) + rank)); }

    uint64_t m_seed;
    const Csite &m_site;
};

} // namespace

const Ccdr_gen_hour &cdrGenHour(Ecdr_gen_profile profile, uint32_t hourOfDay)
{
    return profile == CDRGEN_PROFILE_FLAT ? kFlatHour : kBusinessDay[hourOfDay % 24];
}

bool cdrGenIsBlankIndex(const Ccdr_gen_options &opt, uint32_t index)
{
    return opt.blankEvery != 0 && (static_cast<uint64_t>(index) + 1) % opt.blankEvery == 0;
}

void cdrGenRecord(const Ccdr_gen_options &opt, uint32_t index, Ccdr_gen_record &rec)
{
    std::memset(&rec, 0, sizeof rec);
    // The site is the same for every record of a seed; making it anew for
    // each of a million records would cost a good part of the run.
    static thread_local uint64_t siteSeed = 0;
    static thread_local Csite site = makeSite(0);
    if (siteSeed != opt.seed) {
        site = makeSite(opt.seed);
        siteSeed = opt.seed;
    }
    Crng r(mix64(mix64(opt.seed) ^ (static_cast<uint64_t>(index) * 0xD1B54A32D192ED03ull + 0x632BE59BD9B4E019ull)));

    // Drawn in either mode so that the rest of the record does not depend
    // on how versions are chosen.
    uint32_t versionPick = r.below(opt.versions.empty() ? 1u : static_cast<uint32_t>(opt.versions.size()));
    if (opt.versions.empty())
        rec.version = 5;
    else if (opt.randomVersions)
        rec.version = opt.versions[versionPick];
    else
        rec.version = opt.versions[index % opt.versions.size()];

    // Opaque server bytes; byte by byte from the draws so that the files do
    // not depend on the machine's byte order.
    uint64_t opaque = r.perMille(300) ? 0 : r.next();
    for (unsigned char &b : rec.reserved1) {
        b = static_cast<unsigned char>(opaque);
        opaque >>= 8;
    }
    opaque = r.next();
    for (unsigned char &b : rec.reserved2) {
        b = static_cast<unsigned char>(opaque);
        opaque >>= 8;
    }

    // Direction and the parties.
    uint32_t d = r.below(1000);
    if (d < 400)
        rec.direction = CDRGEN_DIR_OUTGOING;
    else if (d < 780)
        rec.direction = CDRGEN_DIR_INCOMING;
    else if (d < 930)
        rec.direction = CDRGEN_DIR_INTERNAL;
    else if (d < 990)
        rec.direction = CDRGEN_DIR_TRANSIT;
    else {
        static const uint32_t odd[] = {4, 7, 255};
        rec.direction = r.pick(odd);
    }

    // The flat profile draws every number afresh; the business profile
    // takes them from its pools. Either way in the same order of draws, so
    // that the flat profile's files stay as they were.
    const bool business = opt.profile == CDRGEN_PROFILE_BUSINESS;
    const Cnumber_pool pool(opt.seed, site);
    auto ext = [&](Ctext t) {
        if (business)
            pool.pickExtension(r, t);
        else
            extension(r, site, t);
    };
    auto outside = [&](char (&out)[33], bool allowSpecial) {
        return business ? pool.pickExternal(r, out, allowSpecial) : externalNumber(r, out, allowSpecial);
    };

    Eclass calledClass = CLASS_NATIONAL;
    bool external = true;
    switch (rec.direction) {
    case CDRGEN_DIR_OUTGOING:
        if (r.perMille(700))
            ext(Ctext(rec.caller_number));
        else {
            char digits[33];
            ext(Ctext(digits));
            publicNumberOfExtension(r, site, digits, rec.caller_number);
        }
        calledClass = outside(rec.called_number, true);
        dialedForOutgoing(r, calledClass, rec.called_number, rec.dialed_number);
        break;
    case CDRGEN_DIR_INCOMING:
        if (!r.perMille(80)) // else the caller withheld the number
            outside(rec.caller_number, false);
        ext(Ctext(rec.called_number));
        if (!r.perMille(40))
            publicNumberOfExtension(r, site, rec.called_number, rec.dialed_number);
        break;
    case CDRGEN_DIR_TRANSIT:
        outside(rec.caller_number, false);
        // A regular contact must not be routed to itself.
        do {
            calledClass = outside(rec.called_number, false);
        } while (business && std::strcmp(rec.caller_number, rec.called_number) == 0);
        Ctext(rec.dialed_number).put(rec.called_number);
        break;
    default: // internal, and the codes the server uses for features
        external = false;
        ext(Ctext(rec.caller_number));
        do {
            ext(Ctext(rec.called_number));
        } while (std::strcmp(rec.caller_number, rec.called_number) == 0);
        if (r.perMille(30))
            Ctext(rec.dialed_number).put("*8");
        else if (!r.perMille(70))
            Ctext(rec.dialed_number).put(rec.called_number);
        break;
    }
    if (cdrGenIsBlankIndex(opt, index)) {
        setBlank(r, rec.caller_number);
        setBlank(r, rec.called_number);
    }

    // Times: spread over the span in record order, each call in its phases.
    if (business) {
        rec.setup_time = businessSetupTime(opt, index, r);
    } else {
        uint32_t slot = opt.count == 0 ? opt.span : opt.span / opt.count;
        rec.setup_time = opt.start +
                         static_cast<uint32_t>(static_cast<uint64_t>(index) * opt.span / (opt.count ? opt.count : 1)) +
                         r.below(slot == 0 ? 1 : slot);
    }
    const Ccdr_gen_hour &hour = cdrGenHour(opt.profile, (rec.setup_time - opt.start) % 86400 / 3600);
    // Of the calls never answered, about a third find the line busy.
    const uint32_t busyLimit = hour.unansweredPerMille * 8 / 25;
    uint32_t phase = r.below(1000);
    bool alerted = false, connected = false;
    if (phase < busyLimit) { // busy, rejected or unknown number
        rec.release_time = rec.setup_time + r.range(1, 6);
    } else if (phase < hour.unansweredPerMille) { // rang out or the caller gave up
        alerted = true;
        rec.alert_time = rec.setup_time + r.range(1, 5);
        rec.release_time = rec.alert_time + r.range(3, 60);
    } else {
        connected = true;
        alerted = !r.perMille(30); // voice mail and IVRs answer without ringing
        rec.alert_time = alerted ? rec.setup_time + r.range(1, 5) : 0;
        rec.connect_time = (alerted ? rec.alert_time : rec.setup_time) + r.range(0, 25);
        uint32_t q = r.below(1000);
        if (q < 10)
            rec.duration = 0;
        else if (q < 300)
            rec.duration = r.range(1, 60);
        else if (q < 800)
            rec.duration = r.range(61, 600);
        else if (q < 980)
            rec.duration = r.range(601, 3600);
        else
            rec.duration = r.range(3601, 14400);
        if (rec.duration > 0)
            rec.duration = std::max<uint32_t>(1, rec.duration * hour.durationPerMille / 1000);
        rec.release_time = rec.connect_time + rec.duration;
    }
    rec.flags = CDRGEN_SETUP_TIME | CDRGEN_RELEASE_TIME;
    if (alerted)
        rec.flags |= CDRGEN_ALERT_TIME;
    if (connected)
        rec.flags |= CDRGEN_CONNECT_TIME;
    // Some servers leave a stale value in a time they do not report.
    if (!alerted && r.perMille(30))
        rec.alert_time = rec.setup_time;
    if (!connected && r.perMille(30))
        rec.connect_time = r.range(1, 0x7fffffff);

    if (rec.direction == CDRGEN_DIR_OUTGOING && connected)
        rec.fee = feeFor(r, calledClass, rec.duration);
    if (r.perMille(3))
        rec.fee = -static_cast<int32_t>(r.range(1, 5000)); // credit note

    if (external && !r.perMille(20)) {
        Ctext(rec.external_line).put(r.pick(kTrunks));
        rec.flags |= CDRGEN_EXTERNAL_LINE;
    }

    // The address of the far end: in the slot the direction calls for,
    // now and then in the other one, in both, or not reported at all.
    char addr[65];
    if (external)
        carrierAddress(r, Ctext(addr));
    else
        phoneAddress(r, site, Ctext(addr));
    bool slotA = rec.direction == CDRGEN_DIR_OUTGOING;
    uint32_t a = r.below(1000);
    if (a < 900 || (a >= 950 && a < 980)) {
        Ctext(slotA ? rec.address_a : rec.address_b).put(addr);
        if (a < 900)
            rec.flags |= slotA ? CDRGEN_ADDRESS_A : CDRGEN_ADDRESS_B;
    } else if (a < 950) {
        Ctext(slotA ? rec.address_b : rec.address_a).put(addr);
        rec.flags |= slotA ? CDRGEN_ADDRESS_B : CDRGEN_ADDRESS_A;
    } else {
        Ctext(rec.address_a).put(addr);
        phoneAddress(r, site, Ctext(rec.address_b));
        rec.flags |= CDRGEN_ADDRESS_A | CDRGEN_ADDRESS_B;
    }

    static const uint32_t services[] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 3, 4, 4, 17, 9, 0};
    rec.service = r.pick(services);
    if (!r.perMille(30))
        rec.flags |= CDRGEN_SERVICE;
    makeFci(r, opt.nastyFci, rec.FCI);

    if (!r.perMille(20))
        rec.flags |= CDRGEN_DIRECTION;
    if (hasText(rec.caller_number))
        rec.flags |= CDRGEN_CALLER_NUMBER;
    if (hasText(rec.called_number))
        rec.flags |= CDRGEN_CALLED_NUMBER;
    if (hasText(rec.dialed_number))
        rec.flags |= CDRGEN_DIALED_NUMBER;
    if (r.perMille(50))
        rec.flags |= CDRGEN_BIT_UNUSED_1;
    if (r.perMille(50))
        rec.flags |= CDRGEN_BIT_UNUSED_400;

    // What the record's version cannot carry is not there at all.
    if (rec.version < 1)
        rec.fee = 0;
    if (rec.version < 2) {
        rec.external_line[0] = '\0';
        rec.flags &= ~static_cast<uint32_t>(CDRGEN_EXTERNAL_LINE);
    }
    if (rec.version < 3) {
        rec.service = 0;
        rec.flags &= ~static_cast<uint32_t>(CDRGEN_SERVICE);
    }
    if (rec.version < 4) {
        rec.dialed_number[0] = '\0';
        rec.flags &= ~static_cast<uint32_t>(CDRGEN_DIALED_NUMBER);
    }
    if (rec.version < 5)
        std::memset(rec.FCI, 0, sizeof rec.FCI);
}

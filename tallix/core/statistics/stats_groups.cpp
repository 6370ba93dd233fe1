/*
 * Assigns calls to groups while they are added and builds the finished group list at the end.
 * During adding, a call gets only a raw key: the number of its hour, or the number its text
 * received in the tally. Finishing orders the groups, fills stats.groups, and records for each raw
 * key where its group ended up. That map goes to the set-up delays, which were stored under the
 * same raw keys and can only then be summed up per group.
 */
#include "stats_groups.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "tallix/core/cdr_record.h"
#include "tallix/core/cdr_filter.h"
#include "zub3/zub_str.h"
#include "zub3/zub_time.h"

namespace {


size_t fieldLength(const char *text, size_t size)
{
    // A field filled to its last byte has no terminator, so the search stops at the field's size.
    const void *zero = std::memchr(text, '\0', size);
    return zero ? static_cast<size_t>(static_cast<const char *>(zero) - text) : size;
}

// The number's prefix within the record's field: its length, 0 when blank.
template <size_t N>
size_t prefixLength(const char (&number)[N], int digits)
{
    if (ZubStrIsBlank(number) == ZUB_TRUE)
        return 0;
    // The constructor keeps digits at 1 or more, so the cast cannot wrap.
    return std::min(fieldLength(number, N), static_cast<size_t>(digits));
}

// An unsigned number's decimal text into out (room for 10 digits): its length.
size_t decimal(uint32_t value, char (&out)[10])
{
    char reversed[10];
    size_t length = 0;
    // The loop runs at least once, so 0 becomes "0". Digits come out last first: 305 is gathered
    // as 503 and turned round below. No terminator is written; callers need the returned length.
    do {
        reversed[length++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0);
    for (size_t i = 0; i < length; ++i)
        out[i] = reversed[length - 1 - i];
    return length;
}

} // namespace

std::string Ccdr_group_by::prefixOf(const char *number, int digits)
{
    if (!number || ZubStrIsBlank(number) == ZUB_TRUE)
        return std::string();
    // Unlike the record fields above, this number must be terminated, as strlen reads it. Negative
    // digits count as 0 and give an empty prefix.
    return std::string(number, std::min(std::strlen(number), static_cast<size_t>(std::max(digits, 0))));
}

double Ccdr_group_stats::erlang() const
{
    // Busy seconds divided by the span: 1800 within an hour are 0.5. An empty or reversed span
    // gives 0 instead of a division by zero.
    return end > start ? busySeconds / (static_cast<double>(end) - static_cast<double>(start)) : 0.0;
}

Cstats_groups::Cstats_groups(const Ccdr_group_by &groupBy) : m_by(groupBy)
{
    m_by.digits = std::min(std::max(m_by.digits, 1), Ccdr_group_by::kMaxDigits);
}

bool Cstats_groups::byTime() const
{
    return m_by.kind == Ccdr_group_by::HOUR || m_by.kind == Ccdr_group_by::DAY;
}

bool Cstats_groups::byText() const
{
    return m_by.kind != Ccdr_group_by::NONE && !byTime();
}

void Cstats_groups::reserve(size_t records)
{
    if (m_by.kind == Ccdr_group_by::NONE)
        return; // the totals' delays are only counted
    m_delays.reserve(records);
}

uint32_t Cstats_groups::keyOf(const Ccdr_record &record)
{
    // Points into the record or at the local digits, so it is good only until this method returns.
    // A blank line or number has length 0, which puts such calls together in one group without a
    // name.
    const char *text = nullptr;
    size_t length = 0;
    char digits[10];
    switch (m_by.kind) {
    case Ccdr_group_by::LINE:
        text = record.external_line;
        length = ZubStrIsBlank(record.external_line) == ZUB_TRUE
                     ? 0
                     : fieldLength(record.external_line, sizeof record.external_line);
        break;
    case Ccdr_group_by::DIRECTION:
    case Ccdr_group_by::SERVICE:
        text = digits;
        length = decimal(m_by.kind == Ccdr_group_by::DIRECTION ? record.direction : record.service, digits);
        break;
    case Ccdr_group_by::CALLER_PREFIX:
        text = record.caller_number;
        length = prefixLength(record.caller_number, m_by.digits);
        break;
    default:
        text = record.called_number;
        length = prefixLength(record.called_number, m_by.digits);
        break;
    }
    return m_names.add(Ccall_tally::hashOf(text, length), text, length, record.duration);
}

uint32_t Cstats_groups::add(const Ccdr_record &record, uint32_t timeKey, int64_t length)
{
    if (m_by.kind == Ccdr_group_by::NONE) {
        m_delays.add(record, Csetup_delays::kNoGroup);
        return 0;
    }
    if (byTime()) {
        m_delays.add(record, timeKey);
        return 0;
    }
    const uint32_t key = keyOf(record);
    // Keys run from 0 without gaps, so a key equal to the size is a new group, and both arrays
    // grow together to stay indexed by key.
    if (key == m_busySeconds.size()) {
        m_busySeconds.push_back(0);
        m_peaks.push_back(0);
    }
    m_delays.add(record, key);
    if (length >= 0)
        m_busySeconds[key] += static_cast<double>(length);
    return key;
}

void Cstats_groups::timeGroups(Ccdr_stats &stats, const std::vector<uint32_t> &hourPosition,
                               std::vector<uint32_t> &groupOf)
{
    const bool days = m_by.kind == Ccdr_group_by::DAY;
    // Hours are read here by sorted position. A day's hours must be neighbours, since a new hour
    // is compared with the last group only: two hours of one day and one of the next give 0, 0, 1.
    std::vector<uint32_t> groupOfPosition(stats.hours.size());
    for (size_t p = 0; p < stats.hours.size(); ++p) {
        const Ccdr_hour_stats &hour = stats.hours[p];
        const std::string text = CdrDateTimeText(hour.start);
        // A day is named by its date; a time past what dates reach ("@...")
        // stays an hour of its own.
        const bool dated = days && text.size() >= 10 && text[0] != '@';
        const std::string name = dated ? text.substr(0, 10) : text;
        if (!days || stats.groups.empty() || stats.groups.back().name != name) {
            Ccdr_group_stats group;
            group.name = name;
            group.start = hour.start;
            group.end = hour.end;
            int64_t last = 0;
            // A day spans its whole date, not just the hours with calls, so its load is averaged
            // over the full day. The upper bound read is the day's last second, hence the 1 added
            // for an exclusive end.
            if (dated && CdrReadTimeBound(name, false, group.start) && CdrReadTimeBound(name, true, last))
                group.end = last + 1;
            stats.groups.push_back(group);
        }
        Ccdr_group_stats &group = stats.groups.back();
        group.counts.calls += hour.counts.calls;
        group.counts.answered += hour.counts.answered;
        group.counts.talkSeconds += hour.counts.talkSeconds;
        group.busySeconds += static_cast<double>(hour.busySeconds);
        // Peaks of separate hours do not add up: 3 in one and 5 in another make 5 for the day.
        group.peak = std::max(group.peak, hour.peak);
        groupOfPosition[p] = static_cast<uint32_t>(stats.groups.size() - 1);
    }
    // One entry more than the hours allowed, so that kNoSetupTime is an index too. Keys not filled
    // in below stay without a group and count in the totals only.
    groupOf.assign(kNoSetupTime + 1, Csetup_delays::kNoGroup);
    for (size_t k = 0; k < hourPosition.size(); ++k)
        groupOf[k] = groupOfPosition[hourPosition[k]];
    if (stats.withoutSetupTime.calls > 0) {
        Ccdr_group_stats group;
        group.counts = stats.withoutSetupTime;
        groupOf[kNoSetupTime] = static_cast<uint32_t>(stats.groups.size());
        stats.groups.push_back(group);
    }
}

void Cstats_groups::textGroups(Ccdr_stats &stats, std::vector<uint32_t> &groupOf)
{
    std::vector<uint32_t> order(m_names.size());
    for (uint32_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(), [this](uint32_t a, uint32_t b) {
        const int64_t callsA = m_names.counts(a).calls, callsB = m_names.counts(b).calls;
        if (callsA != callsB)
            return callsA > callsB;
        // Of equal ones, the group without a name goes last.
        const bool noneA = m_names.text(a).empty(), noneB = m_names.text(b).empty();
        return noneA != noneB ? noneB : m_names.textLess(a, b);
    });
    // The inverse of order: if order is 2, 0, 1, then key 2 gets group 0, key 0 group 1 and key 1
    // group 2.
    groupOf.assign(order.size(), 0);
    for (uint32_t key : order) {
        groupOf[key] = static_cast<uint32_t>(stats.groups.size());
        Ccdr_group_stats group;
        group.name = m_names.text(key);
        group.start = stats.periodStart;
        group.end = stats.periodEnd;
        group.counts = m_names.counts(key);
        group.busySeconds = m_busySeconds[key];
        group.peak = m_peaks[key];
        stats.groups.push_back(group);
    }
}

void Cstats_groups::finish(Ccdr_stats &stats, const std::vector<uint32_t> &hourPosition)
{
    stats.groupBy = m_by;
    if (m_by.kind == Ccdr_group_by::NONE)
        stats.groupBy.digits = 0;
    std::vector<uint32_t> groupOf;
    if (byTime())
        timeGroups(stats, hourPosition, groupOf);
    else if (m_by.kind != Ccdr_group_by::NONE)
        textGroups(stats, groupOf);
    // Pointers into stats.groups are taken only once the list is complete, because a later
    // push_back could move the groups. Their order matches the numbers in groupOf.
    std::vector<Ccdr_setup_figures *> figures;
    for (Ccdr_group_stats &group : stats.groups)
        figures.push_back(&group.setup);
    m_delays.finish(groupOf, figures, stats.setup);
}

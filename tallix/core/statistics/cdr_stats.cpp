/*
 * Counts call records, one at a time, into totals, local hours, lines, groups and the busiest
 * callers and called numbers. add() files each record under its line, its hour and its group,
 * keeps the time it occupied the line, and queues its two numbers. How many calls ran at once is
 * known only after finish() has swept the kept occupancies, which fills in the hours' traffic and
 * the peaks. Hours and lines go by index in the order they were first met until finish() sorts
 * them, so an index taken earlier has to be translated afterwards.
 */
#include "tallix/core/cdr_stats.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <map>

#include "tallix/core/cdr_record.h"
#include "zub3/zub_str.h"
#include "zub3/zub_time.h"

#include "busiest_numbers.h"
#include "call_tally.h"
#include "occupancies.h"
#include "stats_groups.h"

namespace {

const int64_t kTimeMax = std::numeric_limits<int64_t>::max();
// Also the first value of m_current: it is below no size, so the first find() skips the shortcut.
const size_t kNoHour = static_cast<size_t>(-1);

// A field filled to its last character has no terminator; its length is then N, where strlen would
// read past its end.
template <size_t N>
size_t textLength(const char (&text)[N])
{
    const void *zero = std::memchr(text, '\0', N);
    return zero ? static_cast<size_t>(static_cast<const char *>(zero) - text) : N;
}

bool holds(const Ccdr_hour_stats &hour, int64_t t)
{
    // The last hour of the time range ends at its last instant and holds it.
    return t >= hour.start && (t < hour.end || hour.end == kTimeMax);
}

// The hours met so far. Records mostly come in time order and calls are
// walked through in it, so the hour asked last answers nearly every time;
// the others are looked up by start, and only a new hour asks the clock.
class Chours {
public:
    // The hour holding t; kNoHour once there would be too many.
    size_t find(int64_t t)
    {
        if (m_current < m_hours.size() && holds(m_hours[m_current], t))
            return m_current;
        // Hours do not overlap, so only the last one starting at or before t can hold it. With
        // hours from 10:00 and 12:00 known, 11:30 is tested against the first, fails, and becomes
        // a new hour.
        auto after = m_byStart.upper_bound(t);
        if (after != m_byStart.begin() && holds(m_hours[std::prev(after)->second], t))
            return m_current = std::prev(after)->second;
        // Hours already known are still found after this; the mark stays set, and finish() then
        // gives no hours at all.
        if (m_hours.size() >= kCdrStatsMaxHours) {
            m_cut = true;
            return kNoHour;
        }
        Ccdr_hour_stats hour;
        ZubGetLocalHour(t, hour.start, hour.end);
        m_current = m_hours.size();
        m_hours.push_back(hour);
        m_byStart.emplace(hour.start, m_current);
        return m_current;
    }
    // The reference lasts until find() adds an hour, which may move the vector's elements.
    Ccdr_hour_stats &operator[](size_t index) { return m_hours[index]; }
    bool cut() const { return m_cut; }
    std::vector<Ccdr_hour_stats> &all() { return m_hours; }

private:
    std::vector<Ccdr_hour_stats> m_hours;
    std::map<int64_t, size_t> m_byStart;
    size_t m_current = kNoHour;
    bool m_cut = false;
};

// One entry per line, at the number that lineNames gave the line.
struct Cline_work {
    double busySeconds = 0;
    int64_t peak = 0;
};

// A call's numbers, waiting to be counted: the numbers of a few calls are
// looked up together, see Ccall_tally.
struct Cqueued_numbers {
    uint64_t hash[2];
    // A length has to stay below kNoNumber to be told from a blank.
    uint8_t length[2]; // kNoNumber: blank
    char text[2][sizeof(Ccdr_record::caller_number)];
    uint32_t duration;
};
const uint8_t kNoNumber = 0xff;
const size_t kQueuedCalls = 16;

} // namespace

void Ccdr_call_counts::add(const Ccdr_record &record)
{
    ++calls;
    answered += record.duration > 0 ? 1 : 0;
    talkSeconds += record.duration;
}

// The average number of calls in progress: 5400 busy seconds in an hour of 3600 make 1.5. An hour
// without length gives 0 instead of a division by zero.
double Ccdr_hour_stats::erlang() const
{
    return end > start ? static_cast<double>(busySeconds) / static_cast<double>(end - start) : 0.0;
}

double Ccdr_stats::lineErlang(const Ccdr_line_stats &line) const
{
    // In doubles: a period from a bad time may span more than int64_t holds.
    return periodEnd > periodStart
               ? line.busySeconds / (static_cast<double>(periodEnd) - static_cast<double>(periodStart))
               : 0.0;
}

struct Ccdr_stats_builder::Cwork {
    Ccdr_stats stats;
    Chours hours;
    Ccall_tally lineNames;
    std::vector<Cline_work> lines;
    uint32_t noLine = UINT32_MAX; // the number of the empty line, once seen
    // Callers and called numbers, half the budget each.
    Cbusiest_numbers numbers[2] = {Cbusiest_numbers(kCdrStatsNumberMemory / 2),
                                   Cbusiest_numbers(kCdrStatsNumberMemory / 2)};
    std::string error;
    Cqueued_numbers queued[kQueuedCalls];
    size_t queuedCalls = 0;
    Coccupancies occupancies;
    bool anySetup = false;
    int64_t first = 0; // the earliest setup time
    int64_t last = 0;  // the latest instant of a setup or an occupancy
    Cstats_groups groups;
    // Set when the busiest numbers are counted outside: add() then queues none and finish() hands
    // out the lists in busiest.
    bool busiestGiven = false;
    std::vector<Ccdr_number_stats> busiest[2];

    explicit Cwork(const Ccdr_group_by &groupBy) : groups(groupBy)
    {
        // Has to be settled before the first occupancy is added.
        if (groups.byText())
            occupancies.keepKeys();
    }

    // Adds count calls in progress over [from, to) to the hours it crosses.
    void addInProgress(int64_t from, int64_t to, int64_t count);
    void queueNumbers(const Ccdr_record &record);
    void countQueuedNumbers();
    void sweep();
};

Ccdr_stats_builder::Ccdr_stats_builder(const Ccdr_group_by &groupBy) : m_work(new Cwork(groupBy)) {}

Ccdr_stats_builder::~Ccdr_stats_builder() = default;

void Ccdr_stats_builder::limitNumberMemory(size_t bytes)
{
    for (Cbusiest_numbers &numbers : m_work->numbers)
        numbers.setBudget(bytes / 2);
}

const std::string &Ccdr_stats_builder::error() const
{
    return m_work->error;
}

bool Ccdr_stats_builder::numbersSpilled() const
{
    return m_work->numbers[0].spilled() || m_work->numbers[1].spilled();
}

void Ccdr_stats_builder::reserve(size_t records)
{
    Cwork &w = *m_work;
    w.occupancies.reserve(records);
    // Numbers counted elsewhere need no room here, which saves memory only if
    // countNumbersElsewhere() was called before.
    if (!w.busiestGiven) {
        w.numbers[0].reserve(records);
        w.numbers[1].reserve(records);
    }
    w.groups.reserve(records);
}

// To be called before the first add(): numbers already queued or counted are left out of the
// result. Without a later giveBusiest() both lists come out empty.
void Ccdr_stats_builder::countNumbersElsewhere()
{
    m_work->busiestGiven = true;
}

void Ccdr_stats_builder::giveBusiest(std::vector<Ccdr_number_stats> callers, std::vector<Ccdr_number_stats> called)
{
    m_work->busiestGiven = true;
    m_work->busiest[0] = std::move(callers);
    m_work->busiest[1] = std::move(called);
}

void Ccdr_stats_builder::add(const Ccdr_record &record)
{
    Cwork &w = *m_work;
    w.stats.total.add(record);

    // Most calls of many files have no line: theirs is known once seen.
    const bool blankLine = ZubStrIsBlank(record.external_line) == ZUB_TRUE;
    uint32_t line = w.noLine;
    if (blankLine && line != UINT32_MAX) {
        // The empty line's number is known, so its text need not be hashed and looked up again.
        w.lineNames.count(line, record.duration);
    } else {
        const size_t lineLength = blankLine ? 0 : textLength(record.external_line);
        line = w.lineNames.add(Ccall_tally::hashOf(record.external_line, lineLength), record.external_line,
                               lineLength, record.duration);
        // Numbers are given out in sequence, so one equal to the size is a new line; w.lines must
        // grow with lineNames for the index to fit both.
        if (line == w.lines.size())
            w.lines.emplace_back();
        if (blankLine)
            w.noLine = line;
    }

    const bool hasSetup = (record.flags & CDRF_SETUP_TIME) != 0;
    uint32_t timeKey = Cstats_groups::kNoSetupTime;
    if (hasSetup) {
        const int64_t setup = record.setup_time;
        w.first = w.anySetup ? std::min(w.first, setup) : setup;
        w.last = w.anySetup ? std::max(w.last, setup) : setup;
        w.anySetup = true;
        const size_t hour = w.hours.find(setup);
        // A setup time whose hour did not fit is kept apart from no setup time at all. The record
        // still counts in the total and for its line.
        timeKey = hour != kNoHour ? static_cast<uint32_t>(hour) : Csetup_delays::kNoGroup;
        if (hour != kNoHour)
            w.hours[hour].counts.add(record);
    } else {
        w.stats.withoutSetupTime.add(record);
    }

    int64_t occupancy = -1;
    bool occupies = false; // an empty occupancy holds no instant: it is in progress nowhere
    if (hasSetup && (record.flags & CDRF_RELEASE_TIME) && record.release_time >= record.setup_time) {
        // Subtracted unsigned, as two far apart times could overflow int64_t. Setup 100 and
        // release 160 give 60.
        const uint64_t length = static_cast<uint64_t>(record.release_time) - static_cast<uint64_t>(record.setup_time);
        occupancy = static_cast<int64_t>(length);
        occupies = length > 0;
        w.lines[line].busySeconds += static_cast<double>(length);
    } else {
        ++w.stats.withoutOccupancy;
    }
    // The group's key comes first, since the occupancy is stored with it for the sweep.
    const uint32_t key = w.groups.add(record, timeKey, occupancy);
    if (occupies) {
        w.occupancies.add(record.setup_time, record.release_time, line, key);
        // The release instant is no longer occupied. A call released at exactly 11:00 ends in the
        // hour from 10:00 and does not stretch the period by another hour.
        w.last = std::max(w.last, record.release_time - 1);
    }

    if (!w.busiestGiven)
        w.queueNumbers(record);
}

void Ccdr_stats_builder::Cwork::queueNumbers(const Ccdr_record &record)
{
    Cqueued_numbers &q = queued[queuedCalls++];
    // Pointers to whole arrays keep the field size, which sizeof and textLength() need.
    const char(*const texts[2])[sizeof q.text[0]] = {&record.caller_number, &record.called_number};
    for (int i = 0; i < 2; ++i) {
        if (ZubStrIsBlank(*texts[i]) == ZUB_TRUE) {
            q.length[i] = kNoNumber;
            continue;
        }
        const size_t length = textLength(*texts[i]);
        // The whole field: a copy of a known size needs no call.
        std::memcpy(q.text[i], *texts[i], sizeof q.text[i]);
        q.length[i] = static_cast<uint8_t>(length);
        q.hash[i] = Ccall_tally::hashOf(*texts[i], length);
        numbers[i].prefetch(q.hash[i]);
    }
    q.duration = record.duration;
    // Emptied as soon as it is full, so the next call finds a free place at queuedCalls.
    if (queuedCalls == kQueuedCalls)
        countQueuedNumbers();
}

void Ccdr_stats_builder::Cwork::countQueuedNumbers()
{
    // The entries of the whole batch are requested before the first is used, so that waits for
    // memory overlap instead of following one another.
    for (size_t c = 0; c < queuedCalls; ++c) {
        for (int i = 0; i < 2; ++i) {
            if (queued[c].length[i] != kNoNumber)
                numbers[i].prefetchEntry(queued[c].hash[i]);
        }
    }
    for (size_t c = 0; c < queuedCalls; ++c) {
        const Cqueued_numbers &q = queued[c];
        for (int i = 0; i < 2; ++i) {
            if (q.length[i] != kNoNumber)
                numbers[i].add(q.hash[i], q.text[i], q.length[i], q.duration);
        }
    }
    queuedCalls = 0;
}

void Ccdr_stats_builder::Cwork::addInProgress(int64_t from, int64_t to, int64_t count)
{
    // Cuts the span at the hours' ends. Three calls from 10:50 to 12:10 add 1800 busy seconds to
    // the hour from 10:00, 10800 to the next and 1800 to the last, and each gets a peak of at
    // least 3.
    for (int64_t t = from; t < to;) {
        const size_t index = hours.find(t);
        if (index == kNoHour)
            return;
        Ccdr_hour_stats &hour = hours[index];
        const int64_t until = std::min(to, hour.end);
        hour.busySeconds += count * (until - t);
        hour.peak = std::max(hour.peak, count);
        if (hour.end >= to)
            return;
        t = hour.end;
    }
}

void Ccdr_stats_builder::Cwork::sweep()
{
    occupancies.sweep(
        [this](int64_t from, int64_t to, int64_t count) {
            // Once hours are cut, finish() drops them all, so further work on them would be
            // wasted.
            if (!hours.cut())
                addInProgress(from, to, count);
        },
        [this](uint32_t line, int64_t count) { lines[line].peak = std::max(lines[line].peak, count); },
        [this](uint32_t key, int64_t count) { groups.keyStart(key, count); });
}

// To be called once, after the last add(): hours and lists are moved out of the work state, and
// lines would be appended again.
Ccdr_stats Ccdr_stats_builder::finish()
{
    Cwork &w = *m_work;
    Ccdr_stats &stats = w.stats;
    // Has to run before the hours are taken and the groups finished: it sets busy seconds and
    // peaks, and can add hours in which calls ran but none was set up.
    w.sweep();
    // Their memory goes back before the numbers that went to files are
    // counted.
    w.occupancies = Coccupancies();

    // The period is widened to whole local hours: first 10:20 and last 12:05 give 10:00 to 13:00.
    if (w.anySetup) {
        int64_t end = 0;
        ZubGetLocalHour(w.first, stats.periodStart, end);
        int64_t start = 0;
        ZubGetLocalHour(w.last, start, stats.periodEnd);
    }

    stats.hoursCut = w.hours.cut();
    std::vector<uint32_t> hourPosition;
    if (!stats.hoursCut) {
        stats.hours.swap(w.hours.all());
        std::vector<uint32_t> order(stats.hours.size());
        for (uint32_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::sort(order.begin(), order.end(),
                  [&](uint32_t a, uint32_t b) { return stats.hours[a].start < stats.hours[b].start; });
        // The inverse of order, from an hour's old index to its sorted place, for the groups that
        // were keyed by old index. Hours met as 11, 9, 10 give order 1, 2, 0 and hourPosition 2,
        // 0, 1.
        hourPosition.resize(order.size());
        std::vector<Ccdr_hour_stats> sorted(order.size());
        for (uint32_t p = 0; p < order.size(); ++p) {
            hourPosition[order[p]] = p;
            sorted[p] = stats.hours[order[p]];
        }
        stats.hours.swap(sorted);
        for (size_t i = 0; i < stats.hours.size(); ++i) {
            const double erlang = stats.hours[i].erlang();
            // The earliest of equally busy hours wins, and an hour without traffic is not taken,
            // so busyHour can stay negative.
            if (erlang > 0 && (stats.busyHour < 0 || erlang > stats.hours[static_cast<size_t>(stats.busyHour)].erlang()))
                stats.busyHour = static_cast<int>(i);
        }
    }

    std::vector<uint32_t> lineOrder(w.lines.size());
    for (uint32_t i = 0; i < lineOrder.size(); ++i)
        lineOrder[i] = i;
    std::sort(lineOrder.begin(), lineOrder.end(), [&](uint32_t a, uint32_t b) {
        // The empty line goes last, whatever its text would sort as.
        if ((a == w.noLine) != (b == w.noLine))
            return b == w.noLine;
        return w.lineNames.textLess(a, b);
    });
    for (uint32_t index : lineOrder) {
        Ccdr_line_stats line;
        line.line = w.lineNames.text(index);
        line.counts = w.lineNames.counts(index);
        line.busySeconds = w.lines[index].busySeconds;
        line.peak = w.lines[index].peak;
        stats.lines.push_back(line);
    }

    w.groups.finish(stats, hourPosition);

    if (w.busiestGiven) {
        stats.topCallers = std::move(w.busiest[0]);
        stats.topCalled = std::move(w.busiest[1]);
        return stats;
    }
    // Up to 15 calls may still wait in the queue and would be missing from the lists.
    w.countQueuedNumbers();
    // If either list fails, both are emptied, so that none stands alone; the other figures stay
    // valid and error() has to be asked.
    if (!w.numbers[0].top(stats.topCallers, w.error) || !w.numbers[1].top(stats.topCalled, w.error)) {
        stats.topCallers.clear();
        stats.topCalled.clear();
    }
    return stats;
}


/*
 * Renders one Ccdr_stats in two independent ways. ReportStatsText takes the ready-made tables of
 * CdrStatsTables, measures their columns and then prints them padded. ReportStatsJson reads the
 * figures directly and joins the document from string pieces, with small helpers for texts, reals
 * and the groups of members that recur. A figure added to the statistics therefore needs its own
 * line in the JSON, whatever the tables do.
 */
#include "report_stats_output.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "tallix/core/cdr_record.h"
#include "tallix/core/cdr_stats.h"
#include "tallix/core/cdr_stats_report.h"
#include "zub3/zub_time.h"

namespace {

// Characters, not bytes: the texts are UTF-8 (the en dash of "no value").
size_t width(const std::string &text)
{
    size_t characters = 0;
    // Bytes of the form 10xxxxxx continue a UTF-8 character and are not counted. The en dash is E2
    // 80 93: three bytes, width 1, where size() would make its column two spaces too narrow.
    for (char c : text)
        characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    return characters;
}

bool looksNumeric(const std::string &text)
{
    // Only the first character counts: "12:30" passes, while an empty text or one with a leading
    // minus does not.
    return !text.empty() && (text[0] >= '0' && text[0] <= '9');
}

// A JSON string: quotes, backslashes and control bytes escaped; bytes that
// are not UTF-8 become U+FFFD, as a JSON text must be UTF-8.
std::string jsonText(const std::string &text)
{
    std::string out = "\"";
    const size_t n = text.size();
    for (size_t i = 0; i < n;) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
            ++i;
        } else if (c < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
            ++i;
        } else if (c < 0x80) {
            out += static_cast<char>(c);
            ++i;
        } else {
            const size_t length = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c <= 0xDF ? 2 : 0;
            // The length is checked before the loop looks ahead, so a character cut off by the end
            // of the text is never read past it: a final C3 wants two bytes, finds one and is
            // invalid.
            bool valid = length > 0 && i + length <= n;
            for (size_t k = 1; valid && k < length; ++k)
                valid = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
            if (valid && length == 3) {
                const unsigned char d = static_cast<unsigned char>(text[i + 1]);
                // E0 with a second byte below A0 is an overlong form, and ED with A0 or above is a
                // surrogate (U+D800 to U+DFFF); neither is valid UTF-8.
                valid = !(c == 0xE0 && d < 0xA0) && !(c == 0xED && d >= 0xA0);
            } else if (valid && length == 4) {
                const unsigned char d = static_cast<unsigned char>(text[i + 1]);
                // Likewise F0 below 90 is overlong, and F4 from 90 on lies beyond U+10FFFF.
                valid = !(c == 0xF0 && d < 0x90) && !(c == 0xF4 && d >= 0x90);
            }
            if (valid) {
                out.append(text, i, length);
                i += length;
            } else {
                out += "\\ufffd";
                ++i;
            }
        }
    }
    return out + "\"";
}

// A time in JSON: its text as the table writes it.
std::string timeText(int64_t time)
{
    return jsonText(CdrDateTimeText(time).c_str());
}

std::string real(double value)
{
    char text[40];
    // 17 significant digits are enough to read the same double back; the price is that 0.1 prints
    // as 0.10000000000000001.
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

std::string counts(const Ccdr_call_counts &c)
{
    // Members without braces, so that callers can set them beside keys of their own in one object.
    // setupFigures does the same.
    return "\"calls\": " + std::to_string(c.calls) + ", \"answered\": " + std::to_string(c.answered) +
           ", \"talk_seconds\": " + std::to_string(c.talkSeconds);
}

std::string numbers(const std::vector<Ccdr_number_stats> &list)
{
    std::string out = "[";
    for (size_t i = 0; i < list.size(); ++i)
        out += std::string(i ? ",\n    " : "\n    ") + "{\"number\": " + jsonText(list[i].number) + ", " +
               counts(list[i].counts) + "}";
    return out + (list.empty() ? "]" : "\n  ]");
}

// A delay's figures: null where there is no delay to tell.
std::string delay(const char *name, const Ccdr_delay_figures &d)
{
    if (d.count == 0)
        return std::string("\"") + name + "\": {\"calls\": 0, \"mean\": null, \"median\": null, \"p95\": null}";
    return std::string("\"") + name + "\": {\"calls\": " + std::to_string(d.count) + ", \"mean\": " + real(d.mean) +
           ", \"median\": " + std::to_string(d.median) + ", \"p95\": " + std::to_string(d.p95) + "}";
}

std::string setupFigures(const Ccdr_setup_figures &s)
{
    return delay("post_dial_delay", s.postDial) + ", " + delay("answer_delay", s.answer) +
           ", \"never_alerted\": " + std::to_string(s.neverAlerted) +
           ", \"alerted_not_answered\": " + std::to_string(s.alertedNotAnswered);
}

} // namespace

std::string ReportStatsText(const Ccdr_stats &stats)
{
    std::string out;
    for (const Ccdr_stats_table &table : CdrStatsTables(stats)) {
        // The comparison is the window's alone; a group by not asked for
        // has no columns either.
        if (table.header.empty())
            continue;
        // The texts the window shows.
        const std::vector<std::string> header = CdrStatsTexts(table.header);
        const std::vector<std::vector<std::string>> rows = CdrStatsTexts(table.rows);
        std::vector<size_t> widths(header.size(), 0);
        // Each column starts as right-aligned and loses that with the first cell below the header
        // that is neither numeric nor the "no value" text. The header is measured but not tested,
        // or its words would turn every column left.
        std::vector<bool> right(header.size(), true);
        auto measure = [&widths](const std::vector<std::string> &row) {
            for (size_t c = 0; c < row.size() && c < widths.size(); ++c)
                widths[c] = std::max(widths[c], width(row[c]));
        };
        measure(header);
        for (const auto &row : rows) {
            measure(row);
            for (size_t c = 0; c < row.size() && c < right.size(); ++c)
                right[c] = right[c] && (looksNumeric(row[c]) || row[c] == kCdrStatsNoValue);
        }
        if (!right.empty())
            right[0] = false; // the row's name
        auto line = [&](const std::vector<std::string> &row) {
            std::string text;
            for (size_t c = 0; c < row.size() && c < widths.size(); ++c) {
                // The subtraction is unsigned and must not go below zero. It cannot, because
                // measure has seen the header and every row before the first line is written.
                const std::string pad(widths[c] - width(row[c]), ' ');
                if (c)
                    text += "  ";
                // With widths 5 and 4, the row "Mon", "12" becomes "Mon" and two spaces, the two
                // between columns, then two more and "12". A left-aligned last cell gets no
                // padding.
                text += right[c] ? pad + row[c] : row[c] + (c + 1 < row.size() ? pad : std::string());
            }
            while (!text.empty() && text.back() == ' ')
                text.pop_back();
            out += text + "\n";
        };
        out += table.title + "\n";
        line(header);
        for (const auto &row : rows)
            line(row);
        out += "\n";
    }
    return out;
}

std::string ReportStatsJson(const Ccdr_stats &stats)
{
    std::string out = "{\n";
    out += "  \"total\": {" + counts(stats.total) + "},\n";
    out += "  \"without_occupancy\": " + std::to_string(stats.withoutOccupancy) + ",\n";
    out += "  \"without_setup_time\": {" + counts(stats.withoutSetupTime) + "},\n";
    // A period needs an end after its start; otherwise the member is null, so that readers do not
    // take two equal times for a real span.
    const bool period = stats.periodEnd > stats.periodStart;
    out += "  \"period\": " +
           (period ? "{\"start\": " + timeText(stats.periodStart) + ", \"start_seconds\": " +
                         std::to_string(stats.periodStart) + ", \"end\": " + timeText(stats.periodEnd) +
                         ", \"end_seconds\": " + std::to_string(stats.periodEnd) + "}"
                   : std::string("null")) +
           ",\n";
    out += "  \"busy_hour\": " + (stats.busyHour >= 0 ? std::to_string(stats.busyHour) : std::string("null")) + ",\n";
    out += std::string("  \"hours_cut\": ") + (stats.hoursCut ? "true" : "false") + ",\n";
    out += "  \"hours\": [";
    for (size_t i = 0; i < stats.hours.size(); ++i) {
        const Ccdr_hour_stats &h = stats.hours[i];
        // The comma goes before each element but the first, which leaves none after the last, as
        // JSON demands. The other lists work the same way.
        out += std::string(i ? ",\n    " : "\n    ") + "{\"start\": " + timeText(h.start) +
               ", \"start_seconds\": " + std::to_string(h.start) + ", \"end_seconds\": " + std::to_string(h.end) +
               ", " + counts(h.counts) + ", \"busy_seconds\": " + std::to_string(h.busySeconds) +
               ", \"erlang\": " + real(h.erlang()) + ", \"peak\": " + std::to_string(h.peak) + "}";
    }
    out += stats.hours.empty() ? "],\n" : "\n  ],\n";
    out += "  \"lines\": [";
    for (size_t i = 0; i < stats.lines.size(); ++i) {
        const Ccdr_line_stats &l = stats.lines[i];
        out += std::string(i ? ",\n    " : "\n    ") + "{\"line\": " + jsonText(l.line) + ", " + counts(l.counts) +
               ", \"busy_seconds\": " + real(l.busySeconds) + ", \"erlang\": " + real(stats.lineErlang(l)) +
               ", \"peak\": " + std::to_string(l.peak) + "}";
    }
    out += stats.lines.empty() ? "],\n" : "\n  ],\n";
    out += "  \"top_callers\": " + numbers(stats.topCallers) + ",\n";
    out += "  \"top_called\": " + numbers(stats.topCalled) + ",\n";
    out += "  \"setup\": {" + setupFigures(stats.setup) + "},\n";
    out += "  \"groups\": [";
    for (size_t i = 0; i < stats.groups.size(); ++i) {
        const Ccdr_group_stats &g = stats.groups[i];
        out += std::string(i ? ",\n    " : "\n    ") + "{\"name\": " + jsonText(g.name) +
               ", \"start_seconds\": " + std::to_string(g.start) + ", \"end_seconds\": " + std::to_string(g.end) +
               ", " + counts(g.counts) + ", \"busy_seconds\": " + real(g.busySeconds) + ", \"erlang\": " +
               real(g.erlang()) + ", \"peak\": " + std::to_string(g.peak) + ", \"setup\": {" +
               setupFigures(g.setup) + "}}";
    }
    // The last member, hence no comma after the bracket. A member added below needs one here, in
    // both the empty and the filled form.
    out += stats.groups.empty() ? "]\n" : "\n  ]\n";
    return out + "}\n";
}

/*
 * Turns what an Open read into the window's words. The constructor grows one summary, first with
 * the damage, then with the refused records, and makes the status of it; the same result gives the
 * report's parts and the title's names. Both kinds of report are joined by CdrReportText, while
 * CdrDropOpens goes by the paths of dropped files alone.
 */
#include "tallix/core/open_texts.h"

#include "tallix/core/cdr_file_read.h"
#include "tallix/core/cdr_read_report.h"
#include "tallix/core/status_text.h"

Copen_texts::Copen_texts(const Ccdr_import_result &result)
{
    std::string read = CdrOpenText(result.outcomes());
    const std::vector<Ccdr_read_report> reports = result.reports();
    const std::string damage = CdrReadSummary(reports);
    if (!damage.empty())
        read += "; " + damage;
    // Records the SQL table would not take (a trigger or a view the console
    // made) are in the window's table but not in what the SQL reads.
    std::string refused;
    if (result.refused > 0) {
        refused = CdrCallsText(result.refused) + " not in the SQL table, which refused them";
        read += "; " + refused;
    }
    // Made only once read is complete, so that a stopped Open's text is given the damage and the
    // refusals too.
    status = result.stopped ? CdrStoppedText(result.records, read) : read;
    warns = CdrReadWarns(reports) || result.refused > 0;

    // A file not read has its line, as the status bar names it.
    std::vector<std::string> parts;
    std::vector<std::string> names;
    for (const Ccdr_imported_file &file : result.files) {
        parts.push_back(file.reportText());
        // Only files read count for the title: of three files with one read, it names that one
        // instead of saying "3 files".
        if (file.outcome.result == Ccdr_file_outcome::READ)
            names.push_back(file.outcome.name);
    }
    if (!refused.empty())
        parts.push_back(refused + "\n  (a trigger or a view made in the SQL console, say):\n"
                                  "  the table shows them; queries, filters and statistics leave them out\n");
    report = CdrReportText(parts, result.stopped ? CdrStoppedText(result.records) : std::string());

    const std::string kTail = " \xE2\x80\x94 Tallix"; // after an em dash
    title = names.empty()       ? std::string("Tallix")
            : names.size() == 1 ? names.front() + kTail
                                : std::to_string(names.size()) + " files" + kTail;
}

std::string CdrReportText(const std::vector<std::string> &parts, const std::string &after)
{
    std::string text;
    // A part that ends in a line break of its own, as the one on refused records does, is followed
    // by an empty line.
    for (const std::string &part : parts)
        text += part + '\n';
    if (!after.empty())
        text += after + '\n';
    return text;
}

bool CdrDropOpens(const std::vector<Ccdr_import_source> &dropped, std::string &nothing)
{
    std::vector<Ccdr_file_outcome> skipped;
    for (const Ccdr_import_source &file : dropped) {
        // One file of a known kind settles it, and nothing is then left as the caller had it.
        if (CdrFileKind(file.path.c_str()) != CDR_FILE_OTHER)
            return true;
        skipped.push_back({file.name, Ccdr_file_outcome::NOT_CDR, 0});
    }
    nothing = CdrOpenText(skipped);
    return false;
}

std::string CdrReadReportsText(const std::vector<Ccdr_read_report> &reports)
{
    std::vector<std::string> parts;
    for (const Ccdr_read_report &report : reports)
        parts.push_back(report.text());
    return CdrReportText(parts);
}

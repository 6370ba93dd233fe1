// What the window tells once Open has read its files: the status bar, the
// title and the report, in words. UTF-8.
#pragma once

#include <string>
#include <vector>

#include "tallix/core/cdr_import.h"

struct Copen_texts {
    // "2 000 calls read from day.cdr", what looks damaged after "; ", or
    // for a stopped Open "Stopped after 412 000 calls — …".
    std::string status;
    bool warns = false; // what was read looks damaged
    // "Tallix", "day.cdr — Tallix", "3 files — Tallix": the files read.
    std::string title;
    // Each file's part of File / Open report, and for a stopped Open what
    // the store holds of them.
    std::string report;

    explicit Copen_texts(const Ccdr_import_result &result);
};

// The report's text: each part on its lines, then `after` when not empty.
std::string CdrReportText(const std::vector<std::string> &parts, const std::string &after = std::string());
// The same of the files' reports (Ccdr_read_report::text), as following
// has them.
std::string CdrReadReportsText(const std::vector<Ccdr_read_report> &reports);

// Of files dropped on the window: true when any is of a kind Open reads,
// Open then reading them all; else false, with what the status bar says of
// them in nothing ("Nothing opened — notes.txt: not a .cdr or .csv file,
// skipped").
bool CdrDropOpens(const std::vector<Ccdr_import_source> &dropped, std::string &nothing);

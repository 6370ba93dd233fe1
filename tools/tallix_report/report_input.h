// The files a command names: checked before any output is made, then read
// one after the other, record by record, "-" being standard input.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "tallix/core/cdr_import.h"
#include "tallix/core/cdr_read_report.h"

class Creport_progress;
struct Ccdr_record;

class Creport_input {
public:
    explicit Creport_input(const std::vector<std::string> &files) : m_files(files) {}

    // Whether path can be read: false, and why in words, when it cannot.
    static bool readable(const std::string &path, std::string &why);
    // The name a file goes by in the messages and reports.
    static std::string nameOf(const std::string &path);

    // True when every file can be read; otherwise false, with a line per
    // file that cannot ("tallix-report: FILE: why") in message.
    bool check(std::string &message) const;

    // Reads the files in order, giving onRecord each record that gives a
    // row, in file order. A file that cannot be read after all stops the
    // reading: false, its line in message. report, when given, is told
    // each file's report as it is done.
    bool read(const std::function<void(const Ccdr_record &)> &onRecord, Creport_progress &progress,
              const std::function<void(const Ccdr_read_report &)> &onReport, std::string &message) const;

    // About the most records the files can hold, from their sizes (none
    // for standard input), for reserving room that is only taken as
    // records come.
    size_t recordsAtMost() const;

    // The files as sources for CdrImportFiles.
    std::vector<Ccdr_import_source> sources() const;

private:
    std::vector<std::string> m_files;
};

// Inside ostrand: the server's CDR files, one a day.
//
// Each call is appended to the file of its release time's local date,
// "YYYY-MM-DD.cdr" in the CDR directory, so a file holds the calls that
// ended that day and a new one begins at local midnight. A record goes out
// in one write to a file opened for appending: whoever reads a file while
// the server writes it sees whole records, and at most a part of the last.
// The file is opened for each record, so one moved away (to be archived,
// say) is simply begun again.
#pragma once

#include <mutex>
#include <string>

#include "call_record.h"
#include "zub3/zub_time.h"
#include "zub3/zub_types.h"

class Ccdr_day_file {
public:
    // dir is the CDR directory, ending in a separator; it must exist.
    explicit Ccdr_day_file(std::string dir) : m_dir(std::move(dir)) {}

    // Appends the call to its day's file; safe on any number of threads.
    // On failure non-zero, with the reason in *why, and the file as it was.
    EerrNo append(const Ccall_record &call, std::string *why = nullptr);

    // The name of the file for calls released at time: "YYYY-MM-DD.cdr",
    // the local date.
    static std::string fileName(ZubTimestamp time);
    const std::string &dir() const { return m_dir; }

private:
    std::mutex m_mutex; // a failed write is undone before the next one
    const std::string m_dir;
};

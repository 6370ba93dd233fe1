// tallix-report's command line: any arguments are read without a crash,
// and what reads is sound.
//
// Input: the arguments, split at zero bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "report_options.h"
#include "tallix/core/cdr_filter.h"
#include "tallix/core/cdr_filter_matcher.h"
#include "tallix/core/cdr_record.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::vector<std::string> args(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0)
            args.emplace_back();
        else
            args.back() += static_cast<char>(data[i]);
    }

    Creport_options options;
    std::string message;
    if (!ReportParseOptions(args, options, message)) {
        // A usage error is one or more lines that name the program and
        // end with the hint.
        if (message.compare(0, 15, "tallix-report: ") != 0 || message.empty() || message.back() != '\n' ||
            message.find("--help'.") == std::string::npos)
            std::abort();
        return 0;
    }
    if (options.help || options.version) {
        if (ReportHelpText(options.command).empty() || ReportVersionText().empty())
            std::abort();
        return 0;
    }
    // What reads runs: a command with files to read, or a server to read
    // from (and, for convert, a file to write), and a filter without
    // problems that the record-by-record test takes too.
    if (options.command == REPORT_NONE || (options.files.empty() && options.server.empty()))
        std::abort();
    if (!options.server.empty() && !options.files.empty())
        std::abort();
    if (options.command == REPORT_CONVERT && options.output.empty())
        std::abort();
    // A time of day alone reads only once the run has found the first
    // call's day (any day will do here); on that day the bounds may still
    // not read (a time the clock skips, a "to" before its "from"), which the
    // run must then report.
    Ccdr_filter filter = options.filter;
    if (CdrFilterNeedsFirstDay(filter)) {
        filter.firstDay = "2026-03-29";
        if (!CdrCheckFilter(filter).empty()) {
            if (ReportFilterProblems(filter, true).empty())
                std::abort();
            return 0;
        }
    }
    if (!CdrCheckFilter(filter).empty())
        std::abort();
    Ccdr_filter_matcher matcher;
    if (!matcher.compile(filter))
        std::abort();
    Ccdr_record record;
    record.reset();
    matcher.matches(record);
    return 0;
}

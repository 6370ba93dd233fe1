// tallix-report: the statistics, the filter and conversions of CDR files
// from the command line, without a window.
#include <cstdio>
#include <string>
#include <vector>

#include "report_commands.h"
#include "report_options.h"

int main(int argc, char **argv)
{
    // A million lines go out in a few hundred writes, not in a line's; the
    // memory lives as long as standard output (glibc ignores a size given
    // without it). The file of -o has its own.
    static char outBuffer[1 << 20];
    std::setvbuf(stdout, outBuffer, _IOFBF, sizeof outBuffer);
    const std::vector<std::string> args(argv + 1, argv + argc);
    Creport_options options;
    std::string message;
    if (!ReportParseOptions(args, options, message)) {
        std::fputs(message.c_str(), stderr);
        return REPORT_EXIT_USAGE;
    }
    if (options.help || options.version) {
        std::fputs((options.version ? ReportVersionText() : ReportHelpText(options.command)).c_str(), stdout);
        return std::fflush(stdout) == 0 ? REPORT_EXIT_DONE : REPORT_EXIT_UNREADABLE;
    }
    return ReportRun(options, stdout, stderr);
}

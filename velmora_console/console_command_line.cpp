/*
 * Decides from the arguments whether the program runs the server or prints something and ends. The
 * constructor does all the deciding and prints nothing; it leaves the text and the exit status in
 * the members. The caller asks exits() first and calls print() only when that is true, since for a
 * plain run there is no text to print.
 */
#include "console_command_line.h"

#include <cstdio>
#include <cstring>

namespace {

#ifdef _WIN32
// These must stay macros for string literals: kUsage joins them to its neighbours at compile time.
#define STATE_DIR "%LOCALAPPDATA%\\velmora\\"
#define LOG_DIR STATE_DIR "log\\"
#define CDR_DIR STATE_DIR "cdr\\"
#else
#define STATE_DIR "$XDG_STATE_HOME/velmora/ (default ~/.local/state/velmora/)"
#define LOG_DIR "$XDG_STATE_HOME/velmora/log/"
#define CDR_DIR "$XDG_STATE_HOME/velmora/cdr/"
#endif

// The option rules and exit statuses told here are carried out by the constructor and print(), so
// a change there needs one here.
const char kUsage[] =
    "Usage: velmora_console [OPTION]...\n"
    "Runs the Velmora call server in this console and prints its events, one\n"
    "time-stamped line each, until the server stops (Ctrl+C, SIGTERM, or the\n"
    "console closed). Only one server runs per user: a second copy ends at once.\n"
    "\n"
    "  -h, --help     print this help and exit\n"
    "      --version  print the version and exit\n"
    "\n"
    "Any other option is an error. Arguments that are not options are ignored,\n"
    "and so is every argument after \"--\", even one beginning with '-'.\n"
    "\n"
    "Environment:\n"
    "  VELMORA_SIM_WORKERS=N           1 to 64: run N threads of made-up call\n"
    "                                  traffic, which print events as fast as the\n"
    "                                  console takes them and write the made-up\n"
    "                                  calls' records\n"
    "  VELMORA_SIM_CALLS_PER_SECOND=N  1 to 1000 (default 10): made-up calls set\n"
    "                                  up per second, over all workers together;\n"
    "                                  those that find all 30 channels busy are\n"
    "                                  refused\n"
    "  Any other value is taken as if the variable were unset.\n"
    "\n"
    "Files:\n"
    "  " STATE_DIR "\n"
    "      the server's state directory, with the lock of the running server\n"
    "  " LOG_DIR "\n"
    "      logs, and a crash dump for each crash\n"
    "  " CDR_DIR "YYYY-MM-DD.cdr\n"
    "      the call detail records (binary, 439 bytes each) of the calls that\n"
    "      ended on that local date; written only with VELMORA_SIM_WORKERS\n"
    "\n"
    "Exit status: 0 when the server stopped, another one was running already or\n"
    "a text was printed; 1 when the text could not be written; 2 for an unknown\n"
    "option.\n";

bool isHelp(const char *argument)
{
    return std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0;
}

bool isVersion(const char *argument)
{
    return std::strcmp(argument, "--version") == 0;
}

} // namespace

Cconsole_command_line::Cconsole_command_line(int argc, char **argv)
{
    enum { RUN, HELP, VERSION } request = RUN;
    const char *unknown = nullptr;
    for (int i = 1; i < argc; ++i) {
        const char *argument = argv[i];
        // Ends the search for options, so "-- --foo" runs the server, while "--foo --" is refused.
        if (std::strcmp(argument, "--") == 0)
            break;
        // "-" alone is an argument, as for most programs.
        if (argument[0] != '-' || argument[1] == '\0')
            continue;
        if (isHelp(argument) || isVersion(argument)) {
            // "--version -h" prints the version. The loop still goes on after a match, because an
            // unknown option further along overrides it.
            if (request == RUN) // the first of them wins
                request = isHelp(argument) ? HELP : VERSION;
        } else if (!unknown) {
            // Only the first unknown option is kept for the message. Options are compared whole,
            // so "-hx" is unknown and not a form of -h.
            unknown = argument;
        }
    }

    // A mistyped option ends the program even beside --help: the user
    // meant something that would not happen.
    if (unknown) {
        m_exits = true;
        m_exitCode = 2;
        m_error = std::string("velmora_console: unknown option '") + unknown + "' (try 'velmora_console --help')\n";
    } else if (request != RUN) {
        m_exits = true;
        // m_exitCode keeps its 0 here. VELMORA_CONSOLE_VERSION has to be a string literal, as it
        // is joined to the texts around it.
        m_output = request == VERSION ? "velmora_console " VELMORA_CONSOLE_VERSION "\n" : kUsage;
    }
}

int Cconsole_command_line::print() const
{
    if (!m_error.empty()) {
        std::fputs(m_error.c_str(), stderr);
        std::fflush(stderr);
    }
    if (!m_output.empty()) {
        // stdout may be buffered, so a failed write can show up as late as the flush; that is why
        // the result is judged after it and not from fputs.
        std::fputs(m_output.c_str(), stdout);
        // A help text cut short by a full disk or a closed pipe is a failure.
        if (std::fflush(stdout) != 0 || std::ferror(stdout))
            return 1;
    }
    return m_exitCode;
}

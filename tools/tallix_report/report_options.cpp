/*
 * Turns the command line into a Creport_options, or into a message that says what is wrong with
 * it. ReportParseOptions resets both and runs a Cparser, whose parse() settles the command first,
 * because option() needs it to tell which options are allowed, and then sorts the arguments into
 * options and operands. Rules that need the whole line, such as a file being required or --begins
 * needing a number, wait for finish(). The Cparser remembers the options already given, so that
 * repeats and clashes are refused in whatever order they come. A request for help ends the parsing
 * early and skips finish().
 */
#include "report_options.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <set>

#include "tallix/core/clickhouse_url.h"

namespace {

const char kProgram[] = "tallix-report";

const char kOverview[] =
    "Usage: tallix-report COMMAND [OPTION]... FILE...\n"
    "Traffic figures, calls, conversions and checks of CDR files without a window.\n"
    "\n"
    "Commands:\n"
    "  stats    the figures of the statistics window over the records let through\n"
    "  calls    the records let through, newest first, as CDR CSV or text\n"
    "  convert  the files as one CDR CSV file, as Open then Save as writes it\n"
    "  check    the report of what reading each file found\n"
    "  sql      the result of one SQL statement over the files, as CSV\n"
    "  ship     every record into a ClickHouse table, exactly once\n"
    "\n"
    "FILE is a .cdr (binary) or .csv file, either gzipped when its name ends in .gz,\n"
    "or - for standard input. 'tallix-report COMMAND --help' tells more.\n"
    "  -h, --help     this text\n"
    "      --version  the version\n"
    "\n"
    "Exit status: 0 done, 1 findings (check), 2 usage, 3 a file that cannot be read\n"
    "(ship: or records not stored).\n";

// Shown under stats and calls, the two commands for which hasCriteria() is true; a change to one
// side needs the other.
const char kCriteria[] =
    "Criteria (those of Query / Filter; a record must meet all):\n"
    "      --from TIME        set up at or after TIME (a date alone: its first second)\n"
    "      --to TIME          set up at or before TIME (a date alone: its last second)\n"
    "                         TIME: YYYY-MM-DD HH:MM:SS[+hhmm], YYYY-MM-DD HH:MM,\n"
    "                         HH:MM (on the other bound's day, else on the first\n"
    "                         call's), YYYY-MM-DD or @seconds; --to takes the\n"
    "                         last second of a minute as of a day\n"
    "      --caller N         the caller number is N\n"
    "      --called N         the called number is N\n"
    "      --dialed N         the dialed number is N\n"
    "      --number N         any of the three numbers is N\n"
    "      --begins           ... begins with N instead\n"
    "      --contains         ... contains N instead\n"
    "      --line L           the external line is L ('' for none)\n"
    "      --direction D      the direction is D\n"
    "      --answered         duration above 0\n"
    "      --not-answered     duration not above 0\n"
    "      --min-duration S   at least S seconds\n"
    "      --max-duration S   at most S seconds\n"
    "      --tz ZONE          local times in ZONE (e.g. Europe/Berlin) instead of TZ\n";

const char kStatsHelp[] =
    "Usage: tallix-report stats [--by GROUP] [--csv|--json] [-o OUT] [CRITERIA] FILE...\n"
    "  or:  tallix-report stats --server URL [--by GROUP] [--csv|--json] [-o OUT] [CRITERIA]\n"
    "The figures of the statistics window over the records the criteria let\n"
    "through: totals, per hour, per external line, top numbers, call set-up\n"
    "times. Each file is read once, record by record.\n"
    "      --by GROUP         also the figures per group: hour, day, line,\n"
    "                         direction, service, caller:N or called:N (the\n"
    "                         caller's or called number's first N digits, 1-12)\n"
    "      --csv              the sections the window's Save as CSV writes, for\n"
    "                         spreadsheets: bare numbers, durations in seconds\n"
    "      --json             one JSON document (see tallix-report(1))\n"
    "  -o, --output OUT       write to OUT, replaced only once complete\n";

const char kCallsHelp[] =
    "Usage: tallix-report calls [--tsv] [--oldest-first] [-o OUT] [CRITERIA] FILE...\n"
    "  or:  tallix-report calls --server URL [--tsv] [--oldest-first] [-o OUT] [CRITERIA]\n"
    "The records the criteria let through, newest first as the table shows them\n"
    "(the last record of the last file first), as CDR CSV in Save as's format.\n"
    "      --tsv              tab-separated text with the table's header\n"
    "      --oldest-first     in file order\n"
    "  -o, --output OUT       write to OUT, replaced only once complete\n";

const char kConvertHelp[] =
    "Usage: tallix-report convert FILE... -o OUT.csv\n"
    "Writes what File / Open of the files then File / Save as would write, byte\n"
    "for byte. OUT.csv is replaced only once it is complete.\n"
    "  -o, --output OUT       the CSV file to write (required)\n";

const char kCheckHelp[] =
    "Usage: tallix-report check FILE...\n"
    "Prints the report of what reading each file found: its records, those that\n"
    "look damaged and why, and what was not read. Exit status 0 when nothing\n"
    "looked wrong, 1 when something did, 3 when a file cannot be read.\n";

const char kSqlHelp[] =
    "Usage: tallix-report sql [-o OUT] STATEMENT FILE...\n"
    "Loads the files into a store (table tbl_cdr, as File / Open does) and prints\n"
    "the result of STATEMENT as CSV with a header, as Save result as writes it.\n"
    "Only statements that read are run. cdr_seconds(setup_time) is a setup time\n"
    "in seconds.\n"
    "  -o, --output OUT       write to OUT, replaced only once complete\n";

const char kShipHelp[] =
    "Usage: tallix-report ship --to URL [--cluster NAME] [--follow] FILE...\n"
    "Stores every record of the files in table cdr of a ClickHouse server, each\n"
    "exactly once: records the server holds already, from an earlier run that was\n"
    "stopped or killed, are not sent again. Makes the database and the table where\n"
    "they are missing.\n"
    "      --to URL           the server's HTTP address and database:\n"
    "                         http://[user@]host:port/DATABASE\n"
    "      --cluster NAME     through table cdr_cluster over cluster NAME of the\n"
    "                         server's config, spread over its shards; every shard\n"
    "                         needs table cdr (dist/clickhouse/cdr.sql)\n"
    "      --follow           go on with what is appended to the files until\n"
    "                         SIGTERM or Ctrl+C\n"
    "      --password-file F  the password, the first line of F; else\n"
    "                         TALLIX_CLICKHOUSE_PASSWORD (the user: the URL's, else\n"
    "                         TALLIX_CLICKHOUSE_USER)\n"
    "      --retry-for S      give up after failing for S seconds (default 120)\n"
    "Exit status 0 once every record is stored, 3 when records are left unstored\n"
    "(the next run stores them).\n";

const char kServerHelp[] =
    "      --server URL       the records a ClickHouse server holds, as ship stored\n"
    "                         them, instead of files: http://[user@]host:port/DATABASE;\n"
    "                         through table cdr_cluster where ship made one\n";
// calls only, after kServerHelp.
const char kServerOrderHelp[] = "                         (the calls then in the order of their setup times)\n";
const char kPasswordHelp[] = "      --password-file F  the server's password, as for ship\n";

const char kCommonHelp[] = "  -h, --help             this text\n";

struct Ccommand_name {
    const char *name;
    EreportCommand command;
};
// Serves both directions: parse() finds a command by its name, ReportCommandName() a name by its
// command. A new command also needs a case in ReportHelpText() and a place in the tests of
// Cparser::option().
const Ccommand_name kCommands[] = {
    {"stats", REPORT_STATS}, {"calls", REPORT_CALLS}, {"convert", REPORT_CONVERT},
    {"check", REPORT_CHECK}, {"sql", REPORT_SQL},     {"ship", REPORT_SHIP},
};

// The criteria that are texts of the filter as given, checked as the
// dialog checks them, and those that name the number to look for.
struct Ctext_criterion {
    const char *name;
    // A pointer to member, so that one branch in option() can set whichever text the row names.
    std::string Ccdr_filter::*field;
};
// --to stands here although ship uses it for the server: option() tests for ship's options before
// it comes to the texts, so ship never writes setupTo.
const Ctext_criterion kTextCriteria[] = {
    {"--from", &Ccdr_filter::setupFrom},
    {"--to", &Ccdr_filter::setupTo},
    {"--min-duration", &Ccdr_filter::durationFrom},
    {"--max-duration", &Ccdr_filter::durationTo},
};
struct Cnumber_criterion {
    const char *name;
    Ccdr_filter::Where where;
};
// All four rows end in the same two filter fields, where and number, which is why numberOption()
// accepts one of them per command line.
const Cnumber_criterion kNumberCriteria[] = {
    {"--caller", Ccdr_filter::CALLER},
    {"--called", Ccdr_filter::CALLED},
    {"--dialed", Ccdr_filter::DIALED},
    {"--number", Ccdr_filter::ANY_NUMBER},
};

// Decides who may use the filter options, and --server as well, since only these two commands can
// take their records from a server.
bool hasCriteria(EreportCommand command)
{
    return command == REPORT_STATS || command == REPORT_CALLS;
}

// Reads the options of one command; each method returns false with the
// message set.
class Cparser {
public:
    // Keeps references, so both objects must outlive the parser. The command in options has to be
    // REPORT_NONE at this point, because parse() takes that value to mean that no name matched.
    Cparser(Creport_options &options, std::string &message) : m_options(options), m_message(message) {}

    bool parse(const std::vector<std::string> &args);

private:
    // Returns false so that a caller can return the call itself. The hint names the command once
    // it is known: "stats --bogus" ends in "Try 'tallix-report stats --help'.", an unknown command
    // in "Try 'tallix-report --help'."
    bool fail(const std::string &what)
    {
        m_message = std::string(kProgram) + ": " + what + "\nTry '" + kProgram +
                    (m_options.command == REPORT_NONE ? "" : std::string(" ") + ReportCommandName(m_options.command)) +
                    " --help'.\n";
        return false;
    }
    bool option(const std::string &name, bool hasInline, const std::string &inlineValue,
                const std::vector<std::string> &args, size_t &i);
    bool numberOption(Ccdr_filter::Where where, const std::string &name, const std::string &value);
    bool finish();

    Creport_options &m_options;
    std::string &m_message;
    // The options given so far, to refuse a repeat. option() enters --output as "-o", so "-o a
    // --output b" is a repeat too.
    std::set<std::string> m_seen;
    // This and the next three strings each stand for a group of options of which one may be given.
    // They hold the name of the one that came, empty until then, so that the message about a
    // second one can quote both.
    std::string m_numberOption;
    std::string m_howOption;
    std::string m_answeredOption;
    std::string m_formatOption;
    // Set once "-" is among the files; it refuses a second "-", and finish() uses it to refuse
    // --follow.
    bool m_standardInput = false;
};

bool Cparser::parse(const std::vector<std::string> &args)
{
    if (args.empty())
        return fail("a command is needed: stats, calls, convert, check, sql or ship");
    const std::string &first = args[0];
    // These two count only as the first argument here. After a command, option() handles --help,
    // while --version is an unknown option there.
    if (first == "--help" || first == "-h") {
        m_options.help = true;
        return true;
    }
    if (first == "--version") {
        m_options.version = true;
        return true;
    }
    for (const Ccommand_name &c : kCommands) {
        if (first == c.name)
            m_options.command = c.command;
    }
    if (m_options.command == REPORT_NONE)
        return fail("unknown command '" + first + "'");

    bool optionsEnd = false;
    std::vector<std::string> operands;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string &arg = args[i];
        // A lone "-" is standard input and an empty argument has no first character to test, so
        // both are operands, as is everything after "--".
        if (optionsEnd || arg == "-" || arg.empty() || arg[0] != '-') {
            operands.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnd = true;
            continue;
        }
        std::string name = arg;
        std::string value;
        bool hasInline = false;
        if (arg.compare(0, 2, "--") == 0) {
            // Only the first "=" splits: "--line=a=b" gives the name --line and the value "a=b".
            const size_t equals = arg.find('=');
            if (equals != std::string::npos) {
                name = arg.substr(0, equals);
                value = arg.substr(equals + 1);
                hasInline = true;
            }
        } else if (arg.size() > 2) {
            // -oFILE
            name = arg.substr(0, 2);
            // Example: "-oout.csv" gives the name -o and the value "out.csv".
            value = arg.substr(2);
            hasInline = true;
        }
        // i goes by reference: an option that takes the next argument as its value moves i onto
        // it, so the loop does not read that argument a second time.
        if (!option(name, hasInline, value, args, i))
            return false;
        // What follows --help is not looked at and finish() is not run, so "stats --help" needs no
        // file. A mistake before --help is still reported.
        if (m_options.help)
            return true;
    }

    size_t next = 0;
    if (m_options.command == REPORT_SQL) {
        if (operands.empty())
            return fail("sql needs a statement and at least one file");
        // next moves past the statement, so the loop below sees only files. A statement without a
        // file gets through here and is refused in finish().
        m_options.statement = operands[next++];
    }
    for (; next < operands.size(); ++next) {
        if (operands[next] == "-") {
            // The first reading takes the stream to its end, which would leave nothing for a
            // second "-".
            if (m_standardInput)
                return fail("standard input (-) can be read only once");
            m_standardInput = true;
        }
        m_options.files.push_back(operands[next]);
    }
    return finish();
}

bool Cparser::numberOption(Ccdr_filter::Where where, const std::string &name, const std::string &value)
{
    // option() has already refused the same name given twice, so a name found here is that of
    // another number option. The way of matching is left to --begins and --contains, which may
    // come before or after the number.
    if (!m_numberOption.empty())
        return fail(name + " and " + m_numberOption + " cannot be given together: one number criterion");
    if (value.empty())
        return fail(name + " needs a number");
    m_numberOption = name;
    m_options.filter.where = where;
    m_options.filter.number = value;
    return true;
}

// Tries the flags first, then whether the name is known at all, then whether this command takes
// it, and only then fetches a value. So a misplaced option is reported as such, not as one that
// lacks its value, and i stays where it was.
bool Cparser::option(const std::string &name, bool hasInline, const std::string &inlineValue,
                     const std::vector<std::string> &args, size_t &i)
{
    const EreportCommand command = m_options.command;
    if (name == "--help" || name == "-h") {
        m_options.help = true;
        return true;
    }

    // Options that take no value.
    struct Cflag {
        const char *name;
        bool forCommand;
    };
    const bool criteria = hasCriteria(command);
    // Built on each call because forCommand depends on the command. A name from this table is
    // finished within the loop below, with an error or with true, and does not reach the options
    // that take a value.
    const Cflag flags[] = {
        {"--csv", command == REPORT_STATS},      {"--json", command == REPORT_STATS},
        {"--tsv", command == REPORT_CALLS},      {"--oldest-first", command == REPORT_CALLS},
        {"--begins", criteria},                  {"--contains", criteria},
        {"--answered", criteria},                {"--not-answered", criteria},
        {"--follow", command == REPORT_SHIP},
    };
    for (const Cflag &flag : flags) {
        if (name != flag.name)
            continue;
        if (!flag.forCommand)
            return fail(std::string("unknown option '") + name + "' for " + ReportCommandName(command));
        if (hasInline)
            return fail(name + " takes no value");
        // Comes before the tests for clashes, so "--csv --csv" is told as given twice and "--csv
        // --json" as two options that exclude each other.
        if (!m_seen.insert(name).second)
            return fail(name + " is given twice");
        if (name == "--csv" || name == "--json" || name == "--tsv") {
            if (!m_formatOption.empty())
                return fail(name + " and " + m_formatOption + " cannot be given together");
            m_formatOption = name;
            m_options.format = name == "--csv"    ? REPORT_FORMAT_CSV
                               : name == "--json" ? REPORT_FORMAT_JSON
                                                  : REPORT_FORMAT_TSV;
        } else if (name == "--oldest-first") {
            m_options.oldestFirst = true;
        } else if (name == "--follow") {
            m_options.follow = true;
        } else if (name == "--begins" || name == "--contains") {
            if (!m_howOption.empty())
                return fail(name + " and " + m_howOption + " cannot be given together");
            m_howOption = name;
            m_options.filter.how = name == "--begins" ? Ccdr_filter::BEGINS_WITH : Ccdr_filter::CONTAINS;
        } else {
            // Only --answered and --not-answered are left for this branch. A new flag needs a
            // branch of its own above, or it would be taken for --not-answered.
            if (!m_answeredOption.empty())
                return fail(name + " and " + m_answeredOption + " cannot be given together");
            m_answeredOption = name;
            m_options.filter.answered = name == "--answered" ? Ccdr_filter::ANSWERED : Ccdr_filter::NOT_ANSWERED;
        }
        return true;
    }

    // Options that take a value.
    const Ctext_criterion *text = nullptr;
    for (const Ctext_criterion &c : kTextCriteria)
        text = name == c.name ? &c : text;
    const Cnumber_criterion *number = nullptr;
    for (const Cnumber_criterion &c : kNumberCriteria)
        number = name == c.name ? &c : number;
    // The valued options that are in neither table above. A name left out here is refused as
    // unknown before its branch further down is reached.
    const char *const otherValued[] = {"-o",        "--output",  "--tz",            "--line",     "--direction",
                                       "--by",      "--to",      "--cluster",       "--password-file",
                                       "--retry-for", "--server"};
    bool known = text || number;
    for (const char *v : otherValued)
        known = known || name == v;
    if (!known)
        return fail("unknown option '" + name + "'");
    const bool output = name == "-o" || name == "--output";
    // ship's --to is the server; everywhere else the last setup time.
    const bool shipping = name == "--cluster" || name == "--password-file" || name == "--retry-for" ||
                          (name == "--to" && command == REPORT_SHIP);
    // The server's password is read the same way wherever one is reached.
    const bool server = name == "--server" || (name == "--password-file" && criteria);
    // The first test that holds decides, so the order matters. For stats, --password-file is both
    // server and shipping, and the server test lets it through; for convert it is only shipping,
    // and is refused. The last arm takes the criteria, --to among them when the command is not
    // ship.
    const bool forCommand = output     ? command != REPORT_CHECK && command != REPORT_SHIP
                            : server   ? criteria
                            : shipping ? command == REPORT_SHIP
                            : name == "--by" ? command == REPORT_STATS
                                             : criteria;
    if (!forCommand)
        return fail("unknown option '" + name + "' for " + ReportCommandName(command));
    std::string value = inlineValue;
    if (!hasInline) {
        if (i + 1 >= args.size())
            return fail(name + " needs a value");
        // Taken whatever it looks like, so "--direction -1" gives the value -1 and the -1 is not
        // read as an option.
        value = args[++i];
    }
    if (!m_seen.insert(output ? "-o" : name).second)
        return fail(name + " is given twice");

    Ccdr_filter &filter = m_options.filter;
    if (output) {
        if (value.empty())
            return fail(name + " needs a file name");
        // "-" becomes an empty output, the same state as no -o at all. For convert an empty output
        // means in finish() that -o is missing, so "-" is kept apart and refused with a message of
        // its own.
        m_options.output = value == "-" && command != REPORT_CONVERT ? std::string() : value;
        if (value == "-" && command == REPORT_CONVERT)
            return fail("convert writes a file: -o OUT.csv");
    } else if (name == "--by") {
        if (!ReportReadGroupBy(value, m_options.groupBy))
            return fail("--by: not a group: '" + value +
                        "'. Use hour, day, line, direction, service, caller:N or called:N (N from 1 to 12).");
    } else if (shipping || server) {
        // finish() tells by empty() whether --server, --to or --password-file was given, so an
        // empty value must not get past this point.
        if (value.empty())
            return fail(name + " needs a value");
        // The chain ends in --retry-for, the one name left by then. It takes digits only and at
        // most six of them, so the highest value is 999999 and atoi() cannot overflow a 32-bit
        // int.
        if (name == "--server")
            m_options.server = value;
        else if (name == "--to")
            m_options.shipTo = value;
        else if (name == "--cluster")
            m_options.cluster = value;
        else if (name == "--password-file")
            m_options.passwordFile = value;
        else if (value.find_first_not_of("0123456789") != std::string::npos || value.size() > 6)
            return fail("--retry-for: not a number of seconds: '" + value + "'");
        else
            m_options.retryFor = std::atoi(value.c_str());
    } else if (name == "--tz") {
        if (value.empty())
            return fail("--tz needs a zone, e.g. Europe/Berlin");
        // The zone is only stored; whether there is one of that name is not tested here.
        m_options.hasZone = true;
        m_options.zone = value;
    } else if (text) {
        // Stored as typed and checked in finish(), once every option is in: a bare time such as
        // 10:30 takes its day from the other bound, which may come later on the line.
        filter.*text->field = value;
    } else if (number) {
        return numberOption(number->where, name, value);
    } else if (name == "--line") {
        // An empty value is a criterion too, for calls with no external line, so anyLine and not
        // the text tells whether --line was given.
        filter.anyLine = false;
        filter.line = value;
    } else if (name == "--direction") {
        char *end = nullptr;
        // strtoll() sets errno on overflow but does not clear it on success, so an old ERANGE
        // would otherwise refuse a good number.
        errno = 0;
        const long long direction = std::strtoll(value.c_str(), &end, 10);
        // *end is the terminator only if the whole value was used: "1x" stops at the x and fails.
        // An empty value would pass that test, and strtoll() skips leading blanks, so these two
        // are tested on their own.
        if (value.empty() || *end != '\0' || errno == ERANGE || value.find_first_of(" \t") != std::string::npos)
            return fail("--direction: Not a direction. Use a whole number, e.g. 1.");
        filter.anyDirection = false;
        filter.direction = direction;
    }
    return true;
}

} // namespace

// Reads digits followed by at most one unit, K, M or G, in powers of 1024: "64M" gives 64 << 20 =
// 67108864. A small k, "1KB", a sign, a blank and 0 are refused. bytes is written only on success.
bool ReportReadMemory(const std::string &text, size_t &bytes)
{
    // When text is digits throughout, the search gives npos and the minimum turns it into the
    // length, which leaves unit empty.
    const size_t digits = std::min(text.find_first_not_of("0123456789"), text.size());
    if (digits == 0)
        return false;
    const std::string unit = text.substr(digits);
    int shift = 0;
    if (unit == "K")
        shift = 10;
    else if (unit == "M")
        shift = 20;
    else if (unit == "G")
        shift = 30;
    else if (!unit.empty())
        return false;
    errno = 0;
    const unsigned long long value = std::strtoull(text.substr(0, digits).c_str(), nullptr, 10);
    // The limit is shifted down instead of the value up, so that an overflow is found before bits
    // are lost. With a 32-bit size_t "4G" fails, as 4 is above SIZE_MAX >> 30 = 3.
    if (errno == ERANGE || value == 0 || value > (static_cast<unsigned long long>(SIZE_MAX) >> shift))
        return false;
    bytes = static_cast<size_t>(value) << shift;
    return true;
}

// Plain names must match in full; what is left must be caller: or called: and a number of digits.
// "caller:5" splits into caller and 5, while "hour:5" and a bare "caller" are refused. On false,
// by is as it was before.
bool ReportReadGroupBy(const std::string &text, Ccdr_group_by &by)
{
    static const struct {
        const char *name;
        Ccdr_group_by::Kind kind;
    } kPlain[] = {{"hour", Ccdr_group_by::HOUR},           {"day", Ccdr_group_by::DAY},
                  {"line", Ccdr_group_by::LINE},           {"direction", Ccdr_group_by::DIRECTION},
                  {"service", Ccdr_group_by::SERVICE}};
    for (const auto &plain : kPlain) {
        if (text == plain.name) {
            by = Ccdr_group_by();
            by.kind = plain.kind;
            return true;
        }
    }
    const size_t colon = text.find(':');
    const std::string what = text.substr(0, colon);
    if (colon == std::string::npos || (what != "caller" && what != "called"))
        return false;
    const std::string digits = text.substr(colon + 1);
    // At most two characters, so atoi() cannot overflow: "caller:05" is read as 5, "caller:012" is
    // refused.
    if (digits.empty() || digits.size() > 2 || digits.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const int n = std::atoi(digits.c_str());
    if (n < 1 || n > Ccdr_group_by::kMaxDigits)
        return false;
    by.kind = what == "caller" ? Ccdr_group_by::CALLER_PREFIX : Ccdr_group_by::CALLED_PREFIX;
    by.digits = n;
    return true;
}

namespace {

// Tests what no single option can tell, and so runs after the operands are sorted into statement
// and files. The tests stop at the first rule that is broken, though the filter's problems are
// told together.
bool Cparser::finish()
{
    if (!m_howOption.empty() && m_numberOption.empty())
        return fail(m_howOption + " needs --caller, --called, --dialed or --number");
    // A time of day alone may take the first call's day, which only the
    // files tell: ReportRun finds it and checks again.
    const std::string problems = ReportFilterProblems(m_options.filter, false);
    if (!problems.empty())
        return fail(problems);
    if (m_options.command == REPORT_CONVERT && m_options.output.empty())
        return fail("convert needs -o OUT.csv");
    if (!m_options.server.empty()) {
        // Filled only to learn whether the URL can be parsed, then dropped; options keeps the URL
        // as text.
        Cclickhouse_target target;
        std::string why;
        if (!ClickhouseParseUrl(m_options.server, target, why))
            return fail("--server: " + why);
        if (!m_options.files.empty())
            return fail("--server reads the records from the server: no file as well");
        // Leaves before the tests for files below, which would refuse a line that rightly names
        // none.
        return true;
    }
    // Besides ship, only stats and calls can come here with a password file, and at this point
    // they have no server to use it for.
    if (!m_options.passwordFile.empty() && m_options.command != REPORT_SHIP)
        return fail("--password-file is for --server");
    if (m_options.files.empty())
        return fail("no file given (- reads standard input)");
    if (m_options.command == REPORT_SHIP) {
        Cclickhouse_target target;
        std::string why;
        if (m_options.shipTo.empty())
            return fail("ship needs --to http://[user@]host:port/DATABASE");
        if (!ClickhouseParseUrl(m_options.shipTo, target, why))
            return fail("--to: " + why);
    }
    if (m_options.follow && m_standardInput)
        return fail("--follow reads files as they grow, not standard input");
    return true;
}

} // namespace

// Both results start afresh, so the same objects can be passed again. On false, options may be
// partly filled and message is what counts.
bool ReportParseOptions(const std::vector<std::string> &args, Creport_options &options, std::string &message)
{
    options = Creport_options();
    message.clear();
    return Cparser(options, message).parse(args);
}

// Gives one line per problem, and an empty text when there is none to tell. The first line lacks
// the program's name because fail() puts it in front; the later ones bring their own, so that two
// problems read as two complete messages.
std::string ReportFilterProblems(const Ccdr_filter &filter, bool withFirstDay)
{
    // Indexed by problem.field, so the order here must be that of the field values
    // CdrCheckFilter() gives.
    static const char *const kFieldOption[] = {"--from", "--to", "--min-duration", "--max-duration"};
    std::string what;
    for (const Ccdr_filter_problem &problem : CdrCheckFilter(filter)) {
        // finish() passes false and so lets a bound through that still waits for the first call's
        // day.
        if (problem.wantsFirstDay && !withFirstDay)
            continue;
        what += (what.empty() ? "" : "\n" + std::string(kProgram) + ": ") + kFieldOption[problem.field] + ": " +
                problem.message;
    }
    return what;
}

// REPORT_NONE has no row in kCommands and so gives the program's name.
const char *ReportCommandName(EreportCommand command)
{
    for (const Ccommand_name &c : kCommands) {
        if (c.command == command)
            return c.name;
    }
    return kProgram;
}

std::string ReportHelpText(EreportCommand command)
{
    switch (command) {
    case REPORT_STATS: return std::string(kStatsHelp) + kServerHelp + kPasswordHelp + kCommonHelp + "\n" + kCriteria;
    case REPORT_CALLS:
        // kServerOrderHelp goes on with the entry of --server by its indentation alone, so nothing
        // may come between it and kServerHelp.
        return std::string(kCallsHelp) + kServerHelp + kServerOrderHelp + kPasswordHelp + kCommonHelp + "\n" +
               kCriteria;
    case REPORT_CONVERT: return std::string(kConvertHelp) + kCommonHelp;
    case REPORT_CHECK: return std::string(kCheckHelp) + kCommonHelp;
    case REPORT_SQL: return std::string(kSqlHelp) + kCommonHelp;
    case REPORT_SHIP: return std::string(kShipHelp) + kCommonHelp;
    case REPORT_NONE: break;
    }
    // Reached for REPORT_NONE, which the command still is when --help comes as the first argument.
    return kOverview;
}

std::string ReportVersionText()
{
    // The version is joined to the texts beside it by the compiler, so the macro has to be a
    // string literal.
    return std::string(kProgram) + " " TALLIX_REPORT_VERSION "\n";
}

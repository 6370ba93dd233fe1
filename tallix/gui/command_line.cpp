/*
 * Turns the program's arguments into one decision, made in the constructor: open files, follow a
 * file, or print a text and exit. Qt's own options are dropped first, then a single pass sorts
 * what is left. Mistakes are only noted during the pass and weighed after it, so an error late in
 * the line still beats an earlier --help. print() and openFiles() act on the stored outcome and
 * parse nothing themselves.
 */
#include "tallix/gui/command_line.h"

#include <cstdio>
#include <cstring>

#include <QByteArray>

#include "tallix/gui/frm_main.h"

namespace {

const char kUsage[] =
    "Usage: tallix [OPTION]... [FILE]...\n"
    "Shows the call detail records (CDRs) of the Velmora call server in a table\n"
    "and an SQL table, for queries and export to CSV.\n"
    "\n"
    "The FILEs are opened at start as File / Open opens them: a name that holds\n"
    "\".cdr\" is read as a binary CDR file, else one that holds \".csv\" as a CSV\n"
    "CDR file; other names are skipped.\n"
    "\n"
    "      --follow FILE  open FILE as File / Follow does: its records, then those\n"
    "                 appended to it while the window is open; no other FILE\n"
    "      --store-memory MB  keep up to MB megabytes (MiB) of the SQL table in\n"
    "                 memory, and the rest in a temporary file of the user's\n"
    "                 cache directory, removed as the program ends (default: a\n"
    "                 quarter of the machine's memory, at most 1536)\n"
    "  -h, --help     print this help and exit\n"
    "      --version  print the version and exit\n"
    "      --         every later argument is a FILE, even one beginning with '-'\n"
    "\n"
    "Qt's own options (-platform, -style, -reverse, ...) are understood as well.\n"
    "Exit status: 0 when the window was closed or a text printed, 1 when the text\n"
    "could not be written, 2 for an unknown option.\n";

bool isHelp(const char *argument)
{
    return std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0;
}

bool isVersion(const char *argument)
{
    return std::strcmp(argument, "--version") == 0;
}

// The options that QApplication takes out of argv, with one dash or two,
// and how: some always take the next argument (even when there is none),
// some only when there is one, some also take their value after '='.
enum Eqt_value { QT_ALONE, QT_NEXT, QT_NEXT_IF_ANY };
// One row of the table below. The name is stored with a single dash, and equals tells whether
// "name=value" in one argument is accepted too.
struct Cqt_option {
    const char *name;
    Eqt_value value;
    bool equals;
};
const Cqt_option kQtOptions[] = {
    {"-platform", QT_NEXT, false},       {"-platformpluginpath", QT_NEXT, false},
    {"-platformtheme", QT_NEXT, false},  {"-plugin", QT_NEXT, false},
    {"-qwindowgeometry", QT_NEXT, false}, {"-qwindowtitle", QT_NEXT, false},
    {"-qwindowicon", QT_NEXT, false},    {"-style", QT_NEXT_IF_ANY, true},
    {"-stylesheet", QT_NEXT_IF_ANY, true}, {"-session", QT_NEXT_IF_ANY, false},
    {"-qmljsdebugger", QT_NEXT_IF_ANY, true}, {"-reverse", QT_ALONE, false},
    {"-testability", QT_ALONE, false},   {"-widgetcount", QT_ALONE, false},
    {"-qdevel", QT_ALONE, false},        {"-qdebug", QT_ALONE, false},
#ifndef Q_OS_WIN
    // Those of drawing through X11. Where Qt draws otherwise it leaves
    // them, and the arguments read after QApplication find them unknown.
    {"-geometry", QT_NEXT, false},       {"-title", QT_NEXT, false},
    {"-icon", QT_NEXT, false},           {"-display", QT_NEXT_IF_ANY, false},
    {"-name", QT_NEXT_IF_ANY, false},    {"-visual", QT_NEXT_IF_ANY, false},
    {"-nograb", QT_ALONE, false},        {"-dograb", QT_ALONE, false},
#endif
};

// argv without what QApplication would take out of it. Like Qt, "--"
// protects nothing here.
QStringList withoutQtOptions(int argc, char **argv)
{
    QStringList kept;
    for (int i = 0; i < argc; ++i) {
        const char *arg = argv[i];
        const Cqt_option *qt = nullptr;
        // Argument 0 is the program's name and is kept whatever it looks like.
        if (i > 0 && arg[0] == '-') {
            // Skips one dash, so "--style" is compared as "-style". Only arg moves; argv[i] still
            // has both dashes if the argument is kept.
            if (arg[1] == '-')
                ++arg;
            for (const Cqt_option &o : kQtOptions) {
                // The '=' test must look right behind the name. For "-style" n is 6: "-style=x"
                // has '=' at arg[6] and matches, while "-stylesheet=x" has 's' there and is left
                // to its own row.
                const size_t n = std::strlen(o.name);
                if (std::strcmp(arg, o.name) == 0 || (o.equals && std::strncmp(arg, o.name, n) == 0 && arg[n] == '='))
                    qt = &o;
            }
        }
        if (qt == nullptr) {
            kept << QString::fromLocal8Bit(argv[i]);
            continue;
        }
        const bool withEquals = std::strchr(arg, '=') != nullptr;
        // Skipping the value here keeps it from being taken for a FILE later. With QT_NEXT the
        // skip happens even at the end of the line, where i just runs past argc and the loop ends.
        // An option with its value after '=' is dropped alone, without touching the next argument.
        if (qt->value == QT_NEXT || (qt->value == QT_NEXT_IF_ANY && !withEquals && i + 1 < argc)) {
            if (!withEquals)
                ++i;
        } else if (qt->value == QT_NEXT_IF_ANY && !withEquals) {
            kept << QString::fromLocal8Bit(argv[i]); // Qt leaves it without a value
        }
    }
    return kept;
}

} // namespace

Ccommand_line::Ccommand_line(int argc, char **argv) : Ccommand_line(withoutQtOptions(argc, argv)) {}

// Expects the program's name as the first item, so parsing starts at index 1. An empty list is
// fine and means a plain start.
Ccommand_line::Ccommand_line(const QStringList &arguments)
{
    enum { RUN, HELP, VERSION } request = RUN;
    QString unknown;
    QString misused; // an option given wrongly: why
    bool following = false;
    bool storeMemoryGiven = false;
    bool optionsEnded = false;
    for (int i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        // "-" alone is a name, as for most programs.
        if (optionsEnded || !argument.startsWith('-') || argument == QLatin1String("-")) {
            m_files << argument;
            continue;
        }
        // name points into option's buffer, so option has to live as long as name is used.
        const QByteArray option = argument.toUtf8();
        const char *name = option.constData();
        if (option == "--") {
            optionsEnded = true;
        } else if (option == "--follow" || option.startsWith("--follow=")) {
            const bool attached = option.startsWith("--follow=");
            if (following)
                misused = QStringLiteral("--follow is given once");
            else if (!attached && i + 1 >= arguments.size())
                misused = QStringLiteral("--follow needs a FILE");
            following = true;
            // "--follow=" is 9 characters long, so mid(9) is the file name. The separate form
            // takes the next argument whatever it looks like: "--follow --help" follows a file
            // named "--help" and prints no help.
            m_followed = attached ? argument.mid(9) : i + 1 < arguments.size() ? arguments[++i] : QString();
            if (m_followed.isEmpty() && misused.isEmpty())
                misused = QStringLiteral("--follow needs a FILE");
        } else if (option == "--store-memory" || option.startsWith("--store-memory=")) {
            const bool attached = option.startsWith("--store-memory=");
            const QString value =
                attached ? argument.mid(15) : i + 1 < arguments.size() ? arguments[++i] : QString();
            bool number = false;
            // The shift by 20 turns MiB into bytes: 512 becomes 536870912, and the largest value
            // accepted, 2^40, becomes 2^60. Text that is no number leaves number false and is
            // reported like a value out of range.
            const qlonglong megabytes = value.toLongLong(&number);
            // Up to 2^40 MiB: the bytes must fit a signed 64-bit number.
            if (!misused.isEmpty())
                ; // the first mistake is told
            else if (storeMemoryGiven)
                misused = QStringLiteral("--store-memory is given once");
            else if (!number || megabytes < 1 || megabytes > (qlonglong(1) << 40))
                misused = QStringLiteral("--store-memory needs a whole number of MB, 1 or more");
            else
                m_storeMemory = static_cast<int64_t>(megabytes) << 20;
            storeMemoryGiven = true;
        } else if (isHelp(name) || isVersion(name)) {
            if (request == RUN) // the first of them wins
                request = isHelp(name) ? HELP : VERSION;
        } else if (unknown.isEmpty()) {
            // Only the first unknown option is kept for the message; the pass goes on, but later
            // ones are not told.
            unknown = argument;
        }
    }

    // A mistyped option anywhere ends the program, even beside --help: the
    // user meant something that did not happen.
    if (misused.isEmpty() && following && !m_files.isEmpty())
        misused = QStringLiteral("--follow FILE takes no other FILE");
    // An unknown option is reported in preference to a misused one, and both in preference to help
    // or version. One message is printed per run, with exit code 2.
    if (unknown.isEmpty() && !misused.isEmpty()) {
        m_exits = true;
        m_exitCode = 2;
        m_error = QStringLiteral("tallix: %1 (try 'tallix --help')\n").arg(misused);
    } else if (!unknown.isEmpty()) {
        m_exits = true;
        m_exitCode = 2;
        m_error = QStringLiteral("tallix: unknown option '%1' (try 'tallix --help')\n").arg(unknown);
    } else if (request != RUN) {
        m_exits = true;
        m_output = request == VERSION ? QStringLiteral("tallix " TALLIX_VERSION "\n") : QString::fromUtf8(kUsage);
    }
    // With the names gone, openFiles() does nothing even if it is called on a run that was meant
    // to exit.
    if (m_exits) {
        m_files.clear();
        m_followed.clear();
    }
}

// Returns the exit status to use. Errors go to stderr and keep the code set by the constructor;
// only a failed write of the requested text to stdout changes the result, to 1.
int Ccommand_line::print() const
{
    if (!m_error.isEmpty()) {
        std::fputs(m_error.toLocal8Bit().constData(), stderr);
        std::fflush(stderr);
    }
    if (!m_output.isEmpty()) {
        // The text may sit in stdio's buffer after fputs, so a write error can show up only at the
        // flush. That is why the stream is checked after flushing, not before.
        std::fputs(m_output.toLocal8Bit().constData(), stdout);
        // A help text cut short by a full disk or a closed pipe is a failure.
        if (std::fflush(stdout) != 0 || std::ferror(stdout))
            return 1;
    }
    return m_exitCode;
}

// At most one of the two branches has anything to open: the constructor rejects --follow beside
// other files and then clears both.
void Ccommand_line::openFiles(Cfrm_main &window) const
{
    if (!m_followed.isEmpty())
        window.followCdrFile(m_followed);
    else if (!m_files.isEmpty())
        window.openCdrFiles(m_files);
}

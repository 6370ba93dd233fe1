#include "tallix/gui/command_line.h"

#include <cstdio>
#include <cstring>

#include <QByteArray>

#include "tallix/gui/frm_main.h"

namespace {

const char kUsage[] =
    "Usage: tallix [OPTION]... [FILE]...\n"
    "Shows the call detail records (CDRs) of the Velmora call server in a table\n"
    "and an in-memory SQL table, for queries and export to CSV.\n"
    "\n"
    "The FILEs are opened at start as File / Open opens them: a name that holds\n"
    "\".cdr\" is read as a binary CDR file, else one that holds \".csv\" as a CSV\n"
    "CDR file; other names are skipped.\n"
    "\n"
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

} // namespace

Ccommand_line::Ccommand_line(const QStringList &arguments)
{
    enum { RUN, HELP, VERSION } request = RUN;
    QString unknown;
    bool optionsEnded = false;
    for (int i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        // "-" alone is a name, as for most programs.
        if (optionsEnded || !argument.startsWith('-') || argument == QLatin1String("-")) {
            m_files << argument;
            continue;
        }
        const QByteArray option = argument.toUtf8();
        const char *name = option.constData();
        if (option == "--") {
            optionsEnded = true;
        } else if (isHelp(name) || isVersion(name)) {
            if (request == RUN) // the first of them wins
                request = isHelp(name) ? HELP : VERSION;
        } else if (unknown.isEmpty()) {
            unknown = argument;
        }
    }

    // A mistyped option anywhere ends the program, even beside --help: the
    // user meant something that did not happen.
    if (!unknown.isEmpty()) {
        m_exits = true;
        m_exitCode = 2;
        m_error = QStringLiteral("tallix: unknown option '%1' (try 'tallix --help')\n").arg(unknown);
    } else if (request != RUN) {
        m_exits = true;
        m_output = request == VERSION ? QStringLiteral("tallix " TALLIX_VERSION "\n") : QString::fromUtf8(kUsage);
    }
    if (m_exits)
        m_files.clear();
}

int Ccommand_line::print() const
{
    if (!m_error.isEmpty()) {
        std::fputs(m_error.toLocal8Bit().constData(), stderr);
        std::fflush(stderr);
    }
    if (!m_output.isEmpty()) {
        std::fputs(m_output.toLocal8Bit().constData(), stdout);
        // A help text cut short by a full disk or a closed pipe is a failure.
        if (std::fflush(stdout) != 0 || std::ferror(stdout))
            return 1;
    }
    return m_exitCode;
}

void Ccommand_line::openFiles(Cfrm_main &window) const
{
    if (!m_files.isEmpty())
        window.openCdrFiles(m_files);
}

void Ccommand_line::printWithoutDisplay(int argc, char **argv)
{
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        return;
    for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        if (isHelp(argv[i]) || isVersion(argv[i])) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
            return;
        }
    }
}

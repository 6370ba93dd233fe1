/*
 * Checks the viewer's command line from three sides. Some tests build a Ccommand_line from a list
 * of arguments, readingBeforeQt gives it a raw argc and argv that still hold Qt's own options, and
 * the last two start the built program through runTallix and judge its exit code and texts with
 * expectRun. Exit code 0 stands for an answered request, 2 for a misused command line and 1 for
 * output that could not be written. In several tables -1 means that the program does not exit but
 * opens its window.
 */
#include <QProcess>
#include <QProcessEnvironment>
#include <QtTest>

#include <vector>

#include "tallix/gui/command_line.h"

// What the viewer's command line asks for, read in-process, and what the
// program does with it when started for real.
class tst_command_line : public QObject {
    Q_OBJECT

private slots:
    void reading_data();
    void reading();
    void readingBeforeQt_data();
    void readingBeforeQt();
    void following_data();
    void following();
    void storeMemory_data();
    void storeMemory();
    void program_data();
    void program();
    void withoutDisplay_data();
    void withoutDisplay();
};

namespace {

// OFFSCREEN lets Qt run without a screen. The other two leave it no platform to use: one with the
// variables absent, the other with DISPLAY present but empty.
enum Edisplay { OFFSCREEN, NO_DISPLAY_VARIABLES, EMPTY_DISPLAY };

// A run that could not be set up or did not finish is reported as CrashExit with code -1, so it
// can never be taken for a normal end.
struct Crun {
    QProcess::ExitStatus status;
    int exitCode;
    QString output, error;
};

// Starts the built program; a display as asked.
Crun runTallix(const QStringList &arguments, Edisplay display, const QString &stdoutFile = QString())
{
    // Qt warns when a session has no runtime directory; give it one, so that
    // standard error holds the program's own words only.
    QTemporaryDir runtime;
    // The directory is removed when this function returns, which is after the program has ended on
    // every path where it was started normally.
    if (!runtime.isValid())
        return {QProcess::CrashExit, -1, QString(), QStringLiteral("no runtime directory")};
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_RUNTIME_DIR", runtime.path());
    // Nor the sanitizer build's leak checker, which lists the suppressions it used.
    QStringList leakOptions = environment.value("LSAN_OPTIONS").split(':', Qt::SkipEmptyParts);
    // Added to the options already set, so those of the surrounding test run stay in force.
    environment.insert("LSAN_OPTIONS", (leakOptions << "print_suppressions=0").join(':'));
    if (display == OFFSCREEN) {
        environment.insert("QT_QPA_PLATFORM", "offscreen");
    } else {
        // The child starts from this process's environment. A QT_QPA_PLATFORM inherited from the
        // test run would give it a working platform and defeat the test.
        for (const char *name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
            environment.remove(name);
        if (display == EMPTY_DISPLAY)
            environment.insert("DISPLAY", "");
    }
    QProcess tallix;
    tallix.setProcessEnvironment(environment);
    // With the output sent to a file, readAllStandardOutput has nothing to give, so the run's
    // output is empty.
    if (!stdoutFile.isEmpty())
        tallix.setStandardOutputFile(stdoutFile);
    tallix.start(QStringLiteral(TALLIX_EXE), arguments);
    // False also when the program could not be started. One that is still running after a minute
    // is killed when the QProcess is destroyed.
    if (!tallix.waitForFinished(60000))
        return {QProcess::CrashExit, -1, QString(), QStringLiteral("did not end")};
    return {tallix.exitStatus(), tallix.exitCode(), QString::fromUtf8(tallix.readAllStandardOutput()),
            QString::fromUtf8(tallix.readAllStandardError())};
}

// The program ended by itself with the code and texts expected.
void expectRun(const Crun &run, int exitCode, const QString &outputStart, const QString &error)
{
    // A failed check returns from this helper only and not from the test, so the tests call it as
    // their last statement.
    QCOMPARE(run.status, QProcess::NormalExit);
    QVERIFY2(run.exitCode == exitCode, qPrintable(QString::number(run.exitCode) + ": " + run.error));
    // Every text starts with an empty one, so an empty outputStart needs its own branch: it
    // demands that nothing was printed.
    QVERIFY2(outputStart.isEmpty() ? run.output.isEmpty() : run.output.startsWith(outputStart), qPrintable(run.output));
    // Standard error is compared in full, so even one extra warning from Qt makes the run fail.
    QCOMPARE(run.error, error);
}

} // namespace

void tst_command_line::reading_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("exits");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("outputStart");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QStringList>("files");

    // Only the first line of the help is compared, so its further text can change without touching
    // the tests.
    const QString usage = "Usage: tallix [OPTION]... [FILE]...\n";
    const QString version = "tallix " TALLIX_VERSION "\n";
    QTest::newRow("nothing") << QStringList() << false << 0 << "" << "" << QStringList();
    // Names are taken as written and in order, whatever their ending; reading the command line
    // does not judge the files.
    QTest::newRow("files in order") << QStringList({"b.csv", "/tmp/a.cdr", "notes.txt"}) << false << 0 << ""
                                    << "" << QStringList({"b.csv", "/tmp/a.cdr", "notes.txt"});
    // A request counts even after file names, and whenever the program is to exit the list of
    // files is empty.
    QTest::newRow("--help") << QStringList({"a.cdr", "--help"}) << true << 0 << usage << "" << QStringList();
    QTest::newRow("-h") << QStringList({"-h"}) << true << 0 << usage << "" << QStringList();
    QTest::newRow("--version") << QStringList({"--version", "a.cdr"}) << true << 0 << version << ""
                               << QStringList();
    // Of two requests only the first is answered.
    QTest::newRow("the first request wins") << QStringList({"--version", "--help"}) << true << 0 << version << ""
                                            << QStringList();
    QTest::newRow("unknown option") << QStringList({"a.cdr", "--frob"}) << true << 2 << ""
                                    << "tallix: unknown option '--frob' (try 'tallix --help')\n" << QStringList();
    // An unknown option wins over a request that stands before it, and of two unknown ones the
    // first is named.
    QTest::newRow("unknown beats --help") << QStringList({"--help", "-x", "--y"}) << true << 2 << ""
                                          << "tallix: unknown option '-x' (try 'tallix --help')\n"
                                          << QStringList();
    QTest::newRow("an option takes no value") << QStringList({"--help=all"}) << true << 2 << ""
                                              << "tallix: unknown option '--help=all' (try 'tallix --help')\n"
                                              << QStringList();
    // Only the first -- ends the options; the second one is a file name like the rest.
    QTest::newRow("after -- only names") << QStringList({"a.cdr", "--", "--help", "-x.cdr", "--"}) << false << 0
                                         << "" << "" << QStringList({"a.cdr", "--help", "-x.cdr", "--"});
    // A single dash is not an option and needs no -- before it.
    QTest::newRow("- is a name") << QStringList({"-", "a.csv"}) << false << 0 << "" << ""
                                 << QStringList({"-", "a.csv"});
}

void tst_command_line::reading()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, exits);
    QFETCH(int, exitCode);
    QFETCH(QString, outputStart);
    QFETCH(QString, error);
    QFETCH(QStringList, files);

    // The first element is the program's own name, which is skipped as in argv.
    const Ccommand_line line(QStringList({"/usr/bin/tallix"}) + arguments);
    QCOMPARE(line.exits(), exits);
    QCOMPARE(line.exitCode(), exitCode);
    QVERIFY2(outputStart.isEmpty() ? line.output().isEmpty() : line.output().startsWith(outputStart),
             qPrintable(line.output()));
    QCOMPARE(line.error(), error);
    QCOMPARE(line.files(), files);
}

void tst_command_line::following_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode"); // -1: the window opens
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("followed");

    // Wraps the reason in the fixed wording shared by all complaints about --follow.
    const auto misused = [](const char *why) { return QStringLiteral("tallix: %1 (try 'tallix --help')\n").arg(why); };
    QTest::newRow("--follow FILE") << QStringList({"--follow", "day.cdr"}) << -1 << "" << "day.cdr";
    QTest::newRow("--follow=FILE") << QStringList({"--follow=/var/cdr/day.csv"}) << -1 << "" << "/var/cdr/day.csv";
    // The argument after --follow is its value whatever it looks like, so a leading dash does not
    // make it an unknown option.
    QTest::newRow("a FILE beginning with -") << QStringList({"--follow", "-x.cdr"}) << -1 << "" << "-x.cdr";
    QTest::newRow("without its FILE") << QStringList({"--follow"}) << 2 << misused("--follow needs a FILE") << "";
    // An equals sign with nothing after it counts as a missing value, not as a file with an empty
    // name.
    QTest::newRow("with an empty FILE") << QStringList({"--follow="}) << 2 << misused("--follow needs a FILE") << "";
    QTest::newRow("twice") << QStringList({"--follow", "a.cdr", "--follow", "b.cdr"}) << 2
                           << misused("--follow is given once") << "";
    // Following excludes other files, also when they come before the option.
    QTest::newRow("with other files") << QStringList({"a.cdr", "--follow", "b.cdr"}) << 2
                                      << misused("--follow FILE takes no other FILE") << "";
    // Two mistakes in one line: the unknown option is the one reported, not the missing FILE.
    QTest::newRow("an unknown option first") << QStringList({"--frob", "--follow"}) << 2
                                             << "tallix: unknown option '--frob' (try 'tallix --help')\n" << "";
    // The request is answered and nothing is followed, so followed() is empty although a file was
    // given.
    QTest::newRow("--help beside it") << QStringList({"--follow", "a.cdr", "--help"}) << 0 << "" << "";
}

void tst_command_line::following()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, error);
    QFETCH(QString, followed);

    const Ccommand_line line(QStringList({"/usr/bin/tallix"}) + arguments);
    QCOMPARE(line.exits(), exitCode >= 0);
    // When the window opens there is no exit code to give, and exitCode() reads 0. That is why
    // exits() has to be asked first.
    QCOMPARE(line.exitCode(), exitCode >= 0 ? exitCode : 0);
    QCOMPARE(line.error(), error);
    QCOMPARE(line.followed(), followed);
    // The followed file is told by followed() alone and never appears among the files to load.
    QVERIFY(line.files().isEmpty());
}

void tst_command_line::storeMemory_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode"); // -1: the window opens
    QTest::addColumn<QString>("error");
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QStringList>("files");

    const QString needs =
        QStringLiteral("tallix: --store-memory needs a whole number of MB, 1 or more (try 'tallix --help')\n");
    // 0 bytes stands for no wish given; it cannot be asked for, since --store-memory 0 is refused.
    QTest::newRow("none: the store's default") << QStringList({"a.cdr"}) << -1 << "" << qint64(0)
                                               << QStringList({"a.cdr"});
    // The value is in units of 2^20 bytes: 512 becomes 536870912.
    QTest::newRow("--store-memory MB") << QStringList({"--store-memory", "512", "a.cdr"}) << -1 << ""
                                       << (qint64(512) << 20) << QStringList({"a.cdr"});
    QTest::newRow("--store-memory=MB after the files") << QStringList({"a.cdr", "b.csv", "--store-memory=1"}) << -1
                                                       << "" << qint64(1 << 20) << QStringList({"a.cdr", "b.csv"});
    // 8192 MB are 2^33 bytes, which a 32-bit size could not hold.
    QTest::newRow("past 4 GiB") << QStringList({"--store-memory", "8192"}) << -1 << "" << (qint64(8) << 30)
                                << QStringList();
    // 1099511627776 is 2^40, and times 2^20 that makes 2^60 bytes. This is the highest value
    // accepted; one more is refused in the row named too large.
    QTest::newRow("the largest") << QStringList({"--store-memory=1099511627776"}) << -1 << "" << (qint64(1) << 60)
                                 << QStringList();
    QTest::newRow("with --follow") << QStringList({"--follow", "a.cdr", "--store-memory", "64"}) << -1 << ""
                                   << (qint64(64) << 20) << QStringList();
    QTest::newRow("too large") << QStringList({"--store-memory=1099511627777"}) << 2 << needs << qint64(0)
                               << QStringList();
    QTest::newRow("0") << QStringList({"--store-memory", "0"}) << 2 << needs << qint64(0) << QStringList();
    // The -5 is taken as the option's value and refused as a number, not reported as an unknown
    // option.
    QTest::newRow("negative") << QStringList({"--store-memory", "-5", "a.cdr"}) << 2 << needs << qint64(0)
                              << QStringList();
    QTest::newRow("with a unit") << QStringList({"--store-memory=2G"}) << 2 << needs << qint64(0) << QStringList();
    // Like --follow, the option takes the next argument in any case, so a.cdr is a bad value here
    // and not a file to load.
    QTest::newRow("not a number: taken as the value, not a file")
        << QStringList({"--store-memory", "a.cdr"}) << 2 << needs << qint64(0) << QStringList();
    QTest::newRow("without its value") << QStringList({"--store-memory"}) << 2 << needs << qint64(0)
                                       << QStringList();
    QTest::newRow("twice") << QStringList({"--store-memory", "1", "--store-memory=2"}) << 2
                           << "tallix: --store-memory is given once (try 'tallix --help')\n" << qint64(0)
                           << QStringList();
    // The second --store-memory would be a mistake of its own, but the bad value before it has
    // already been noted and is kept.
    QTest::newRow("the first mistake is told")
        << QStringList({"--store-memory", "x", "--store-memory", "y"}) << 2 << needs << qint64(0) << QStringList();
}

void tst_command_line::storeMemory()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, error);
    QFETCH(qint64, bytes);
    QFETCH(QStringList, files);

    const Ccommand_line line(QStringList({"/usr/bin/tallix"}) + arguments);
    QCOMPARE(line.exits(), exitCode >= 0);
    QCOMPARE(line.exitCode(), exitCode >= 0 ? exitCode : 0);
    QCOMPARE(line.error(), error);
    // Only a line that opens the window has a store size to compare; in refused rows the bytes
    // column plays no part.
    if (exitCode < 0)
        QCOMPARE(qint64(line.storeMemory()), bytes);
    QCOMPARE(line.files(), files);
}

void tst_command_line::readingBeforeQt_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode"); // -1: the window opens
    QTest::addColumn<QString>("error");
    QTest::addColumn<QStringList>("files");

    // Expected error for one unknown option; the name appears with the dashes and any value as it
    // was typed.
    auto unknown = [](const char *option) {
        return QStringLiteral("tallix: unknown option '%1' (try 'tallix --help')\n").arg(QLatin1String(option));
    };
    // Qt's options and their values are not the program's, however written.
    QTest::newRow("Qt's options") << QStringList({"-platform", "offscreen", "a.cdr", "-style", "fusion", "-reverse"})
                                  << -1 << "" << QStringList({"a.cdr"});
    // Qt's options are recognised with one dash or two, and some with their value after an equals
    // sign. Only b.csv is left for the program.
    QTest::newRow("two dashes and =") << QStringList({"--platform", "xcb", "--style=fusion", "-stylesheet=x.qss",
                                                      "--stylesheet", "y.qss", "-qmljsdebugger=port:1", "b.csv"})
                                      << -1 << "" << QStringList({"b.csv"});
    // --frob is the window title and -x the session, so neither is an unknown option. What remains
    // is a.cdr and --version, which ends the program with 0.
    QTest::newRow("a value that looks like an option")
        << QStringList({"-qwindowtitle", "--frob", "-session", "-x", "a.cdr", "--version"}) << 0 << ""
        << QStringList();
    QTest::newRow("X11's options") << QStringList({"-display", ":1", "-name", "v", "-nograb", "-geometry", "9x9",
                                                   "a.cdr"})
                                   << -1 << "" << QStringList({"a.cdr"});
    // As Qt does: the first kind is taken even at the end, the second
    // only with a value, neither with a value after '='.
    QTest::newRow("-platform at the end") << QStringList({"a.cdr", "-platform"}) << -1 << ""
                                          << QStringList({"a.cdr"});
    QTest::newRow("-style at the end") << QStringList({"a.cdr", "-style"}) << 2 << unknown("-style")
                                       << QStringList();
    QTest::newRow("-platform=") << QStringList({"-platform=offscreen"}) << 2 << unknown("-platform=offscreen")
                                << QStringList();
    // Names are compared whole: -reverse2 and -platformx are not Qt's, and the first of them is
    // reported.
    QTest::newRow("a name that only begins like one") << QStringList({"-reverse2", "-platformx", "y"}) << 2
                                                      << unknown("-reverse2") << QStringList();
    QTest::newRow("unknown beside Qt's") << QStringList({"-reverse", "--frob", "-style", "fusion"}) << 2
                                         << unknown("--frob") << QStringList();
    QTest::newRow("help beside Qt's") << QStringList({"-style", "fusion", "-h"}) << 0 << "" << QStringList();
    // Qt drops -reverse even behind the --, so it must not become a file name. -x.cdr is no option
    // of Qt's and stays a name.
    QTest::newRow("-- protects nothing from Qt") << QStringList({"--", "-reverse", "-x.cdr"}) << -1 << ""
                                                 << QStringList({"-x.cdr"});
}

void tst_command_line::readingBeforeQt()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, error);
    QFETCH(QStringList, files);

    // Owns the characters argv points to, so it has to be filled before the pointers are taken and
    // must live as long as argv is used.
    std::vector<QByteArray> bytes{"/usr/bin/tallix"};
    for (const QString &a : arguments)
        bytes.push_back(a.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &b : bytes)
        argv.push_back(b.data());
    // argv ends in a null pointer, as main receives it; the count passed below leaves it out.
    argv.push_back(nullptr);

    // This constructor sees the arguments before Qt has removed its own, which is why it has to
    // recognise them itself.
    const Ccommand_line line(static_cast<int>(bytes.size()), argv.data());
    QCOMPARE(line.exits(), exitCode >= 0);
    QCOMPARE(line.exitCode(), exitCode >= 0 ? exitCode : 0);
    QCOMPARE(line.error(), error);
    QCOMPARE(line.files(), files);
}

void tst_command_line::program_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("display");
    // Empty means that the output is captured and compared.
    QTest::addColumn<QString>("stdoutFile");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("outputStart");
    QTest::addColumn<QString>("error");

    const QString usage = "Usage: tallix [OPTION]... [FILE]...\n";
    const QString version = "tallix " TALLIX_VERSION "\n";
    QTest::newRow("--help") << QStringList({"--help"}) << true << "" << 0 << usage << "";
    QTest::newRow("--version") << QStringList({"--version"}) << true << "" << 0 << version << "";
    QTest::newRow("unknown option") << QStringList({"--frob", "a.cdr"}) << true << "" << 2 << ""
                                    << "tallix: unknown option '--frob' (try 'tallix --help')\n";
    // Qt takes its own options out before the viewer reads the rest.
    QTest::newRow("Qt's options") << QStringList({"-style", "fusion", "--version", "-reverse"}) << true << ""
                                  << 0 << version << "";
    // Qt takes the next argument as the title, whatever it looks like.
    QTest::newRow("a Qt option's value") << QStringList({"-qwindowtitle", "--frob", "--version"}) << true << ""
                                         << 0 << version << "";
    // Help and version must work where no window could be opened, for example in a plain terminal
    // session.
    QTest::newRow("--help without a display") << QStringList({"--help"}) << false << "" << 0 << usage << "";
    QTest::newRow("--version without a display") << QStringList({"--version"}) << false << "" << 0 << version
                                                 << "";
    // Every write to /dev/full fails for lack of space. The program has to notice this and end
    // with 1 instead of reporting success; standard error stays empty.
    QTest::newRow("help that cannot be written") << QStringList({"--help"}) << true << "/dev/full" << 1 << ""
                                                 << "";
}

void tst_command_line::program()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, display);
    QFETCH(QString, stdoutFile);
    QFETCH(int, exitCode);
    QFETCH(QString, outputStart);
    QFETCH(QString, error);

    // This test removes DISPLAY altogether; withoutDisplay covers the case where it is set but
    // empty.
    expectRun(runTallix(arguments, display ? OFFSCREEN : NO_DISPLAY_VARIABLES, stdoutFile), exitCode, outputStart,
              error);
}

void tst_command_line::withoutDisplay_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("outputStart");
    QTest::addColumn<QString>("error");

    const QString usage = "Usage: tallix [OPTION]... [FILE]...\n";
    const QString version = "tallix " TALLIX_VERSION "\n";
    const QString bogus = "tallix: unknown option '--bogus' (try 'tallix --help')\n";
    // Each row here ends with an answer or an error. One that went on to the window would fail for
    // want of a display, whatever its arguments.
    QTest::newRow("--help") << QStringList({"--help"}) << 0 << usage << "";
    QTest::newRow("-h with a file") << QStringList({"a.cdr", "-h"}) << 0 << usage << "";
    QTest::newRow("--version") << QStringList({"--version"}) << 0 << version << "";
    QTest::newRow("--bogus") << QStringList({"--bogus"}) << 2 << "" << bogus;
    QTest::newRow("--bogus with a file") << QStringList({"a.cdr", "--bogus"}) << 2 << "" << bogus;
    // The same precedence as when the line is read in-process: the unknown option wins and the
    // help is not printed.
    QTest::newRow("--bogus beside --help") << QStringList({"--help", "--bogus"}) << 2 << "" << bogus;
    QTest::newRow("--bogus beside Qt's options")
        << QStringList({"-style", "fusion", "-reverse", "--bogus"}) << 2 << "" << bogus;
    // Here --bogus is the window title that -qwindowtitle takes, so unlike in the rows above it is
    // no mistake and the version is printed.
    QTest::newRow("Qt's options with --version")
        << QStringList({"--style=fusion", "-qwindowtitle", "--bogus", "--version"}) << 0 << version << "";
    // At the end of the line -style has no value to take, so it is left over as an unknown option,
    // and that outweighs --version.
    QTest::newRow("-style without its value") << QStringList({"--version", "-style"}) << 2 << ""
                                              << "tallix: unknown option '-style' (try 'tallix --help')\n";
}

void tst_command_line::withoutDisplay()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, outputStart);
    QFETCH(QString, error);

    // DISPLAY set but empty, no platform chosen: Qt could not open a window.
    expectRun(runTallix(arguments, EMPTY_DISPLAY), exitCode, outputStart, error);
}

QTEST_MAIN(tst_command_line)
#include "tst_command_line.moc"

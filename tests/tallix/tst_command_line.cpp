#include <QProcess>
#include <QProcessEnvironment>
#include <QtTest>

#include "tallix/gui/command_line.h"

// What the viewer's command line asks for, read in-process, and what the
// program does with it when started for real.
class tst_command_line : public QObject {
    Q_OBJECT

private slots:
    void reading_data();
    void reading();
    void program_data();
    void program();
};

void tst_command_line::reading_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("exits");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("outputStart");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QStringList>("files");

    const QString usage = "Usage: tallix [OPTION]... [FILE]...\n";
    const QString version = "tallix " TALLIX_VERSION "\n";
    QTest::newRow("nothing") << QStringList() << false << 0 << "" << "" << QStringList();
    QTest::newRow("files in order") << QStringList({"b.csv", "/tmp/a.cdr", "notes.txt"}) << false << 0 << ""
                                    << "" << QStringList({"b.csv", "/tmp/a.cdr", "notes.txt"});
    QTest::newRow("--help") << QStringList({"a.cdr", "--help"}) << true << 0 << usage << "" << QStringList();
    QTest::newRow("-h") << QStringList({"-h"}) << true << 0 << usage << "" << QStringList();
    QTest::newRow("--version") << QStringList({"--version", "a.cdr"}) << true << 0 << version << ""
                               << QStringList();
    QTest::newRow("the first request wins") << QStringList({"--version", "--help"}) << true << 0 << version << ""
                                            << QStringList();
    QTest::newRow("unknown option") << QStringList({"a.cdr", "--frob"}) << true << 2 << ""
                                    << "tallix: unknown option '--frob' (try 'tallix --help')\n" << QStringList();
    QTest::newRow("unknown beats --help") << QStringList({"--help", "-x", "--y"}) << true << 2 << ""
                                          << "tallix: unknown option '-x' (try 'tallix --help')\n"
                                          << QStringList();
    QTest::newRow("an option takes no value") << QStringList({"--help=all"}) << true << 2 << ""
                                              << "tallix: unknown option '--help=all' (try 'tallix --help')\n"
                                              << QStringList();
    QTest::newRow("after -- only names") << QStringList({"a.cdr", "--", "--help", "-x.cdr", "--"}) << false << 0
                                         << "" << "" << QStringList({"a.cdr", "--help", "-x.cdr", "--"});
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

    const Ccommand_line line(QStringList({"/usr/bin/tallix"}) + arguments);
    QCOMPARE(line.exits(), exits);
    QCOMPARE(line.exitCode(), exitCode);
    QVERIFY2(outputStart.isEmpty() ? line.output().isEmpty() : line.output().startsWith(outputStart),
             qPrintable(line.output()));
    QCOMPARE(line.error(), error);
    QCOMPARE(line.files(), files);
}

void tst_command_line::program_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("display");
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
    QTest::newRow("--help without a display") << QStringList({"--help"}) << false << "" << 0 << usage << "";
    QTest::newRow("--version without a display") << QStringList({"--version"}) << false << "" << 0 << version
                                                 << "";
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

    // Qt warns when a session has no runtime directory; give it one, so that
    // standard error holds the program's own words only.
    QTemporaryDir runtime;
    QVERIFY(runtime.isValid());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_RUNTIME_DIR", runtime.path());
    // Nor the sanitizer build's leak checker, which lists the suppressions it used.
    QStringList leakOptions = environment.value("LSAN_OPTIONS").split(':', Qt::SkipEmptyParts);
    environment.insert("LSAN_OPTIONS", (leakOptions << "print_suppressions=0").join(':'));
    if (display) {
        environment.insert("QT_QPA_PLATFORM", "offscreen");
    } else {
        for (const char *name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
            environment.remove(name);
    }
    QProcess tallix;
    tallix.setProcessEnvironment(environment);
    if (!stdoutFile.isEmpty())
        tallix.setStandardOutputFile(stdoutFile);
    tallix.start(QStringLiteral(TALLIX_EXE), arguments);
    QVERIFY(tallix.waitForFinished(60000));
    const QString output = QString::fromUtf8(tallix.readAllStandardOutput());
    const QString errorText = QString::fromUtf8(tallix.readAllStandardError());
    QCOMPARE(tallix.exitStatus(), QProcess::NormalExit);
    QVERIFY2(tallix.exitCode() == exitCode, qPrintable(QString::number(tallix.exitCode()) + ": " + errorText));
    QVERIFY2(outputStart.isEmpty() ? output.isEmpty() : output.startsWith(outputStart), qPrintable(output));
    QCOMPARE(errorText, error);
}

QTEST_MAIN(tst_command_line)
#include "tst_command_line.moc"

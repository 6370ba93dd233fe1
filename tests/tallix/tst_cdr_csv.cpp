/*
 * Checks the CSV form of call records in both directions and the loading of whole files. The line
 * tests go through the helpers parse and format, which wrap CdrParseCsvLine and CdrFormatCsvLine,
 * and lineRoundTrip feeds the output of one to the other. The file tests write a file, load it
 * through the main window and compare the table and the stored row count. Those counts are exact,
 * so init resets the shared fixture before each test and data row.
 */
#include <QTemporaryDir>
#include <QTextCodec>
#include <QTableView>
#include <QtTest>

#include <cstdio>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "cdr_csv_text.h"
#include "cdr_test_util.h"
#include "tallix/core/cdr_csv.h"
#include "tallix/gui/frm_main.h"
#include "zub3/zub_time.h"

namespace {

// Gives back the record even when the line is not usable, so that tests can also check what was
// filled in from a rejected line.
Ccdr_record parse(const QByteArray &line, bool *usable = nullptr)
{
    Ccdr_record r;
    const bool ok = CdrParseCsvLine(Czub_buf_str(line.constData(), static_cast<size_t>(line.size())), &r);
    if (usable)
        *usable = ok;
    return r;
}

// Copies by length and not up to the first zero, so a stray zero byte in the output would make a
// comparison fail. An empty result means that the record was not written.
QByteArray format(const Ccdr_record *r)
{
    Czub_tmp_str out;
    CdrFormatCsvLine(r, out);
    return QByteArray(out.c_str(), out.getStrLen());
}

// Expected time texts are made with the same library call instead of being spelled out, so the
// tests depend on the moment and not on its notation.
QByteArray timeText(int64_t t)
{
    Czub_tmp_str text;
    ZubGetDateTimeStr(t, text);
    return QByteArray(text.c_str());
}

} // namespace

class tst_cdr_csv : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void parseLine_data();
    void parseLine();
    void commaInQuotesStaysInItsField();
    void textsAreCut_data();
    void textsAreCut();
    void formatLine();
    void formatSkipsUnusableRecords();
    void formatNumbers_data();
    void formatNumbers();
    void lineRoundTrip();
    void loadFile_data();
    void loadFile();
    void unusableFiles();

private:
    QString write(const QString &name, const QByteArray &bytes) { return fixture.write(name, bytes); }

    Cwindow_fixture fixture;
};

void tst_cdr_csv::initTestCase()
{
    QVERIFY(fixture.setUp());
}

void tst_cdr_csv::init()
{
    fixture.reset();
}

void tst_cdr_csv::parseLine_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("usable");
    QTest::addColumn<Ccdr_record>("expected");

    const int64_t t = 1774650000;
    {
        // Direction 0 puts the address into slot A, and a flag is set for each text or time that
        // is present. The empty alert and connect times therefore leave their flags clear.
        Ccdr_record r = makeRecord("100", "300");
        r.flags = CDRF_DIRECTION | CDRF_CALLER_NUMBER | CDRF_DIALED_NUMBER | CDRF_CALLED_NUMBER | CDRF_SETUP_TIME |
                  CDRF_RELEASE_TIME | CDRF_EXTERNAL_LINE | CDRF_SERVICE | CDRF_ADDRESS_A;
        setText(r.dialed_number, "200");
        r.duration = 60;
        r.fee = -5;
        r.setup_time = t;
        r.release_time = t + 60;
        setText(r.external_line, "ext");
        // The largest 32-bit unsigned value, which a signed conversion would lose.
        r.service = 4294967295u;
        setText(r.address_a, "10.0.0.1");
        // Quotes inside a text are not doubled in this format. The comma and the quote here both
        // belong to the FCI, which ends at the last quote of the line.
        setText(r.FCI, "f,c\"i");
        QTest::newRow("complete, direction 0")
            << "0,\"100\",\"200\",\"300\",60,-5,\"" + timeText(t) + "\",\"\",\"\",\"" + timeText(t + 60) +
                   "\",\"ext\",4294967295,\"10.0.0.1\",\"f,c\"i\""
            << true << r;
    }
    {
        // The address column is the same as before, but direction 3 sends its text to address_b
        // and sets that slot's flag instead.
        Ccdr_record r = makeRecord("1", "");
        r.direction = 3;
        r.flags = CDRF_DIRECTION | CDRF_CALLER_NUMBER | CDRF_SERVICE | CDRF_ADDRESS_B;
        setText(r.address_b, "addr");
        QTest::newRow("direction 3: address in slot B")
            << QByteArray("3,\"1\",\"\",\"\",0,0,\"\",\"\",\"\",\"\",\"\",0,\"addr\",\"\"") << true << r;
    }
    {
        // Direction and service are flagged even when their columns are missing and read as 0; the
        // other flags need a text.
        Ccdr_record r = makeRecord("", "");
        r.flags = CDRF_DIRECTION | CDRF_SERVICE;
        QTest::newRow("empty line") << QByteArray() << false << r;
    }
    {
        // Caller and called number decide whether a line is usable. Both are blank here, so the
        // dialed number 9 does not save it. The blanks are kept as text, but their flags stay
        // clear.
        Ccdr_record r = makeRecord(" ", "  ");
        r.flags = CDRF_DIRECTION | CDRF_SERVICE | CDRF_DIALED_NUMBER;
        setText(r.dialed_number, "9");
        r.duration = 1;
        r.fee = 2;
        QTest::newRow("numbers blank") << QByteArray("0,\" \",\"9\",\"  \",1,2") << false << r;
    }
    {
        // Direction 7 sets neither address flag, and the columns missing after the caller read as
        // empty or 0.
        Ccdr_record r = makeRecord("12", "");
        r.direction = 7;
        r.flags = CDRF_DIRECTION | CDRF_CALLER_NUMBER | CDRF_SERVICE;
        QTest::newRow("short line: missing fields empty") << QByteArray("7,\"12\"") << true << r;
    }
    {
        // Quoted as tools that quote every field write them.
        Ccdr_record r = makeRecord("1", "2");
        r.flags = CDRF_DIRECTION | CDRF_CALLER_NUMBER | CDRF_CALLED_NUMBER | CDRF_SERVICE;
        r.direction = 5;
        r.duration = 6;
        r.fee = 7;
        r.service = 8;
        QTest::newRow("quoted numbers read as numbers")
            << QByteArray("\"5\",\"1\",\"\",\"2\",\"6\",\"7\",\"\",\"\",\"\",\"\",\"\",\"8\",\"\",\"\"") << true << r;
    }
}

void tst_cdr_csv::parseLine()
{
    QFETCH(QByteArray, line);
    QFETCH(bool, usable);
    QFETCH(Ccdr_record, expected);

    bool ok = false;
    const Ccdr_record r = parse(line, &ok);
    QCOMPARE(ok, usable);
    QVERIFY(sameRecord(r, expected));
}

void tst_cdr_csv::commaInQuotesStaysInItsField()
{
    // Split at every comma, "a,b" would shift every later value one column
    // right (a text into the duration); the quotes keep it one value.
    bool ok = false;
    const Ccdr_record r = parse("0,\"1\",\"a,b\",\"3\",5,6,\"\",\"\",\"\",\"\",\"e\",7,\"ad\",\"fci\"", &ok);
    QVERIFY(ok);
    Ccdr_record expected = makeRecord("1", "3");
    expected.flags = CDRF_DIRECTION | CDRF_CALLER_NUMBER | CDRF_DIALED_NUMBER | CDRF_CALLED_NUMBER |
                     CDRF_EXTERNAL_LINE | CDRF_SERVICE | CDRF_ADDRESS_A;
    setText(expected.dialed_number, "a,b");
    expected.duration = 5;
    expected.fee = 6;
    setText(expected.external_line, "e");
    expected.service = 7;
    setText(expected.address_a, "ad");
    setText(expected.FCI, "fci");
    QVERIFY(sameRecord(r, expected));
}

void tst_cdr_csv::textsAreCut_data()
{
    // The column is the zero-based position in the line and the limit the number of characters
    // kept. The limits for numbers, address and FCI are the ones the binary reader keeps too.
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("limit");
    QTest::newRow("caller 32") << 1 << 32;
    QTest::newRow("dialed 32") << 2 << 32;
    QTest::newRow("called 32") << 3 << 32;
    QTest::newRow("setup time 24") << 6 << 24;
    QTest::newRow("external line 32") << 10 << 32;
    QTest::newRow("address 64") << 12 << 64;
    QTest::newRow("FCI 127") << 13 << 127;
}

void tst_cdr_csv::textsAreCut()
{
    QFETCH(int, column);
    QFETCH(int, limit);
    // A valid line of 14 columns in which one is replaced by 300 nines. Direction 0 makes the
    // address land in address_a, where case 12 looks for it.
    QList<QByteArray> fields = {"0", "\"c\"", "\"\"", "\"\"", "0", "0", "\"\"", "\"\"", "\"\"", "\"\"", "\"\"", "0",
                                "\"\"", "\"\""};
    const QByteArray longText(300, '9');
    fields[column] = "\"" + longText + "\"";
    const Ccdr_record r = parse(fields.join(','));
    QByteArray got;
    switch (column) {
    case 1: got = r.caller_number; break;
    case 2: got = r.dialed_number; break;
    case 3: got = r.called_number; break;
    case 10: got = r.external_line; break;
    case 12: got = r.address_a; break;
    case 13: got = r.FCI; break;
    // The time has no text to compare, so this case checks flag and value itself and returns
    // before the comparison below.
    case 6:
        // 24 nines are no date-time: flagged present, value left alone.
        QVERIFY(r.flags & CDRF_SETUP_TIME);
        QCOMPARE(r.setup_time, int64_t(0));
        return;
    }
    QCOMPARE(got, longText.left(limit));
}

void tst_cdr_csv::formatLine()
{
    Ccdr_record r = makeRecord("100", "300");
    r.direction = 4294967295u;
    // Only times and addresses depend on their flags. Direction, numbers, duration, fee, service,
    // line and FCI are written although no flag of theirs is set.
    r.flags = CDRF_CONNECT_TIME | CDRF_ADDRESS_B;
    r.connect_time = 1774650000;
    r.setup_time = 5; // its flag is clear
    r.duration = 4294967295u;
    r.fee = -7;
    r.service = 12;
    setText(r.dialed_number, "200");
    setText(r.external_line, "e\"x");
    setText(r.address_a, "not this");
    setText(r.address_b, "this");
    setText(r.FCI, "a,b");
    QCOMPARE(format(&r), "4294967295,\"100\",\"200\",\"300\",4294967295,-7,\"\",\"\",\"" + timeText(1774650000) +
                             "\",\"\",\"e\"x\",12,\"this\",\"a,b\"\r\n");
    // With both address flags set, slot A is the one written.
    r.flags = CDRF_ADDRESS_A | CDRF_ADDRESS_B;
    QVERIFY(format(&r).contains(",\"not this\","));
    // Without an address flag the column is empty although both slots hold text.
    r.flags = 0;
    QVERIFY(format(&r).endsWith(",12,\"\",\"a,b\"\r\n"));
}

void tst_cdr_csv::formatSkipsUnusableRecords()
{
    // The same rule as in parsing: without a caller or called number there is no line at all, not
    // even a line end. A null record is accepted and also gives nothing.
    Ccdr_record blank = makeRecord(" ", "");
    QCOMPARE(format(&blank), QByteArray());
    QCOMPARE(format(nullptr), QByteArray());
}

void tst_cdr_csv::formatNumbers_data()
{
    QTest::addColumn<uint32_t>("unsignedValue"); // direction, duration, service
    QTest::addColumn<int32_t>("fee");
    QTest::newRow("zeros") << 0u << 0;
    QTest::newRow("one digit") << 7u << -7;
    QTest::newRow("carry into a new digit") << 10u << -10;
    QTest::newRow("nines") << 999999999u << 999999999;
    QTest::newRow("largest") << 4294967295u << 2147483647;
    // Written as a subtraction because 2147483648 does not fit an int, so the minus sign would be
    // applied to a value of a wider type.
    QTest::newRow("fee: most negative") << 4294967294u << int32_t(-2147483647 - 1);
    QTest::newRow("fee: -1") << 2147483648u << -1;
}

void tst_cdr_csv::formatNumbers()
{
    // The numbers as printf writes them ("%u", "%d"), whatever writes them.
    QFETCH(uint32_t, unsignedValue);
    QFETCH(int32_t, fee);
    Ccdr_record r = makeRecord("1", "2");
    r.direction = unsignedValue;
    r.duration = unsignedValue;
    r.fee = fee;
    r.service = unsignedValue;
    char expected[256];
    std::snprintf(expected, sizeof expected, "%u,\"1\",\"\",\"2\",%u,%d,\"\",\"\",\"\",\"\",\"\",%u,\"\",\"\"\r\n",
                  unsignedValue, unsignedValue, fee, unsignedValue);
    // With no flags the four times and the address come out as empty quotes, as in the expected
    // text.
    r.flags = 0;
    QCOMPARE(format(&r), QByteArray(expected));
}

void tst_cdr_csv::lineRoundTrip()
{
    Ccdr_record r = makeRecord("100", "300");
    // These must be exactly the flags the parser sets for such a line: direction and service in
    // any case, the others for the columns that hold text.
    r.flags = CDRF_DIRECTION | CDRF_CALLER_NUMBER | CDRF_CALLED_NUMBER | CDRF_SETUP_TIME | CDRF_ALERT_TIME |
              CDRF_SERVICE | CDRF_ADDRESS_A;
    // One second before the epoch: whether a time is present is told by its flag, so -1 is an
    // ordinary value.
    r.setup_time = -1;
    // Beyond 2147483647, so it survives only if the time is never squeezed into a signed 32-bit
    // number.
    r.alert_time = 4102444800; // 2100-01-01
    r.fee = -2147483647 - 1;
    setText(r.address_a, "addr");
    setText(r.FCI, "with \"quote\", and comma");
    QByteArray line = format(&r);
    QVERIFY(line.endsWith("\r\n"));
    // The parser takes a line without its CR LF, so both bytes are removed first.
    line.chop(2);
    QVERIFY(sameRecord(parse(line), r));
}

void tst_cdr_csv::loadFile_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("callers"); // top row first

    const QByteArray line1 = "0,\"1\",\"\",\"\",0,0,\"\",\"\",\"\",\"\",\"\",0,\"\",\"\"";
    const QByteArray line2 = "0,\"2\",\"\",\"\",0,0,\"\",\"\",\"\",\"\",\"\",0,\"\",\"\"";
    // The first line is skipped whatever it holds, so a file with only a header is a success with
    // no rows, even if its line end is missing.
    QTest::newRow("header only") << kHeader << QStringList();
    QTest::newRow("header without line end") << kHeader.left(kHeader.size() - 2) << QStringList();
    QTest::newRow("two lines, last on top") << kHeader + line1 + "\r\n" + line2 + "\r\n" << QStringList({"2", "1"});
    QTest::newRow("last line without CR LF is not read") << kHeader + line1 + "\r\n" + line2 << QStringList({"1"});
    QTest::newRow("first line is never a record") << line1 + "\r\n" + line2 + "\r\n" << QStringList({"2"});
    // The LF and all of line2 become part of line1's last field, so one record comes out, with
    // caller 1.
    QTest::newRow("LF alone does not end a line") << kHeader + line1 + "\n" + line2 + "\r\n" << QStringList({"1"});
    // The empty line is parsed, found unusable and dropped; it does not end the loading.
    QTest::newRow("empty line between") << kHeader + line1 + "\r\n\r\n" + line2 + "\r\n" << QStringList({"2", "1"});
    // Bytes that are no valid UTF-8 are shown as replacement characters, and a zero byte inside a
    // text costs neither this record nor the one after it.
    QTest::newRow("NUL bytes and invalid UTF-8")
        << kHeader + QByteArray("0,\"\xff\xfe\",\"\",\"x") + QByteArray(1, '\0') + "y\",0,0\r\n" + line2 + "\r\n"
        << QStringList({"2", QString::fromUtf8("\xff\xfe")});
}

void tst_cdr_csv::loadFile()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, callers);
    // The row's name is also the file name, so it must not contain a slash.
    const QString path = write(QString("%1.csv").arg(QTest::currentDataTag()), bytes);
    QVERIFY(!path.isEmpty());
    QCOMPARE(fixture.window->loadCsvCdrFile(path.toLocal8Bit().constData()), 1);
    QCOMPARE(tableColumn(fixture.window, 1), callers);
    QCOMPARE(storedRowCount(), callers.size());
}

void tst_cdr_csv::unusableFiles()
{
    // An empty file has not even a first line to skip and gives -1, like a missing file or a
    // directory. A file that exists but cannot be opened gives -2.
    QCOMPARE(fixture.window->loadCsvCdrFile(write("empty.csv", QByteArray()).toLocal8Bit().constData()), -1);
    QCOMPARE(fixture.window->loadCsvCdrFile(fixture.dir.filePath("missing.csv").toLocal8Bit().constData()), -1);
    QCOMPARE(fixture.window->loadCsvCdrFile(fixture.dir.path().toLocal8Bit().constData()), -1);

    // A file that is there but cannot be opened: only a user without the
    // right sees that, so the check runs as one.
    const QString locked = write("locked.csv", kHeader + "0,\"1\",\"\",\"\",0,0\r\n");
    QCOMPARE(chmod(locked.toLocal8Bit().constData(), 0600), 0);
    // QTemporaryDir creates its directory for the owner alone. Another user must be able to enter
    // it, or the child could not reach the file itself.
    QCOMPARE(chmod(fixture.dir.path().toLocal8Bit().constData(), 0755), 0);
    const pid_t child = fork();
    if (child == 0) {
        // The group is changed first, because after setuid the process no longer has the right to
        // do it. Exit code 100 tells a failed switch from any result of the loader.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(100);
        const int result = fixture.window->loadCsvCdrFile(locked.toLocal8Bit().constData());
        // An exit status holds only 0 to 255, so the result is shifted by 10: -2 becomes 8, -1
        // becomes 9 and 1 becomes 11. _exit leaves out the exit handlers and destructors of the
        // copied test process, which are the parent's to run.
        _exit(result + 10);
    }
    int status = 0;
    QCOMPARE(waitpid(child, &status, 0), child);
    QVERIFY(WIFEXITED(status));
    // Without root the child keeps the user who owns the file and may read it, so the load
    // succeeds with 1 + 10 and there is nothing to test.
    if (geteuid() != 0 && WEXITSTATUS(status) == 11)
        QSKIP("this user may read the locked file");
    QCOMPARE(WEXITSTATUS(status), -2 + 10);
    QCOMPARE(storedRowCount(), 0);
}

QTEST_MAIN(tst_cdr_csv)
#include "tst_cdr_csv.moc"

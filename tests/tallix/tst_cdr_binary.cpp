/*
 * Builds binary call records byte by byte and checks how they are read, at two levels. The first
 * tests hand the bytes straight to CdrReadBinaryRecord through readAll and compare the fields of
 * each Ccdr_record. The last two load files through the main window and check its return value and
 * the number of stored rows, and loadFile also the caller column of the table. Stored rows are
 * counted exactly, so init must reset the shared fixture before each test and each data row.
 */
#include <QTemporaryDir>
#include <QTextCodec>
#include <QTableView>
#include <QtTest>

#include <climits>

#include <sys/stat.h>

#include "cdr_bytes.h"
#include "cdr_test_util.h"
#include "tallix/core/cdr_binary.h"
#include "tallix/gui/frm_main.h"

namespace {

// Every record the reader gives for these bytes, cut or whole.
QList<Ccdr_record> readAll(const QByteArray &bytes)
{
    QList<Ccdr_record> records;
    // The stream reads the array's own memory, so bytes has to live until fclose. Mode rb only
    // reads, so the const_cast never leads to a write into the caller's array. Some C libraries
    // refuse a size of 0; the list is then empty, just as for a file without records.
    FILE *file = fmemopen(const_cast<char *>(bytes.constData()), static_cast<size_t>(bytes.size()), "rb");
    if (!file)
        return records;
    // One record is reused for all reads, so a value the reader did not reset would turn up in the
    // next record of the list.
    Ccdr_record r;
    // A record cut short by the end of the data also comes back as CDR_BIN_RECORD, so a file of
    // one whole and one cut record gives two entries.
    while (CdrReadBinaryRecord(file, &r) == CDR_BIN_RECORD)
        records << r;
    fclose(file);
    return records;
}

} // namespace

class tst_cdr_binary : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void lengthsByVersion_data();
    void lengthsByVersion();
    void fieldsOfEachVersion_data();
    void fieldsOfEachVersion();
    void valuesTakenAsStored();
    void textWithoutZeroIsEndedInItsField();
    void cutLastRecordKeepsWhatWasRead();
    void loadFile_data();
    void loadFile();
    void unusableFiles();

private:
    QString write(const QString &name, const QByteArray &bytes) { return fixture.write(name, bytes); }

    Cwindow_fixture fixture;
};

void tst_cdr_binary::initTestCase()
{
    QVERIFY(fixture.setUp());
}

void tst_cdr_binary::init()
{
    fixture.reset();
}

void tst_cdr_binary::lengthsByVersion_data()
{
    QTest::addColumn<uint>("version");
    QTest::addColumn<int>("length");
    // Each version appends one field to the one before: 237 + 4 for the fee, + 33 for the external
    // line, + 4 for the service, + 33 for the dialed number, + 128 for the FCI, which makes 439.
    QTest::newRow("0") << 0u << 237;
    QTest::newRow("1") << 1u << 241;
    QTest::newRow("2") << 2u << 274;
    QTest::newRow("3") << 3u << 278;
    QTest::newRow("4") << 4u << 311;
    QTest::newRow("5") << 5u << 439;
    // Versions above 5 are read with the layout of version 5, up to the largest value the version
    // word can hold.
    QTest::newRow("9") << 9u << 439;
    QTest::newRow("max") << 0xFFFFFFFFu << 439;
}

void tst_cdr_binary::lengthsByVersion()
{
    QFETCH(uint, version);
    QFETCH(int, length);
    QCOMPARE(int(CdrBinaryRecordLength(version)), length);

    // Two records of the version back to back: the second starts right
    // after the first's own length.
    const QByteArray file = binRecord(version, 0, "first", "") + binRecord(version, 0, "second", "");
    const QList<Ccdr_record> records = readAll(file);
    QCOMPARE(records.size(), 2);
    QCOMPARE(QByteArray(records[1].caller_number), QByteArray("second"));
    QCOMPARE(records[1].version, uint32_t(version));
}

void tst_cdr_binary::fieldsOfEachVersion_data()
{
    QTest::addColumn<uint>("version");
    for (uint v : {0u, 1u, 2u, 3u, 4u, 5u, 9u})
        QTest::newRow(qPrintable(QString("version %1").arg(v))) << v;
}

void tst_cdr_binary::fieldsOfEachVersion()
{
    QFETCH(uint, version);
    // Version and both flags go in here; the fields below are then written over the record at
    // their fixed offsets, which are the same in every version that has the field.
    QByteArray b = binRecord(version, CDRF_SETUP_TIME | CDRF_ADDRESS_B, "111", "222");
    putText(b, BinField::AddressA, 65, "addr-a");
    putText(b, BinField::AddressB, 65, "addr-b");
    // 200 does not fit a signed char; it must come back as 200 and not as -56.
    b[BinField::Direction] = char(200);
    putU32(b, BinField::Setup, 1774650000);
    putU32(b, BinField::Duration, 61);
    b[BinField::Reserved1] = 'r';
    b[BinField::Reserved2 + 3] = 's';
    // A field is written only from the version that has it. For a shorter version its offset lies
    // past the record's end, where the next record begins.
    if (version >= 1)
        putU32(b, BinField::Fee, uint32_t(-25));
    if (version >= 2)
        putText(b, BinField::ExternalLine, 33, "ext");
    if (version >= 3)
        putU32(b, BinField::Service, 7);
    if (version >= 4)
        putText(b, BinField::Dialed, 33, "0222");
    if (version >= 5)
        putText(b, BinField::Fci, 128, "fci");
    // Bytes after the record that a shorter version must not take.
    b += binRecord(5, 0, "next", "");

    const QList<Ccdr_record> records = readAll(b);
    QCOMPARE(records.size(), 2);
    const Ccdr_record &r = records[0];
    QCOMPARE(r.version, uint32_t(version));
    QCOMPARE(r.flags, uint32_t(CDRF_SETUP_TIME | CDRF_ADDRESS_B));
    QCOMPARE(r.direction, 200u);
    QCOMPARE(r.setup_time, int64_t(1774650000));
    QCOMPARE(r.duration, 61u);
    QCOMPARE(QByteArray(r.caller_number), QByteArray("111"));
    QCOMPARE(QByteArray(r.called_number), QByteArray("222"));
    QCOMPARE(QByteArray(r.address_a), QByteArray("addr-a"));
    QCOMPARE(QByteArray(r.address_b), QByteArray("addr-b"));
    QCOMPARE(r.reserved1[0], (unsigned char)'r');
    QCOMPARE(r.reserved2[3], (unsigned char)'s');
    // A field the version lacks must read as zero or empty, not as bytes of the record that
    // follows.
    QCOMPARE(r.fee, version >= 1 ? -25 : 0);
    QCOMPARE(QByteArray(r.external_line), QByteArray(version >= 2 ? "ext" : ""));
    QCOMPARE(r.service, version >= 3 ? 7u : 0u);
    QCOMPARE(QByteArray(r.dialed_number), QByteArray(version >= 4 ? "0222" : ""));
    QCOMPARE(QByteArray(r.FCI), QByteArray(version >= 5 ? "fci" : ""));
    QCOMPARE(QByteArray(records[1].caller_number), QByteArray("next"));
}

void tst_cdr_binary::valuesTakenAsStored()
{
    // The flag word is kept bit for bit, including its top bit and bits that no field of this
    // record goes with.
    QByteArray b = binRecord(5, 0x0400 | 0x0001 | 0x80000000u | CDRF_ALERT_TIME, "1", "2");
    putU32(b, BinField::Alert, 0xFFFFFFFFu);
    putU32(b, BinField::Duration, 0xFFFFFFFFu);
    const QList<Ccdr_record> records = readAll(b);
    QCOMPARE(records.size(), 1);
    QCOMPARE(records[0].flags, 0x0400u | 0x0001u | 0x80000000u | CDRF_ALERT_TIME);
    QCOMPARE(records[0].alert_time, int64_t(4294967295LL)); // widened without sign
    QCOMPARE(records[0].duration, 0xFFFFFFFFu);
}

void tst_cdr_binary::textWithoutZeroIsEndedInItsField()
{
    // Every text fills its whole field, so there is no zero to stop at. The reader gives up the
    // last byte for the terminator: 33 bytes become 32 characters, 65 become 64 and 128 become
    // 127.
    QByteArray b = binRecord(5, CDRF_ADDRESS_A, QByteArray(33, '1'), QByteArray(33, '2'));
    putText(b, BinField::AddressA, 65, QByteArray(65, 'a'));
    putText(b, BinField::Fci, 128, QByteArray(128, 'f'));
    const QList<Ccdr_record> records = readAll(b);
    QCOMPARE(records.size(), 1);
    QCOMPARE(QByteArray(records[0].caller_number), QByteArray(32, '1'));
    QCOMPARE(QByteArray(records[0].called_number), QByteArray(32, '2'));
    QCOMPARE(QByteArray(records[0].address_a), QByteArray(64, 'a'));
    QCOMPARE(QByteArray(records[0].FCI), QByteArray(127, 'f'));
}

void tst_cdr_binary::cutLastRecordKeepsWhatWasRead()
{
    QByteArray second = binRecord(0, CDRF_SETUP_TIME, "cut", "0123456789012345678901234567890123");
    putU32(second, BinField::Setup, 99);
    // The cut at 100 bytes falls inside the called number, which starts at byte 70: 30 of its
    // digits are left. The setup time and caller number lie before the cut and are kept; the
    // address behind it stays empty.
    const QByteArray file = binRecord(0, 0, "whole", "") + second.left(100);
    const QList<Ccdr_record> records = readAll(file);
    QCOMPARE(records.size(), 2);
    const Ccdr_record &r = records[1];
    QCOMPARE(QByteArray(r.caller_number), QByteArray("cut"));
    QCOMPARE(QByteArray(r.called_number), QByteArray("012345678901234567890123456789")); // 30 bytes read
    QCOMPARE(r.setup_time, int64_t(99));
    QCOMPARE(QByteArray(r.address_a), QByteArray());
    QCOMPARE(r.fee, 0);
    QCOMPARE(r.version, 0u);

    // Cut inside the version word itself.
    QCOMPARE(readAll(QByteArray(1, '\x05')).size(), 1);
    // No bytes at all are the end of the file, whereas a single byte already counts as a cut
    // record.
    QCOMPARE(readAll(QByteArray()).size(), 0);
}

void tst_cdr_binary::loadFile_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("shown"); // caller column, top row first
    QTest::addColumn<int>("stored");

    // An empty file loads successfully with no rows; the CSV loader, in contrast, refuses one.
    QTest::newRow("empty file") << QByteArray() << QStringList() << 0;
    QTest::newRow("one version 0 record") << binRecord(0, 0, "100", "") << QStringList({"100"}) << 1;
    QTest::newRow("version 3 then 5")
        << binRecord(3, 0, "v3", "x") + binRecord(5, 0, "v5", "y") << QStringList({"v5", "v3"}) << 2;
    // A record whose caller and called number are both empty or blank is dropped, and loading goes
    // on with the next one.
    QTest::newRow("blank record between two")
        << binRecord(5, 0, "a", "") + binRecord(5, 0, "", " ") + binRecord(2, 0, "c", "")
        << QStringList({"c", "a"}) << 2;
    // One of the two numbers is enough to keep a record, so this row shows an empty caller.
    QTest::newRow("only the called number") << binRecord(1, 0, "", "200") << QStringList({""}) << 1;
    QTest::newRow("whole then cut") << binRecord(0, 0, "whole", "") + binRecord(0, 0, "cut", "x").left(100)
                                    << QStringList({"cut", "whole"}) << 2;
    // These bytes are read as a cut record, but its numbers are empty, so it is dropped like any
    // blank one. 236 is one byte short of a whole version 0 record.
    QTest::newRow("1 byte") << QByteArray(1, '\0') << QStringList() << 0;
    QTest::newRow("236 zero bytes") << QByteArray(236, '\0') << QStringList() << 0;
}

void tst_cdr_binary::loadFile()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, shown);
    QFETCH(int, stored);
    // The row's name becomes the file name, so names of data rows must not contain a slash.
    const QString path = write(QTest::currentDataTag() + QString(".cdr"), bytes);
    QVERIFY(!path.isEmpty());
    QCOMPARE(fixture.window->loadBinaryCdrFile(path.toLocal8Bit().constData()), 1);
    QCOMPARE(tableColumn(fixture.window, 1), shown);
    QCOMPARE(storedRowCount(), stored);
}

void tst_cdr_binary::unusableFiles()
{
    QCOMPARE(fixture.window->loadBinaryCdrFile(fixture.dir.filePath("missing.cdr").toLocal8Bit().constData()), -1);
    QCOMPARE(fixture.window->loadBinaryCdrFile(fixture.dir.path().toLocal8Bit().constData()), -1);
    // Opening a FIFO for reading normally blocks until somebody opens it for writing. Nobody does
    // here, so a plain open would hang the test.
    const QByteArray fifo = fixture.dir.filePath("pipe.cdr").toLocal8Bit();
    QCOMPARE(mkfifo(fifo.constData(), 0600), 0);
    QCOMPARE(fixture.window->loadBinaryCdrFile(fifo.constData()), -1); // must not wait for a writer
    QCOMPARE(storedRowCount(), 0);
}

// The class is declared in a .cpp file, so the moc output has to be included here, after the
// class, for Q_OBJECT to link.
QTEST_MAIN(tst_cdr_binary)
#include "tst_cdr_binary.moc"

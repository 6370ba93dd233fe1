/*
 * Writes call records to the table tbl_cdr and reads them back, checking which fields survive,
 * which flags are worked out anew and which records are refused. All tests share the one open
 * database cdr_db: it is opened once, and init() empties the table before every test and every
 * data row, so each starts from no rows. Most tests go through CdrDbInsert() and CdrDbReadRow();
 * two insert by SQL, to get rows into the table that do not come from a record. The expected
 * records spell out the difference between what goes in and what comes out.
 */
#include <QtTest>

#include <climits>

#include "cdr_test_util.h"
#include "stowix2/db_query.h"
#include "tallix/core/cdr_store.h"

// Only the private slots are run by Qt Test; readOnlyRow() is a plain helper and therefore stands
// outside them.
class tst_cdr_store : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void roundTrip_data();
    void roundTrip();
    void invalidRecordIsNotStored_data();
    void invalidRecordIsNotStored();
    void longTextsAreCutOnReading();
    void rowWithoutTimesReadsAsAbsent();
    void readingTwiceGivesTheSameRecord();
    void schemaAsCreated();
    void deleteAllOnEmptyTable();

private:
    static Ccdr_record readOnlyRow();
};

void tst_cdr_store::initTestCase()
{
    CdrDbOpen();
    // A failure here makes Qt Test skip all the tests, which could do nothing without the
    // database.
    QVERIFY(cdr_db);
}

void tst_cdr_store::init()
{
    CdrDbDeleteAll();
    // If the table is not empty after the delete, the test about to start is not run, so leftover
    // rows cannot blur its result.
    QCOMPARE(storedRowCount(), 0);
}

// Returns the first row the query gives and does not check that it is the only one; the tests
// store a single row before calling it.
Ccdr_record tst_cdr_store::readOnlyRow()
{
    Ccdr_record out;
    out.reset();
    Cdb_query query(cdr_db);
    if (query.prepare("select * from tbl_cdr") != ERR_OK || query.step() != ERR_ROW) {
        // QFAIL would return without a value, which this function cannot do, so the failure is
        // recorded directly. The caller goes on with the reset record.
        QTest::qFail("no row stored", __FILE__, __LINE__);
        return out;
    }
    CdrDbReadRow(&query, &out);
    return out;
}

void tst_cdr_store::roundTrip_data()
{
    QTest::addColumn<Ccdr_record>("in");
    QTest::addColumn<Ccdr_record>("expected");

    {
        // Everything present, direction 0: the address comes back in slot A.
        Ccdr_record in = makeRecord("4930123456", "4940987654");
        in.flags = CDRF_DIRECTION | CDRF_SETUP_TIME | CDRF_ALERT_TIME | CDRF_CONNECT_TIME | CDRF_RELEASE_TIME |
                   CDRF_CALLER_NUMBER | CDRF_CALLED_NUMBER | CDRF_ADDRESS_A | CDRF_EXTERNAL_LINE | CDRF_SERVICE |
                   CDRF_DIALED_NUMBER;
        in.setup_time = 1774650000;
        in.alert_time = 1774650003;
        in.connect_time = 1774650010;
        in.release_time = 1774650070;
        // The value fits the times, 1774650070 - 1774650010 = 60, but is set on its own like the
        // other fields.
        in.duration = 60;
        setText(in.address_a, "10.0.0.1:5060");
        setText(in.external_line, "trunk-1");
        in.service = 3;
        setText(in.dialed_number, "0040987654");
        // Quotes and a comma must pass into the table and back as plain text.
        setText(in.FCI, "fci \"quoted\", with comma");
        QTest::newRow("complete, direction 0") << in << in;
    }
    {
        // Flags that nothing stores are gone after the store; fee and
        // version are not kept either.
        Ccdr_record in = makeRecord("100", "200");
        in.flags = 0x0001 | 0x0400 | CDRF_CALLER_NUMBER | CDRF_CALLED_NUMBER;
        in.fee = 250;
        in.version = 2;
        in.reserved1[0] = 7;
        in.reserved2[3] = 9;
        Ccdr_record out = makeRecord("100", "200");
        // CDRF_DIRECTION was not set on the way in, yet each expected record here has it: on
        // reading, the direction counts as present.
        out.flags = CDRF_DIRECTION | CDRF_CALLER_NUMBER | CDRF_CALLED_NUMBER;
        QTest::newRow("fee, version, unnamed bits dropped") << in << out;
    }
    {
        // A time whose flag is clear is not stored, whatever the field holds.
        Ccdr_record in = makeRecord("100", "200");
        in.flags = CDRF_SETUP_TIME;
        in.setup_time = 1000;
        in.connect_time = 5000;
        Ccdr_record out = makeRecord("100", "200");
        // The number flags come back although only the setup flag went in: they follow from the
        // stored texts not being blank. The connect time of 5000 leaves neither a flag nor a
        // value.
        out.flags = CDRF_DIRECTION | CDRF_SETUP_TIME | CDRF_CALLER_NUMBER | CDRF_CALLED_NUMBER;
        out.setup_time = 1000;
        QTest::newRow("connect time without flag") << in << out;
    }
    {
        // Both address flags: slot A is stored; direction 7 reads it into B.
        Ccdr_record in = makeRecord("100", "200");
        in.direction = 7;
        in.flags = CDRF_ADDRESS_A | CDRF_ADDRESS_B;
        setText(in.address_a, "a-side");
        setText(in.address_b, "b-side");
        Ccdr_record out = makeRecord("100", "200");
        out.direction = 7;
        // The table keeps one address, so one flag at most returns, and the direction picks the
        // slot: A for 0, B for 7. The text of address_b is lost.
        out.flags = CDRF_DIRECTION | CDRF_CALLER_NUMBER | CDRF_CALLED_NUMBER | CDRF_ADDRESS_B;
        setText(out.address_b, "a-side");
        QTest::newRow("both address flags, direction 7") << in << out;
    }
    {
        Ccdr_record in = makeRecord("100", "200");
        in.flags = 0;
        setText(in.address_a, "not flagged");
        setText(in.address_b, "not flagged either");
        Ccdr_record out = makeRecord("100", "200");
        // Without a flag neither address is stored, though both fields hold text.
        out.flags = CDRF_DIRECTION | CDRF_CALLER_NUMBER | CDRF_CALLED_NUMBER;
        QTest::newRow("no address flag") << in << out;
    }
    {
        // Unsigned values beyond INT_MAX travel as their bit pattern.
        Ccdr_record in = makeRecord("100", "");
        // As a signed 32-bit number this is -2147483648, and the service below is -1; both must
        // read back as the unsigned values.
        in.direction = 0x80000000u;
        in.duration = 0x80000000u;
        in.service = 0xFFFFFFFFu;
        Ccdr_record out = makeRecord("100", "");
        out.direction = 0x80000000u;
        out.duration = 0x80000000u;
        out.service = 0xFFFFFFFFu;
        out.flags = CDRF_DIRECTION | CDRF_CALLER_NUMBER | CDRF_SERVICE;
        QTest::newRow("2^31 and more survive, called blank") << in << out;
    }
    {
        // One number that is not blank is enough for a valid record. The two spaces are kept as
        // text, but the caller flag stays clear.
        Ccdr_record in = makeRecord("  ", "200");
        in.flags = CDRF_RELEASE_TIME;
        // The largest unsigned 32-bit value, 2^32 - 1, does not fit a signed 32-bit integer.
        in.release_time = 4294967295LL;
        Ccdr_record out = makeRecord("  ", "200");
        out.flags = CDRF_DIRECTION | CDRF_CALLED_NUMBER | CDRF_RELEASE_TIME;
        out.release_time = 4294967295LL;
        QTest::newRow("blank caller kept, large time") << in << out;
    }
    {
        Ccdr_record in = makeRecord("100", "200");
        in.flags = CDRF_SETUP_TIME | CDRF_ALERT_TIME;
        // One day before the epoch. The alert time of 0 is a real time as well: its flag, not its
        // value, tells it from an absent one.
        in.setup_time = -86400;
        in.alert_time = 0;
        Ccdr_record out = makeRecord("100", "200");
        out.flags = CDRF_DIRECTION | CDRF_CALLER_NUMBER | CDRF_CALLED_NUMBER | CDRF_SETUP_TIME | CDRF_ALERT_TIME;
        out.setup_time = -86400;
        QTest::newRow("negative and zero time") << in << out;
    }
}

void tst_cdr_store::roundTrip()
{
    QFETCH(Ccdr_record, in);
    QFETCH(Ccdr_record, expected);

    QCOMPARE(CdrDbInsert(&in), 0);
    QCOMPARE(storedRowCount(), 1);
    QVERIFY(sameRecord(readOnlyRow(), expected));
}

void tst_cdr_store::invalidRecordIsNotStored_data()
{
    QTest::addColumn<QByteArray>("caller");
    QTest::addColumn<QByteArray>("called");
    QTest::newRow("both empty") << QByteArray("") << QByteArray("");
    // Tabs, carriage returns and line feeds count as blank, not only spaces.
    QTest::newRow("both white space") << QByteArray(" \t") << QByteArray("\r\n ");
}

void tst_cdr_store::invalidRecordIsNotStored()
{
    QFETCH(QByteArray, caller);
    QFETCH(QByteArray, called);
    Ccdr_record r = makeRecord(caller.constData(), called.constData());
    setText(r.FCI, "something");
    // The return value 4 means refused, for a null pointer too, where 0 means stored. The text in
    // FCI does not make up for two blank numbers.
    QCOMPARE(CdrDbInsert(&r), 4);
    QCOMPARE(CdrDbInsert(nullptr), 4);
    QCOMPARE(storedRowCount(), 0);
}

void tst_cdr_store::longTextsAreCutOnReading()
{
    // Each text is longer than what reading keeps: 40 against 32 bytes, 70 against 64 and 200
    // against 127.
    const QByteArray n40(40, '1'), a70(70, 'a'), f200(200, 'f');
    Cdb_query insert(cdr_db);
    QCOMPARE(insert.prepare("insert into tbl_cdr(direction, caller_number, dialed_number, called_number, "
                            "external_line, address, FCI) values(0, :n, :n, :n, :n, :a, :f)"),
             ERR_OK);
    // One binding fills all four columns that name :n.
    insert.bindStr(":n", n40.constData());
    insert.bindStr(":a", a70.constData());
    insert.bindStr(":f", f200.constData());
    // A finished insert gives ERR_OK; ERR_ROW is for a row that is ready to be read.
    QCOMPARE(insert.step(), ERR_OK);

    const Ccdr_record r = readOnlyRow();
    QCOMPARE(QByteArray(r.caller_number), n40.left(32));
    QCOMPARE(QByteArray(r.dialed_number), n40.left(32));
    QCOMPARE(QByteArray(r.called_number), n40.left(32));
    QCOMPARE(QByteArray(r.external_line), n40.left(32));
    // Direction 0 was inserted, so the address is read into slot A.
    QCOMPARE(QByteArray(r.address_a), a70.left(64));
    QCOMPARE(QByteArray(r.FCI), f200.left(127));
}

void tst_cdr_store::rowWithoutTimesReadsAsAbsent()
{
    // A row typed into the SQL console may leave the time columns without
    // any value, or with text that is no date-time at all.
    Cdb_query insert(cdr_db);
    QCOMPARE(insert.query("insert into tbl_cdr(caller_number, connect_time) values('100', 'not a time')"), ERR_OK);
    const Ccdr_record r = readOnlyRow();
    // A text that is no date-time still sets its flag, with the time read as 0, while a column
    // without a value sets none.
    QCOMPARE(r.flags, uint32_t(CDRF_DIRECTION | CDRF_CALLER_NUMBER | CDRF_CONNECT_TIME));
    QCOMPARE(r.setup_time, int64_t(0));
    QCOMPARE(r.connect_time, int64_t(0));
}

void tst_cdr_store::readingTwiceGivesTheSameRecord()
{
    Ccdr_record in = makeRecord("100", "200");
    in.flags = CDRF_SETUP_TIME | CDRF_ADDRESS_A;
    in.setup_time = 1774650000;
    setText(in.address_a, "x");
    QCOMPARE(CdrDbInsert(&in), 0);

    Cdb_query query(cdr_db);
    QCOMPARE(query.prepare("select * from tbl_cdr"), ERR_OK);
    QCOMPARE(query.step(), ERR_ROW);
    Ccdr_record first, second;
    // The two records start with different bytes, so any byte that CdrDbReadRow() leaves unwritten
    // makes the comparison fail. Reading must therefore fill the whole record, not only the fields
    // present in the row.
    std::memset(&first, 0xAA, sizeof first);
    std::memset(&second, 0x55, sizeof second);
    CdrDbReadRow(&query, &first);
    // No step() comes between, so both calls read the same row; the first must not use it up.
    CdrDbReadRow(&query, &second);
    QVERIFY(std::memcmp(&first, &second, sizeof first) == 0);
}

void tst_cdr_store::schemaAsCreated()
{
    Cdb_query query(cdr_db);
    // In sqlite_master the indexes carry the name of their table in tbl_name, so the table and its
    // three indexes come back together, in a fixed order.
    QCOMPARE(query.prepare("select name from sqlite_master where tbl_name = 'tbl_cdr' order by name"), ERR_OK);
    QStringList names;
    while (query.step() == ERR_ROW)
        names << QString::fromUtf8(query.getRow(0));
    QCOMPARE(names, QStringList({"tbl_cdr", "tbl_cdr_index1", "tbl_cdr_index_cld", "tbl_cdr_index_clr"}));

    Cdb_query columns(cdr_db);
    QCOMPARE(columns.prepare("select * from tbl_cdr"), ERR_OK);
    // The column count is known once the statement is prepared; the table is empty here and no
    // step is needed.
    QCOMPARE(columns.getColumnCnt(), 13u);
}

void tst_cdr_store::deleteAllOnEmptyTable()
{
    CdrDbDeleteAll();
    QCOMPARE(storedRowCount(), 0);
    Ccdr_record r = makeRecord("1", "2");
    QCOMPARE(CdrDbInsert(&r), 0);
    // The same record may be stored twice and gives two rows, since nothing in the table demands
    // that rows differ.
    QCOMPARE(CdrDbInsert(&r), 0);
    QCOMPARE(storedRowCount(), 2);
    CdrDbDeleteAll();
    QCOMPARE(storedRowCount(), 0);
}

QTEST_GUILESS_MAIN(tst_cdr_store)
#include "tst_cdr_store.moc"

/*
 * Checks a table model through its public interface alone: rows go in as arrays of C strings and
 * come back as display text. The helpers build such arrays from byte arrays, generate varied rows
 * and name the first cell that came back changed. The tests, each on models of its own, cover row
 * order, batches announced as one insertion, read-only cells and headers, and then press on
 * storage with packed cells, date-times and rows that meet the end of a piece. Row numbers in the
 * checks follow from the order of adding: the newest row is on top unless clear(false) turned that
 * round.
 */
#include <QAbstractItemModelTester>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QtTest>

#include <algorithm>

#include "tallix/gui/cdr_model.h"

namespace {

// Fills the two outer columns only. The cells between them stay null pointers, while a left-out
// last becomes an empty string, as constData() of a default QByteArray is not null; the model has
// to accept both.
void addRow(Ccdr_model &model, const QByteArray &first, const QByteArray &last = QByteArray())
{
    const char *cells[Ccdr_model::COLUMNS] = {};
    cells[0] = first.constData();
    cells[Ccdr_model::COLUMNS - 1] = last.constData();
    model.addRow(cells);
}

// Texts past the last column are dropped, and columns past the last text stay null. The pointers
// lead into texts, so they are good only while the caller's list lives.
void addRow(Ccdr_model &model, const QByteArrayList &texts)
{
    const char *cells[Ccdr_model::COLUMNS] = {};
    for (int c = 0; c < Ccdr_model::COLUMNS && c < texts.size(); ++c)
        cells[c] = texts[c].constData();
    model.addRow(cells);
}

// A row's cells as the model gives them back, and the first one that differs
// from what was added.
QString firstDifference(const Ccdr_model &model, int displayRow, const QByteArrayList &added)
{
    for (int c = 0; c < Ccdr_model::COLUMNS; ++c) {
        const QString shown = model.index(displayRow, c).data().toString();
        // A column for which nothing was added is expected to read as empty text.
        const QString expected = QString::fromUtf8(c < added.size() ? added[c] : QByteArray());
        // Both texts go into one arg() call, so that a "%4" inside the shown text is not taken for
        // a place to fill.
        if (shown != expected)
            return QString("row %1, column %2: \"%3\" instead of \"%4\"").arg(displayRow).arg(c).arg(shown, expected);
    }
    // An empty string means that all cells match; the tests compare with QString() so that a
    // failure prints the row, column and both texts.
    return QString();
}

// Rows of every kind of cell, of lengths from none to the longest, and so
// of very different sizes: they fill the model's storage unevenly, ending
// its pieces at every place.
QVector<QByteArrayList> variedRows(int count, quint32 seed)
{
    // The seed is fixed by the caller, so a row that fails in one run fails again in the next.
    QRandomGenerator random(seed);
    const QByteArray digitsAndSigns = "0123456789.:-+ ";
    QVector<QByteArrayList> rows;
    for (int r = 0; r < count; ++r) {
        QByteArrayList cells;
        for (int c = 0; c < Ccdr_model::COLUMNS; ++c) {
            // Of ten kinds, 0 to 3 give long runs of a letter, 4 and 5 digits and signs, 6 to 8
            // date-times, and 9 leaves the cell empty.
            const int kind = random.bounded(10);
            QByteArray cell;
            if (kind < 4) {
                // The upper bound is exclusive: lengths run from 128 to 255, the longest a cell
                // can have, so no expected text is ever cut.
                cell = QByteArray(random.bounded(128, 256), char('a' + random.bounded(26)));
            } else if (kind < 6) {
                // The zeros only set the length, 0 to 255; the loop below replaces each of them.
                cell = QByteArray(random.bounded(256), '0');
                for (char &ch : cell)
                    ch = digitsAndSigns[random.bounded(digitsAndSigns.size())];
            } else if (kind < 9) {
                // Few days, so that a row's times often share their date.
                cell = QString::asprintf("%d-03-0%d %02d:%02d:%02d", random.bounded(2025, 2027), random.bounded(1, 3),
                                         random.bounded(24), random.bounded(60), random.bounded(60))
                           .toLatin1();
                // One of the 19 characters is replaced, so the cell nearly looks like a date-time.
                // Now and then the shape survives, as when a space falls on the space at position
                // 10.
                if (kind == 8) // a character off the shape
                    cell[random.bounded(cell.size())] = "/T x"[random.bounded(4)];
            }
            cells << cell;
        }
        rows << cells;
    }
    return rows;
}

// Half the rows one by one, half in a batch.
void addRows(Ccdr_model &model, const QVector<QByteArrayList> &rows)
{
    // Of 5000 rows, 0 to 2499 go in singly and 2500 to 4999 in the batch; with an odd count the
    // batch gets the extra row. The order of adding is that of the list, which the callers' row
    // arithmetic relies on.
    for (int r = 0; r < rows.size() / 2; ++r)
        addRow(model, rows[r]);
    model.beginBatch();
    for (int r = rows.size() / 2; r < rows.size(); ++r)
        addRow(model, rows[r]);
    model.endBatch();
}

// Reads from the top down, and so shows the display order, not the order of adding.
QStringList firstColumn(const Ccdr_model &model)
{
    QStringList texts;
    for (int row = 0; row < model.rowCount(); ++row)
        texts << model.index(row, 0).data().toString();
    return texts;
}

} // namespace

// Qt Test runs each private slot as a test, except that a slot ending in _data supplies the rows
// for the test of the same name. The class holds no state, so the tests may run alone or in any
// order.
class tst_cdr_model : public QObject {
    Q_OBJECT

private slots:
    void rowsComeOnTop();
    void batchIsAnnouncedOnce();
    void nestedBatchAndClear();
    void firstAddedOnTopAfterClearFalse();
    void cellsAreReadOnlyText_data();
    void cellsAreReadOnlyText();
    void mixedCellsKeepTheirPlaces();
    void dateTimesComeBackAsGiven_data();
    void dateTimesComeBackAsGiven();
    void manyRowsComeBackAsGiven_data();
    void manyRowsComeBackAsGiven();
    void rowsFillTheirPiecesToTheLastByte();
    void headers();
};

void tst_cdr_model::rowsComeOnTop()
{
    Ccdr_model model;
    // The tester listens to the model's signals and fails the test when they do not fit its
    // contents. It is made before the first row so that it sees every insertion, and, declared
    // after the model, it is destroyed before it.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    addRow(model, "1");
    addRow(model, "2");
    addRow(model, "3", "fci of 3");
    QCOMPARE(firstColumn(model), QStringList({"3", "2", "1"}));
    QCOMPARE(model.index(0, 12).data().toString(), QString("fci of 3"));
    // Row 1 is "2", which was added without a last cell; the text of its neighbour "3" must not
    // show up here.
    QCOMPARE(model.index(1, 12).data().toString(), QString());
    QCOMPARE(model.columnCount(), 13);
    QCOMPARE(model.rowCount(model.index(0, 0)), 0); // a flat list
}

void tst_cdr_model::batchIsAnnouncedOnce()
{
    Ccdr_model model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    addRow(model, "old");
    // Starting the spy after "old" keeps that single insertion out of the count.
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);

    model.beginBatch();
    // Each number is a temporary that is gone after its statement, yet it is read back after the
    // batch, so addRow() must have taken the text over by then.
    for (int i = 0; i < 5000; ++i)
        addRow(model, QByteArray::number(i));
    QCOMPARE(model.rowCount(), 1); // nothing reaches a view before the batch ends
    QCOMPARE(inserted.count(), 0);
    model.endBatch();

    QCOMPARE(inserted.count(), 1);
    // Arguments 1 and 2 of rowsInserted are the first and last new row. The 5000 rows take 0 to
    // 4999 and push "old" from row 0 down to row 5000.
    QCOMPARE(inserted.at(0).at(1).toInt(), 0);
    QCOMPARE(inserted.at(0).at(2).toInt(), 4999);
    QCOMPARE(model.rowCount(), 5001);
    QCOMPARE(model.index(0, 0).data().toString(), QString("4999"));
    QCOMPARE(model.index(4999, 0).data().toString(), QString("0"));
    QCOMPARE(model.index(5000, 0).data().toString(), QString("old"));
}

void tst_cdr_model::nestedBatchAndClear()
{
    Ccdr_model model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.beginBatch();
    addRow(model, "a");
    model.beginBatch();
    addRow(model, "b");
    // The inner end publishes nothing; only the end that matches the first beginBatch() does.
    // Otherwise a helper with a batch of its own would break up its caller's.
    model.endBatch();
    QCOMPARE(model.rowCount(), 0);
    model.endBatch();
    QCOMPARE(firstColumn(model), QStringList({"b", "a"}));

    model.clear();
    QCOMPARE(model.rowCount(), 0);
    // Clearing removes the rows but not the columns.
    QCOMPARE(model.columnCount(), 13);
    model.endBatch(); // unbalanced: harmless
    // This row must show at once: the surplus endBatch() may not leave the model holding rows
    // back.
    addRow(model, "after");
    QCOMPARE(firstColumn(model), QStringList({"after"}));
}

void tst_cdr_model::firstAddedOnTopAfterClearFalse()
{
    // A sorted view's rows, one by one and then in a batch, stay in the
    // order added; clear() brings back the store's way.
    Ccdr_model model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    addRow(model, "before");
    // The argument sets the order for the rows to come; "before" is removed like any other row.
    model.clear(false);
    addRow(model, "1");
    addRow(model, "2", "fci of 2");
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    model.beginBatch();
    addRow(model, "3");
    addRow(model, "4");
    QCOMPARE(firstColumn(model), QStringList({"1", "2"}));
    model.endBatch();
    QCOMPARE(inserted.count(), 1);
    // With the first added on top, a batch goes in below the rows already there: "1" and "2" keep
    // rows 0 and 1, and "3" and "4" are announced as 2 to 3.
    QCOMPARE(inserted.at(0).at(1).toInt(), 2);
    QCOMPARE(inserted.at(0).at(2).toInt(), 3);
    QCOMPARE(firstColumn(model), QStringList({"1", "2", "3", "4"}));
    QCOMPARE(model.index(1, 12).data().toString(), QString("fci of 2"));

    // Without an argument the newest row is on top again, so the order set by clear(false) does
    // not outlast the next clear().
    model.clear();
    addRow(model, "a");
    addRow(model, "b");
    QCOMPARE(firstColumn(model), QStringList({"b", "a"}));
}

void tst_cdr_model::cellsAreReadOnlyText_data()
{
    QTest::addColumn<QByteArray>("utf8");
    QTest::addColumn<QString>("shown");
    QTest::newRow("ascii") << QByteArray("+49 30 1234") << QString("+49 30 1234");
    // Two bytes make up one character here. The hex escape ends before the n, which is no hex
    // digit.
    QTest::newRow("utf-8") << QByteArray("M\xc3\xbcnchen") << QString::fromUtf8("M\xc3\xbcnchen");
    QTest::newRow("empty") << QByteArray("") << QString("");
    QTest::newRow("longest cell") << QByteArray(255, 'x') << QString(255, 'x');
    // Cells of digits and signs are kept packed: they must come back as given.
    QTest::newRow("time") << QByteArray("2026-03-29 00:00:05") << QString("2026-03-29 00:00:05");
    QTest::newRow("odd count of digits") << QByteArray("030221134") << QString("030221134");
    QTest::newRow("address") << QByteArray("198.51.100.212:5060") << QString("198.51.100.212:5060");
    QTest::newRow("one digit") << QByteArray("7") << QString("7");
    QTest::newRow("two digits") << QByteArray("07") << QString("07");
    QTest::newRow("digits and other signs") << QByteArray("*31#0911") << QString("*31#0911");
    QTest::newRow("longest cell of digits") << QByteArray(255, '9') << QString(255, '9');
    // Only the first 255 of the 300 bytes are kept; the row itself is not refused.
    QTest::newRow("too long, cut") << QByteArray(300, '1') << QString(255, '1');
}

void tst_cdr_model::cellsAreReadOnlyText()
{
    QFETCH(QByteArray, utf8);
    QFETCH(QString, shown);
    Ccdr_model model;
    // The same text in the first and last column shows that a cell is found from either end of the
    // row, with null cells between.
    addRow(model, utf8, utf8);
    const QModelIndex first = model.index(0, 0), last = model.index(0, 12);
    QCOMPARE(first.data(Qt::DisplayRole).toString(), shown);
    QCOMPARE(first.data(Qt::EditRole).toString(), shown);
    QCOMPARE(last.data(Qt::DisplayRole).toString(), shown);
    QVERIFY(!(model.flags(first) & Qt::ItemIsEditable));
    QVERIFY(!model.setData(first, QStringLiteral("changed")));
    // A refused setData() must also leave the old text in place.
    QCOMPARE(first.data().toString(), shown);
}

void tst_cdr_model::mixedCellsKeepTheirPlaces()
{
    // Packed and plain cells of every length side by side: each column
    // must find its own text whatever its neighbours are.
    const QByteArray texts[Ccdr_model::COLUMNS] = {"1", "+4930123", "", "0911", "42", "",
                                                  "2026-03-29 23:59:59", "n/a", "2026-03-29 23:59:60", "ab",
                                                  QByteArray(255, '5'), "10.0.0.1:5060", "M\xc3\xbcnchen 1"};
    const char *cells[Ccdr_model::COLUMNS];
    for (int c = 0; c < Ccdr_model::COLUMNS; ++c)
        cells[c] = texts[c].constData();
    Ccdr_model model;
    model.addRow(cells);
    // Only the pointers change places; texts stays as it is and serves both comparisons.
    std::reverse(cells, cells + Ccdr_model::COLUMNS);
    model.addRow(cells);
    for (int c = 0; c < Ccdr_model::COLUMNS; ++c) {
        QCOMPARE(model.index(1, c).data().toString(), QString::fromUtf8(texts[c]));
        // The reversed row was added last and so is row 0, where column c holds texts[12 - c]:
        // column 0 shows the last text and column 12 shows "1".
        QCOMPARE(model.index(0, c).data().toString(), QString::fromUtf8(texts[Ccdr_model::COLUMNS - 1 - c]));
    }
}

void tst_cdr_model::dateTimesComeBackAsGiven_data()
{
    // The cells of a row, in columns side by side from the first and again
    // ending at the last one.
    QTest::addColumn<QByteArrayList>("cells");
    QTest::newRow("date-time") << QByteArrayList{"2026-03-02 10:00:07"};
    QTest::newRow("same date") << QByteArrayList{"2026-03-02 10:00:07", "2026-03-02 10:04:59"};
    // Years such as 0001 lose their zeros if a date is kept as a number and written back without
    // padding.
    QTest::newRow("same date, leading zeros")
        << QByteArrayList{"0001-01-01 23:59:59", "0001-01-01 00:00:00", "0001-01-01 00:00:01"};
    // The date changes after the first cell and returns in the fourth, so a cell must not take its
    // date from the wrong neighbour.
    QTest::newRow("over midnight")
        << QByteArrayList{"2026-03-02 23:59:50", "2026-03-03 00:00:10", "2026-03-03 00:02:00", "2026-03-02 23:59:59"};
    QTest::newRow("same date, other cells between")
        << QByteArrayList{"2026-03-02 10:00:07", "", "0911", "n/a", "2026-03-02 10:00:09"};
    QTest::newRow("after a cell that is no time") << QByteArrayList{"abc", "2026-03-02 10:00:07", "07"};
    QTest::newRow("date only, then a date-time") << QByteArrayList{"2026-03-02", "2026-03-02 10:00:07"};
    QTest::newRow("slash") << QByteArrayList{"2026-03-02 10:00:07", "2026/03/02 10:00:08"};
    QTest::newRow("T") << QByteArrayList{"2026-03-02T10:00:07", "2026-03-02 10:00:08"};
    // After one proper date-time, a plus sign stands in turn at positions 4, 7, 10, 13 and 16, the
    // five places of a separator.
    QTest::newRow("each separator off in turn")
        << QByteArrayList{"2026-03-02 10:00:07", "2026+03-02 10:00:07", "2026-03+02 10:00:07", "2026-03-02+10:00:07",
                          "2026-03-02 10+00:07", "2026-03-02 10:00+07"};
    // One character less than the 19 of a full date-time, and in the next case one more; neither
    // may be padded or cut to fit.
    QTest::newRow("18 characters") << QByteArrayList{"2026-03-02 10:00:07", "2026-03-02 10:00:0"};
    QTest::newRow("20 characters") << QByteArrayList{"2026-03-02 10:00:07", "2026-03-02 10:00:070"};
    QTest::newRow("offset") << QByteArrayList{"2026-03-29 02:30:00+0100", "2026-03-29 02:30:00"};
    QTest::newRow("letter in the date") << QByteArrayList{"2026-03-02 10:00:07", "2026-O3-02 10:00:08"};
    QTest::newRow("letter in the time") << QByteArrayList{"2026-03-02 10:00:07", "2026-03-02 10:0a:08"};
    QTest::newRow("a near one between")
        << QByteArrayList{"2026-03-02 10:00:07", "2026-03-02 10:00:08 ", "2026-03-02 10:00:09"};
    QTest::newRow("all zeros") << QByteArrayList{"0000-00-00 00:00:00", "0000-00-00 00:00:00"};
    // Only the shape counts: these are no real dates or times, but they must come back digit for
    // digit.
    QTest::newRow("all nines") << QByteArrayList{"9999-99-99 99:99:99", "9999-99-99 00:00:00", "9999-99-99 99:99:99"};
    QTest::newRow("all kinds in one row")
        << QByteArrayList{"2026-03-02 23:59:58", "+4930123", "", "2026-03-02 23:59:59", "M\xc3\xbcnchen",
                          "2026-03-03 00:00:00", "42", "2026-03-03 00:00:01", "n/a", QByteArray(255, 'x'),
                          QByteArray(255, '5'), "2026-03-03T00:00:02", "2026-03-02 00:00:00"};
}

void tst_cdr_model::dateTimesComeBackAsGiven()
{
    QFETCH(QByteArrayList, cells);
    Ccdr_model model;
    QByteArrayList fromFirst = cells, toLast = cells;
    // Two cells, for example, land in columns 0 and 1 of one row and in 11 and 12 of the other. A
    // list of 13 fills the row, and both copies are then the same.
    while (fromFirst.size() < Ccdr_model::COLUMNS) {
        fromFirst.append(QByteArray());
        toLast.prepend(QByteArray());
    }
    addRow(model, fromFirst);
    addRow(model, toLast);
    // fromFirst was added first, so the later toLast has pushed it down to row 1.
    QCOMPARE(firstDifference(model, 1, fromFirst), QString());
    QCOMPARE(firstDifference(model, 0, toLast), QString());
}

void tst_cdr_model::manyRowsComeBackAsGiven_data()
{
    QTest::addColumn<bool>("lastOnTop");
    QTest::newRow("newest on top") << true;
    QTest::newRow("first added on top") << false;
}

void tst_cdr_model::manyRowsComeBackAsGiven()
{
    // Megabytes of rows: every cell of every row, in either order, then
    // again after clear() with other rows in the space freed.
    QFETCH(bool, lastOnTop);
    Ccdr_model model;
    // On the still empty model this only chooses the order.
    model.clear(lastOnTop);
    const QVector<QByteArrayList> rows = variedRows(5000, 1);
    addRows(model, rows);
    QCOMPARE(model.rowCount(), rows.size());
    // With the newest on top, the row added as r = 0 is displayed at 4999; otherwise display and
    // adding order agree.
    for (int r = 0; r < rows.size(); ++r)
        QCOMPARE(firstDifference(model, lastOnTop ? rows.size() - 1 - r : r, rows[r]), QString());

    // The newest is on top from here on in both data rows, which is why the second check does not
    // look at lastOnTop.
    model.clear();
    const QVector<QByteArrayList> more = variedRows(3000, 2);
    addRows(model, more);
    QCOMPARE(model.rowCount(), more.size());
    for (int r = 0; r < more.size(); ++r)
        QCOMPARE(firstDifference(model, more.size() - 1 - r, more[r]), QString());
}

void tst_cdr_model::rowsFillTheirPiecesToTheLastByte()
{
    // Rows of one size after a first row of each size in turn: the room
    // the rows leave at the end of the model's first piece of storage takes
    // every value below their size, so in one of these models it is a byte
    // short of the next row, which must not run past the piece into the
    // row after it.
    const int rows = 5000;
    // The 48 lengths cover every remainder only while a one-letter row takes no more than 48 bytes
    // of storage; if rows grow beyond that, so must this bound.
    for (int first = 0; first < 48; ++first) {
        Ccdr_model model;
        model.beginBatch();
        addRow(model, QByteArray(first, 'x'));
        // Neighbouring rows get different letters, z being followed by a, so a row that was
        // overwritten by the next one shows up.
        for (int r = 0; r < rows; ++r)
            addRow(model, QByteArray(1, char('a' + r % 26)));
        model.endBatch();
        // The row of x is the oldest and lies at the bottom, at 5000; the row added as r is at
        // 4999 - r.
        QCOMPARE(model.index(rows, 0).data().toString(), QString(first, 'x'));
        for (int r = 0; r < rows; ++r) {
            const QString shown = model.index(rows - 1 - r, 0).data().toString();
            // The text is reported in hex because bytes of a damaged row may not be printable.
            if (shown != QString(QChar('a' + r % 26)))
                QFAIL(qPrintable(QString("first row of %1, row added %2th: %3 in hex")
                                     .arg(first)
                                     .arg(r + 1)
                                     .arg(QString::fromLatin1(shown.toUtf8().toHex(' ')))));
        }
    }
}

void tst_cdr_model::headers()
{
    Ccdr_model model;
    QSignalSpy changed(&model, &QAbstractItemModel::headerDataChanged);
    QVERIFY(model.setHeaderData(3, Qt::Horizontal, QStringLiteral("called_number"), Qt::EditRole));
    QCOMPARE(changed.count(), 1);
    // Set under the edit role, the name is read back here under the default display role.
    QCOMPARE(model.headerData(3, Qt::Horizontal).toString(), QString("called_number"));
    // Sections run from 0 to 12, so 13 is the first one refused; vertical headers cannot be set at
    // all.
    QVERIFY(!model.setHeaderData(13, Qt::Horizontal, QStringLiteral("x"), Qt::EditRole));
    QVERIFY(!model.setHeaderData(0, Qt::Vertical, QStringLiteral("x"), Qt::EditRole));
}

// The guiless main creates a QCoreApplication, so the tests run without a display. The .moc file
// is included below because the Q_OBJECT class is declared in a source file.
QTEST_GUILESS_MAIN(tst_cdr_model)
#include "tst_cdr_model.moc"

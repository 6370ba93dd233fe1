#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QtTest>

#include <algorithm>

#include "tallix/gui/cdr_model.h"

namespace {

void addRow(Ccdr_model &model, const QByteArray &first, const QByteArray &last = QByteArray())
{
    const char *cells[Ccdr_model::COLUMNS] = {};
    cells[0] = first.constData();
    cells[Ccdr_model::COLUMNS - 1] = last.constData();
    model.addRow(cells);
}

QStringList firstColumn(const Ccdr_model &model)
{
    QStringList texts;
    for (int row = 0; row < model.rowCount(); ++row)
        texts << model.index(row, 0).data().toString();
    return texts;
}

} // namespace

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
    void headers();
};

void tst_cdr_model::rowsComeOnTop()
{
    Ccdr_model model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    addRow(model, "1");
    addRow(model, "2");
    addRow(model, "3", "fci of 3");
    QCOMPARE(firstColumn(model), QStringList({"3", "2", "1"}));
    QCOMPARE(model.index(0, 12).data().toString(), QString("fci of 3"));
    QCOMPARE(model.index(1, 12).data().toString(), QString());
    QCOMPARE(model.columnCount(), 13);
    QCOMPARE(model.rowCount(model.index(0, 0)), 0); // a flat list
}

void tst_cdr_model::batchIsAnnouncedOnce()
{
    Ccdr_model model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    addRow(model, "old");
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);

    model.beginBatch();
    for (int i = 0; i < 5000; ++i)
        addRow(model, QByteArray::number(i));
    QCOMPARE(model.rowCount(), 1); // nothing reaches a view before the batch ends
    QCOMPARE(inserted.count(), 0);
    model.endBatch();

    QCOMPARE(inserted.count(), 1);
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
    model.endBatch();
    QCOMPARE(model.rowCount(), 0);
    model.endBatch();
    QCOMPARE(firstColumn(model), QStringList({"b", "a"}));

    model.clear();
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(model.columnCount(), 13);
    model.endBatch(); // unbalanced: harmless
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
    QCOMPARE(inserted.at(0).at(1).toInt(), 2);
    QCOMPARE(inserted.at(0).at(2).toInt(), 3);
    QCOMPARE(firstColumn(model), QStringList({"1", "2", "3", "4"}));
    QCOMPARE(model.index(1, 12).data().toString(), QString("fci of 2"));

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
    QTest::newRow("too long, cut") << QByteArray(300, '1') << QString(255, '1');
}

void tst_cdr_model::cellsAreReadOnlyText()
{
    QFETCH(QByteArray, utf8);
    QFETCH(QString, shown);
    Ccdr_model model;
    addRow(model, utf8, utf8);
    const QModelIndex first = model.index(0, 0), last = model.index(0, 12);
    QCOMPARE(first.data(Qt::DisplayRole).toString(), shown);
    QCOMPARE(first.data(Qt::EditRole).toString(), shown);
    QCOMPARE(last.data(Qt::DisplayRole).toString(), shown);
    QVERIFY(!(model.flags(first) & Qt::ItemIsEditable));
    QVERIFY(!model.setData(first, QStringLiteral("changed")));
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
    std::reverse(cells, cells + Ccdr_model::COLUMNS);
    model.addRow(cells);
    for (int c = 0; c < Ccdr_model::COLUMNS; ++c) {
        QCOMPARE(model.index(1, c).data().toString(), QString::fromUtf8(texts[c]));
        QCOMPARE(model.index(0, c).data().toString(), QString::fromUtf8(texts[Ccdr_model::COLUMNS - 1 - c]));
    }
}

void tst_cdr_model::headers()
{
    Ccdr_model model;
    QSignalSpy changed(&model, &QAbstractItemModel::headerDataChanged);
    QVERIFY(model.setHeaderData(3, Qt::Horizontal, QStringLiteral("called_number"), Qt::EditRole));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(model.headerData(3, Qt::Horizontal).toString(), QString("called_number"));
    QVERIFY(!model.setHeaderData(13, Qt::Horizontal, QStringLiteral("x"), Qt::EditRole));
    QVERIFY(!model.setHeaderData(0, Qt::Vertical, QStringLiteral("x"), Qt::EditRole));
}

QTEST_GUILESS_MAIN(tst_cdr_model)
#include "tst_cdr_model.moc"

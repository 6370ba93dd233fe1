#include <QAction>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QtTest>

#include <memory>
#include <string>
#include <vector>

#include "cdr_bytes.h"
#include "cdr_test_util.h"
#include "clickhouse_servers.h" // tests/support
#include "dialog_answer.h"
#include "tallix/core/cdr_file_read.h"
#include "tallix/core/cdr_ship.h"
#include "tallix/core/clickhouse_http.h"
#include "tallix/gui/frm_main.h"
#include "tallix/gui/frm_open_server.h"

// File / Open from server, as a user answers its dialog: the period's
// records of a real ClickHouse server in the table, and the title and the
// status bar naming the server and the period.
class tst_open_server : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void loadsThePeriodAndNamesServerAndPeriod();

private:
    QString status() const { return f.window->findChild<QLabel *>("label_status")->text(); }
    int rows() const { return f.window->findChild<QTableView *>("cdrView")->model()->rowCount(); }

    Cwindow_fixture f;
    Cclickhouse_server m_server;
};

namespace {

// 2026-03-29 12:00:00 UTC, 14:00:00 in Berlin, the tests' zone.
const uint32_t kNoon = 1774785600;

} // namespace

void tst_open_server::initTestCase()
{
    QVERIFY(f.setUp());
    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window));
    QVERIFY2(m_server.start(), "clickhouse-server did not start");

    // Ten calls an hour apart from noon UTC, shipped by the core's shipper.
    QByteArray bytes;
    for (int n = 0; n < 10; ++n) {
        QByteArray b = binRecord(5, CDRF_SETUP_TIME | CDRF_CALLER_NUMBER | CDRF_CALLED_NUMBER,
                                 QByteArray("c") + QByteArray::number(n), "9");
        putU32(b, BinField::Setup, kNoon + static_cast<uint32_t>(n) * 3600);
        bytes += b;
    }
    const QString path = f.write("day.cdr", bytes);
    QVERIFY(!path.isEmpty());
    Cclickhouse_target target;
    target.host = "127.0.0.1";
    target.port = m_server.httpPort;
    target.database = "calls";
    const std::unique_ptr<Cclickhouse_client> client = ClickhouseHttpClient(target);
    Ccdr_ship_settings settings;
    settings.database = "calls";
    Ccdr_shipper shipper(*client, settings, [](const std::string &) {});
    QVERIFY(shipper.prepare());
    const int source = shipper.beginSource("day.cdr");
    Ccdr_read_hooks hooks;
    hooks.onRecord = [&](const Ccdr_record &record) { shipper.add(source, record); };
    Ccdr_read_report report;
    QCOMPARE(CdrReadFile(path.toLocal8Bit().constData(), hooks, report), CDR_READ_DONE);
    QVERIFY(shipper.flush());
    QCOMPARE(shipper.stored(), qint64(10));
}

void tst_open_server::loadsThePeriodAndNamesServerAndPeriod()
{
    const QString url = QString::fromStdString(m_server.url("calls"));
    bool answered = false;
    // 15:00 to 18:59 in Berlin: the calls of 13:00 to 16:00 UTC.
    answerNextDialog<Cfrm_open_server>([&](Cfrm_open_server *dialog) {
        QPushButton *open = dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok);
        dialog->findChild<QLineEdit *>("edit_url")->setText(QStringLiteral("http://127.0.0.1/"));
        answered = !open->isEnabled(); // no database: not to be opened
        dialog->findChild<QLineEdit *>("edit_url")->setText(url);
        dialog->findChild<QLineEdit *>("edit_setupFrom")->setText(QStringLiteral("2026-03-29 15:00"));
        dialog->findChild<QLineEdit *>("edit_setupTo")->setText(QStringLiteral("2026-03-29 18:59"));
        answered = answered && open->isEnabled();
        open->click();
    });
    f.window->findChild<QAction *>("action_OpenServer")->trigger();
    QVERIFY(answered);
    QCOMPARE(rows(), 4);
    const QString named = url + QStringLiteral(", 2026-03-29 15:00 to 2026-03-29 18:59");
    QVERIFY2(f.window->windowTitle().startsWith(named), qPrintable(f.window->windowTitle()));
    QVERIFY2(status().contains(QStringLiteral("4 calls read from ") + named), qPrintable(status()));
    // Every command works on them as on an Open's: the store holds them.
    QCOMPARE(f.window->store().count(), qint64(4));
}

QTEST_MAIN(tst_open_server)
#include "tst_open_server.moc"

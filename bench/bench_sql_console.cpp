// Times the SQL console on a big result: "select * from tbl_cdr" over
// 100 000 stored records, then scrolling to the end and the next statement.
//
//   bench_sql_console [records]      (QT_QPA_PLATFORM=offscreen works)

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCodec>
#include <QTextDocument>
#include <QTextEdit>

#include <cstdio>
#include <cstdlib>

#include "stowix2/db_savepoint.h"
#include "tallix/core/cdr_store.h"
#include "tallix/gui/frm_sql_query.h"
#include "tallix/gui/message_input.h"
#include "zub3/zub_str.h"

namespace {

void fillStore(int records)
{
    // One savepoint: a commit per record would time the store, not the console.
    Cdb_savepoint batch(cdr_db);
    Ccdr_record r;
    for (int i = 0; i < records; ++i) {
        r.reset();
        r.flags = CDRF_DIRECTION | CDRF_SETUP_TIME | CDRF_ALERT_TIME | CDRF_CONNECT_TIME | CDRF_RELEASE_TIME |
                  CDRF_CALLER_NUMBER | CDRF_CALLED_NUMBER | CDRF_ADDRESS_A | CDRF_EXTERNAL_LINE | CDRF_SERVICE |
                  CDRF_DIALED_NUMBER;
        r.direction = static_cast<uint32_t>(i % 3);
        r.setup_time = 1700000000 + i * 7;
        r.alert_time = r.setup_time + 2;
        r.connect_time = r.setup_time + 5;
        r.release_time = r.connect_time + i % 600;
        r.duration = static_cast<uint32_t>(i % 600);
        std::snprintf(r.caller_number, sizeof r.caller_number, "0301%07d", i);
        std::snprintf(r.called_number, sizeof r.called_number, "0892%07d", (i * 7919) % 10000000);
        std::snprintf(r.dialed_number, sizeof r.dialed_number, "892%07d", (i * 7919) % 10000000);
        std::snprintf(r.address_a, sizeof r.address_a, "10.%d.%d.%d", i % 250, (i / 250) % 250, i % 7);
        std::snprintf(r.external_line, sizeof r.external_line, "trunk-%d", i % 32);
        std::snprintf(r.FCI, sizeof r.FCI, "fci-%04x", i & 0xffff);
        r.service = static_cast<uint32_t>(i % 5);
        if (CdrDbInsert(&r) != 0) {
            std::fprintf(stderr, "insert %d failed\n", i);
            std::exit(1);
        }
    }
}

QTextEdit *transcriptOf(Cfrm_sql_query &console)
{
    for (QTextEdit *edit : console.findChildren<QTextEdit *>()) {
        if (!qobject_cast<MessageInput *>(edit))
            return edit;
    }
    return nullptr;
}

double seconds(QElapsedTimer &timer)
{
    return static_cast<double>(timer.nsecsElapsed()) / 1e9;
}

} // namespace

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
    const int records = argc > 1 ? std::atoi(argv[1]) : 100000;

    CdrDbOpen();
    QElapsedTimer timer;
    timer.start();
    fillStore(records);
    std::printf("store filled with %d records: %.2f s\n", records, seconds(timer));

    Cfrm_sql_query console(nullptr);
    console.resize(800, 600);
    console.show();
    QApplication::processEvents();
    QTextEdit *transcript = transcriptOf(console);
    MessageInput *input = console.findChild<MessageInput *>();
    QScrollBar *scroll = transcript->verticalScrollBar();

    // As the user runs it: typed, echoed, run, shown.
    auto run = [&](const char *sql) {
        input->setPlainText(QString::fromUtf8(sql));
        console.querySQL();
        console.repaint();
        QApplication::processEvents();
    };

    timer.restart();
    run("select * from tbl_cdr");
    std::printf("select * from tbl_cdr: %.2f s\n", seconds(timer));
    std::printf("transcript: %d lines, %d characters\n", transcript->document()->blockCount(),
                transcript->document()->characterCount());

    timer.restart();
    scroll->setValue(scroll->maximum());
    console.repaint();
    QApplication::processEvents();
    run("select count(*) from tbl_cdr");
    std::printf("scroll to end + next statement: %.2f s\n", seconds(timer));

    timer.restart();
    scroll->setValue(0);
    console.repaint();
    scroll->setValue(scroll->maximum() / 2);
    console.repaint();
    QApplication::processEvents();
    std::printf("scroll to top, then to the middle: %.2f s\n", seconds(timer));

    // A second big result on top of the first must not cost more than it.
    timer.restart();
    run("select * from tbl_cdr");
    std::printf("select * from tbl_cdr again: %.2f s (transcript %d lines)\n", seconds(timer),
                transcript->document()->blockCount());
    return 0;
}

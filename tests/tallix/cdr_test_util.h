// Small helpers shared by the viewer tests.
#pragma once

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QTimer>
#include <QTableView>
#include <QtTest>

#include <cstring>

#include "cdr_test_record.h"
#include "stowix2/db_query.h"
#include "tallix/core/cdr_store.h"
#include "tallix/gui/frm_main.h"
#include "zub3/zub_str.h"

Q_DECLARE_METATYPE(Ccdr_record)

inline int storedRowCount()
{
    Cdb_query query(cdr_db);
    if (query.prepare("select count(*) from tbl_cdr") != ERR_OK || query.step() != ERR_ROW)
        return -1;
    return static_cast<int>(query.getRowU32Val(0));
}

// Every field that a record carries, compared one by one so that a failure
// names the field.
inline bool sameRecord(const Ccdr_record &a, const Ccdr_record &b)
{
#define CDR_SAME(field)                                                                                       \
    if (!QTest::qCompare(a.field, b.field, #field, #field, __FILE__, __LINE__))                              \
        return false;
#define CDR_SAME_TEXT(field)                                                                                  \
    if (!QTest::qCompare(QByteArray(a.field), QByteArray(b.field), #field, #field, __FILE__, __LINE__))      \
        return false;
    CDR_RECORD_FIELDS(CDR_SAME, CDR_SAME_TEXT)
#undef CDR_SAME
#undef CDR_SAME_TEXT
    if (std::memcmp(a.reserved1, b.reserved1, sizeof a.reserved1) != 0 ||
        std::memcmp(a.reserved2, b.reserved2, sizeof a.reserved2) != 0) {
        QTest::qFail("reserved bytes differ", __FILE__, __LINE__);
        return false;
    }
    return true;
}

inline bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

inline QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// One column of the window's table as shown, top row first.
inline QStringList tableColumn(const Cfrm_main *window, int column)
{
    QAbstractItemModel *m = window->findChild<QTableView *>("cdrView")->model();
    QStringList texts;
    for (int row = 0; row < m->rowCount(); ++row)
        texts << m->index(row, column).data().toString();
    return texts;
}

// A window over the store and a scratch directory for files to open, as the
// reader tests share them.
struct Cwindow_fixture {
    QTemporaryDir dir;
    Cfrm_main *window = nullptr;

    bool setUp()
    {
        QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
        window = new Cfrm_main;
        return dir.isValid();
    }

    // Empties store and table between tests.
    void reset()
    {
        CdrDbDeleteAll();
        window->clearCdrRows();
    }

    // A file of these bytes in the scratch directory; empty when it failed.
    QString write(const QString &name, const QByteArray &bytes)
    {
        const QString path = dir.filePath(name);
        return writeFile(path, bytes) ? path : QString();
    }
};

// Opens the context menu of the cell at (row, column) as a right click
// does and picks the entry of that text (Esc when there is none); gives
// the texts of all its entries.
inline QStringList chooseFromCellMenu(QTableView *view, int row, int column, const QString &entry)
{
    const QRect cell = view->visualRect(view->model()->index(row, column));
    QStringList entries;
    QTimer::singleShot(50, [&]() {
        QMenu *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return;
        QAction *chosen = nullptr;
        for (QAction *a : menu->actions()) {
            entries << a->text();
            if (a->text() == entry)
                chosen = a;
        }
        if (chosen)
            menu->setActiveAction(chosen);
        QTest::keyClick(menu, chosen ? Qt::Key_Return : Qt::Key_Escape);
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, cell.center(), view->viewport()->mapToGlobal(cell.center()));
    QApplication::sendEvent(view->viewport(), &event);
    return entries;
}

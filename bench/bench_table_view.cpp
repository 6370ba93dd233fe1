// What the view class of the CDR table costs by itself: the memory a
// QTreeView (as the table is now) and a QTableView take for the same rows,
// and the time to lay them out and to paint a jump to the end.
//
//   bench_table_view [--rows N]        both views, each in a fresh process
//   bench_table_view --view tree|table N
//
// The model is the same for both and holds nothing per row, so that what
// grows with the rows is the view's own.

#include <QAbstractTableModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTableView>
#include <QTreeView>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "process_memory.h"

namespace {

class Cplain_rows : public QAbstractTableModel {
public:
    explicit Cplain_rows(int rows) : m_rows(rows) {}
    int rowCount(const QModelIndex &parent = QModelIndex()) const override { return parent.isValid() ? 0 : m_rows; }
    int columnCount(const QModelIndex &parent = QModelIndex()) const override { return parent.isValid() ? 0 : 13; }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role != Qt::DisplayRole)
            return QVariant();
        return QStringLiteral("2026-03-28 00:%1").arg(index.row() % 60, 2, 10, QLatin1Char('0'));
    }

private:
    int m_rows;
};

int runView(const char *kind, int rows)
{
    int argc = 1;
    char name[] = "bench_table_view";
    char *argv[] = {name, nullptr};
    QApplication app(argc, argv);
    Cplain_rows model(rows);
    const long before = statusKiB("VmRSS:");
    QAbstractItemView *view = nullptr;
    QTreeView *tree = nullptr;
    if (std::strcmp(kind, "tree") == 0) {
        tree = new QTreeView;
        tree->setRootIsDecorated(false);
        tree->setUniformRowHeights(true);
        view = tree;
    } else {
        QTableView *table = new QTableView;
        table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 4);
        table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        table->verticalHeader()->hide();
        view = table;
    }
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->resize(1000, 650);
    QElapsedTimer clock;
    clock.start();
    view->setModel(&model);
    view->show();
    if (tree)
        tree->doItemsLayout();
    view->repaint();
    QCoreApplication::processEvents();
    const double laidOut = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    const long after = statusKiB("VmRSS:");
    view->setFocus();
    clock.restart();
    QKeyEvent end(QEvent::KeyPress, Qt::Key_End, Qt::ControlModifier);
    QCoreApplication::sendEvent(view, &end);
    view->viewport()->repaint();
    const double toEnd = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    const bool atEnd = view->currentIndex().row() == rows - 1 &&
                       view->verticalScrollBar()->value() == view->verticalScrollBar()->maximum();
    std::printf("%-6s %10d rows: %8.1f MB added (%6.1f bytes a row), laid out and painted %.3f s, "
                "Ctrl+End painted %.4f s%s\n",
                kind, rows, static_cast<double>(after - before) / 1024.0,
                static_cast<double>(after - before) * 1024.0 / rows, laidOut, toEnd, atEnd ? "" : " (not at the end)");
    std::fflush(stdout);
    delete view;
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    if (argc == 4 && std::strcmp(argv[1], "--view") == 0)
        return runView(argv[2], std::atoi(argv[3]));
    int rows = 1000000;
    if (argc == 3 && std::strcmp(argv[1], "--rows") == 0)
        rows = std::atoi(argv[2]);
    else if (argc != 1) {
        std::fprintf(stderr, "usage: bench_table_view [--rows N]\n");
        return 2;
    }
    // A fresh process each, so that one view's freed memory does not hide
    // the other's.
    for (const char *kind : {"tree", "table"}) {
        const std::string command = std::string("\"") + argv[0] + "\" --view " + kind + " " + std::to_string(rows);
        if (std::system(command.c_str()) != 0)
            return 1;
    }
    return 0;
}

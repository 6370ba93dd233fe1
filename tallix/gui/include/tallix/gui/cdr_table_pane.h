// The main window's table of calls: the view, its model, and the menu of
// a cell, which asks for a filter or copies.
#pragma once

#include <QWidget>

#include <cstdint>
#include <functional>

#include "tallix/core/cdr_filter.h"

class Ccdr_model;
class Ccdr_store;
class Ccdr_table_view;
struct Ccdr_record;
struct Ccdr_texts;
struct Ccdr_view;

class Ccdr_table_pane : public QWidget {
    Q_OBJECT

public:
    // The rows of views come from store.
    Ccdr_table_pane(Ccdr_store &store, QWidget *parent);

    Ccdr_model *model() const { return m_model; }
    int rowCount() const;
    // A record's texts as the new row: on top, or below the others after
    // clear(false).
    void addRow(const Ccdr_texts &texts);
    // The same for a record; an invalid one is skipped.
    void addRecord(const Ccdr_record &record);
    void clear(bool lastOnTop = true);
    // The view's records in its order, in place of the rows; every row
    // keepGoing(rows so far) may stop it there, the rows so far shown.
    void fill(const Ccdr_view &view, const std::function<bool(int64_t)> &keepGoing);
    // The rows the store has gained, on top; at most every so often while
    // a load fills it, unless now.
    void takeNewRows(bool now = false);
    // The top row, with columns fitted to the rows in view.
    void showTopFitted();
    // The width that shows every column, fitted to its label, beside the
    // table's frame, its scroll bar and the margins.
    int fittedWidth();
    // The cell menu's filters are off while the store's commands are.
    void setFiltersEnabled(bool enabled) { m_filtersEnabled = enabled; }

signals:
    // A filter of the cell menu was chosen.
    void filterRequested(const Ccdr_filter &filter);

private slots:
    void showCellMenu(const QPoint &pos);

private:
    Ccdr_table_view *m_view;
    Ccdr_model *m_model;
    bool m_filtersEnabled = true;
};

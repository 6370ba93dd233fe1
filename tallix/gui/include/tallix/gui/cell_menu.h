// The menu of a table cell: the filters the core offers for it, then Copy.
#pragma once

#include <QPoint>

#include "tallix/core/cdr_filter.h"

class QAbstractItemView;

struct Ccell_menu_choice {
    enum What { NOTHING, COPY, FILTER } what = NOTHING;
    Ccdr_filter filter; // for FILTER
};

// Shows the menu of the cell at pos of view, its filters enabled only when
// canFilter, and says what was chosen.
Ccell_menu_choice AskCellMenu(QAbstractItemView *view, const QPoint &pos, bool canFilter);

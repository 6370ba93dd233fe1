// The criteria the table's cell menu offers for a cell: calls of its
// number or its line, of the numbers that begin as it does, and of its
// row's setup hour.
#pragma once

#include <string>
#include <vector>

#include "tallix/core/cdr_columns.h"
#include "tallix/core/cdr_filter.h"

struct Ccell_filter {
    std::string label;     // the menu's entry, UTF-8
    Ccdr_filter filter;    // what Query / Filter would be given
    bool groupStart;       // a separator goes before it
};

// For the cell of `column` in a row whose cells are `row`, by EcdrColumn
// (the texts the table shows): the entries in the menu's order; none for a
// cell that offers nothing to filter on.
std::vector<Ccell_filter> CdrCellFilters(const std::vector<std::string> &row, EcdrColumn column);

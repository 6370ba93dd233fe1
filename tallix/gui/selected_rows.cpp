/*
 * Writes the rows touched by a selection as tab-separated text: a line of column headers, then
 * each row once, whole and in the model's order.
 */
#include "tallix/gui/selected_rows.h"

#include <QAbstractItemModel>
#include <QItemSelectionModel>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "tallix/core/tsv_text.h"

QString SelectedRowsTsv(const QAbstractItemModel *model, const QItemSelectionModel *selection, int role)
{
    if (!model || !selection)
        return QString();

    // The selection is a few ranges, however many rows they hold.
    std::vector<std::pair<int, int>> ranges;
    for (const QItemSelectionRange &range : selection->selection())
        ranges.emplace_back(range.top(), range.bottom());
    // Nothing selected gives an empty text, without even the header line.
    if (ranges.empty())
        return QString();
    std::sort(ranges.begin(), ranges.end());

    const int columns = model->columnCount();
    std::vector<std::string> fields(static_cast<size_t>(columns));
    std::string text;
    for (int c = 0; c < columns; ++c)
        fields[static_cast<size_t>(c)] = model->headerData(c, Qt::Horizontal).toString().toStdString();
    CdrAppendTsvLine(text, fields);
    int next = 0; // the first row not yet written
    for (const auto &range : ranges) {
        // Ranges can overlap: after rows 2 to 5, next is 6, so a range of 4 to 7 adds only 6 and
        // 7.
        for (int r = std::max(range.first, next); r <= range.second; ++r) {
            for (int c = 0; c < columns; ++c)
                fields[static_cast<size_t>(c)] = model->index(r, c).data(role).toString().toStdString();
            CdrAppendTsvLine(text, fields);
        }
        // A range inside an earlier one must not move next back: 3 to 4 after 2 to 9 leaves it at
        // 10.
        next = std::max(next, range.second + 1);
    }
    return QString::fromStdString(text);
}

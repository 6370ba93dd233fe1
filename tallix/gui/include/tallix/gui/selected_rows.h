// The rows selected in a view, as text that spreadsheets paste into cells.
#pragma once

#include <QString>
#include <Qt>

class QAbstractItemModel;
class QItemSelectionModel;

// The selected rows, top first, under a line of the column headers:
// tab-separated, quoted where a value needs it, every column of each row
// given by the model's data for role. Empty without a selection.
QString SelectedRowsTsv(const QAbstractItemModel *model, const QItemSelectionModel *selection,
                        int role = Qt::DisplayRole);

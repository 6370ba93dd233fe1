// The CDR table as people read it and copy from it.
#pragma once

#include <QString>
#include <QTableView>

// Rows are selected whole, several at a time (click, Shift, Ctrl, Ctrl+A);
// Ctrl+C copies them as spreadsheets paste them. A cell too narrow for its
// text shows the whole text as a tooltip. Every row is one line of text,
// all as high: a table view keeps nothing of its own for a row but its
// height in the hidden row header, where a tree view keeps an item of some
// 45 bytes, which a month of rows cannot afford.
class Ccdr_table_view : public QTableView {
    Q_OBJECT

public:
    // Columns never grow wider than this when fitted.
    enum { MAX_FITTED_WIDTH = 360 };

    explicit Ccdr_table_view(QWidget *parent);

    // Shows the top row and fits every column to its header and to the
    // rows that then are in view: never more than a screenful is measured.
    void showTopFitted();
    // The selected rows, top first, under a line of the column headers:
    // tab-separated, quoted where a value needs it. Empty without a selection.
    QString selectedRowsText() const;

public slots:
    void copySelectedRows();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool viewportEvent(QEvent *event) override;

private:
    // The width a cell's whole text needs.
    int neededWidth(const QModelIndex &index) const;
};

// The CDR table's model: the store's records a view selects, read from the
// store as they are looked at, and rows of texts given to it.
#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <QTimer>
#include <QVector>

#include <cstdint>
#include <functional>
#include <string>

#include "tallix/core/cdr_columns.h"
#include "tallix/core/given_rows.h"
#include "tallix/core/store_rows.h"

class Ccdr_store;
struct Ccdr_texts;
struct Ccdr_view;

// The store's rows a view selects (see Cstore_rows) and rows given as
// texts (see Cgiven_rows). While the store cannot answer at once, a row not
// kept shows empty and is painted again once it can.
//
// Given rows (addRow) are added last on top (newest first, the store's
// order) or first added on top (an order the view sorted), at O(1) a row;
// a QString is made only for a cell that is looked at. Given rows show
// above the store's when the last added is on top, else below them.
//
// Read-only, flat, not sortable: a view's order is the store's.
class Ccdr_model : public QAbstractTableModel {
    Q_OBJECT

public:
    enum { COLUMNS = CDR_COLUMNS };

    // Rows that a block of the store's rows holds, and blocks kept.
    enum { BLOCK_ROWS = Cstore_rows::BLOCK_ROWS, BLOCKS_KEPT = Cstore_rows::BLOCKS_KEPT };

    // store: where the rows of views come from; none for given rows alone.
    explicit Ccdr_model(QObject *parent = nullptr, Ccdr_store *store = nullptr);
    ~Ccdr_model() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant &value,
                       int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // Adds a row: on top, or below the others after clear(false); cells[i]
    // is column i's text, none longer than 255 bytes.
    void addRow(const char *const cells[COLUMNS]);
    // The same for a record's texts, each in its column's place.
    void addRow(const Ccdr_texts &texts);
    // Empties the table; rows added from now on go on top, or below the
    // others when lastOnTop is false. The store's rows from now on are
    // those it gains after its last one now.
    void clear(bool lastOnTop = true);

    // Shows the view's records in place of the store's rows shown, last on
    // top unless the view is shown as given, their ids read as the store
    // gives them; every row keepGoing(rows so far) may stop it there, the
    // rows so far shown. A view of a tbl_cdr without row ids
    // has its rows kept whole, as given rows. False when the store refused
    // the view (why in error).
    bool showView(const Ccdr_view &view, const std::function<bool(int64_t)> &keepGoing,
                  std::string *error = nullptr);
    // Shows the rows the store has gained since, as the view of all records
    // shows them; at most every so often (a view lays its rows out anew
    // each time) unless now. While a load fills the store, in its thread.
    void takeNewRows(bool now = false);
    // Rows of the store's shown.
    int storeRowCount() const { return static_cast<int>(m_rows.size()); }
    // Bytes spent on finding the store's rows again.
    size_t rowidBytes() const { return m_rows.bytes(); }

    // Between these, added rows are kept but announced to views only at
    // endBatch(), all at once: one signal instead of one per row.
    void beginBatch();
    void endBatch();
    // Rows held, a running batch's included: rowCount() counts only those
    // announced to views.
    int heldRowCount() const { return static_cast<int>(m_given.size()); }

private slots:
    // The store can answer again: the rows that showed empty are painted.
    void retryMissed();

private:
    // The display row's place among the store's rows; -1 for a given row.
    int64_t storePlace(int displayRow) const;
    // The given row's place in the order added; -1 for a store row.
    int64_t givenPlace(int displayRow) const;

    QVector<QString> m_headers;
    Cgiven_rows m_given;
    int m_shown = 0; // given rows announced to views
    int m_batchDepth = 0;
    bool m_lastOnTop = true;
    // Read from as views are painted.
    mutable Cstore_rows m_rows;
    QTimer *m_retry;
};

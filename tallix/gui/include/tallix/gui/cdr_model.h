// The CDR table's model: the store's records a view selects, read from the
// store as they are looked at, and rows of texts given to it.
#pragma once

#include <QAbstractTableModel>
#include <QElapsedTimer>
#include <QString>
#include <QTimer>
#include <QVector>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tallix/core/cdr_columns.h"
#include "zub3/zub_big_mem.h"

class Ccdr_store;
struct Ccdr_texts;
struct Ccdr_view;

// The store's rows are known by their row ids alone (8 bytes a row), in
// the order the view gave them; their cells are read from the store a
// block of rows at a time, made into the table's texts as the column table
// says, and kept for a few dozen blocks. While the store cannot answer at
// once (its indexes are being built, the SQL console runs a statement), a
// row not kept shows empty and is painted again once it can.
//
// Rows given as texts (addRow) are kept whole: added last on top (newest
// first, the store's order) or first added on top (an order the view
// sorted), at O(1) a row. Each row's cell texts (UTF-8) lie back to back in
// large blocks; a QString is made only for a cell that is looked at. Cells
// of digits and a few signs (numbers, addresses) are kept two characters to
// a byte, date-times as numbers, and a date-time on the same day as the one
// before it in its row as its time of day alone. Given rows show above the
// store's when the last added is on top, else below them.
//
// Read-only, flat, not sortable: a view's order is the store's.
class Ccdr_model : public QAbstractTableModel {
    Q_OBJECT

public:
    enum { COLUMNS = CDR_COLUMNS };

    // Rows that a block of the store's rows holds, and blocks kept.
    enum { BLOCK_ROWS = 256, BLOCKS_KEPT = 32 };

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
    int storeRowCount() const { return static_cast<int>(m_rowids.size()); }
    // Bytes spent on finding the store's rows again.
    size_t rowidBytes() const { return m_rowids.bytes(); }

    // Between these, added rows are kept but announced to views only at
    // endBatch(), all at once: one signal instead of one per row.
    void beginBatch();
    void endBatch();
    // Rows held, a running batch's included: rowCount() counts only those
    // announced to views.
    int heldRowCount() const { return static_cast<int>(m_rowOffsets.size()); }

private:
    // Row ids in order: while each is one more than the one before (every
    // record in the store's order, as Open and Query / All show them) only
    // the first and the count, else each of them.
    class Crowids {
    public:
        size_t size() const { return m_ids.empty() ? m_count : m_ids.size(); }
        int64_t at(size_t place) const { return m_ids.empty() ? m_first + static_cast<int64_t>(place) : m_ids[place]; }
        void append(int64_t rowid);
        void clear();
        void swap(Crowids &other);
        // Holds no more room than its ids take.
        void trim() { m_ids.shrink_to_fit(); }
        size_t bytes() const { return m_ids.capacity() * sizeof(int64_t); }

    private:
        std::vector<int64_t, Czub_big_allocator<int64_t>> m_ids;
        int64_t m_first = 0;
        size_t m_count = 0;
    };

private slots:
    // The store can answer again: the rows that showed empty are painted.
    void retryMissed();

private:
    struct Cblock {
        size_t first = 0; // the place of its first row among m_rowids
        std::vector<QString> cells; // row by row, the table's columns in order
        quint64 used = 0;
    };
    // The display row's place among m_rowids; -1 for a given row.
    int64_t storePlace(int displayRow) const;
    // The given row's display row among the given ones; -1 for a store row.
    int givenRow(int displayRow) const;
    QVariant storeCell(size_t place, int column) const;
    const Cblock *blockOf(size_t place) const;
    void forgetBlocks();
    QVariant givenCell(int displayRow, int column) const;
    const unsigned char *rowAt(int displayRow) const;
    unsigned char *reserveRow(size_t bytes);
    void freeBlocks();

    QVector<QString> m_headers;
    // Rows lie in pieces of a block and never cross a piece's end, so a row
    // is found by its piece, looked up among the pieces' first rows, and
    // its two-byte offset in that piece: far less than a pointer per row.
    std::vector<unsigned char *> m_blocks;
    std::vector<int> m_pieceFirstRows; // piece p: block p / pieces a block, in order
    size_t m_pieceUsed;
    std::vector<uint16_t, Czub_big_allocator<uint16_t>> m_rowOffsets; // in the order added
    int m_shown;     // given rows announced to views
    int m_batchDepth;
    bool m_lastOnTop = true;

    Ccdr_store *m_store;
    Crowids m_rowids; // in the view's order
    int64_t m_lastRowid = 0; // takeNewRows: the rows after this one are new
    mutable std::vector<Cblock> m_cache;
    mutable quint64 m_uses = 0;
    mutable bool m_missed = false;
    QTimer *m_retry;
    QElapsedTimer m_sinceTaken;
};

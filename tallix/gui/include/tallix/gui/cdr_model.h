// The CDR table's model: many rows of 13 short texts, kept compactly.
#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <QVector>

#include <cstdint>
#include <vector>

#include "tallix/core/cdr_columns.h"
#include "zub3/zub_big_mem.h"

// Rows are stored in the order added and shown either last added on top
// (newest first, the store's order) or first added on top (an order the
// view sorted): adding a row costs O(1) both ways. Each row's cell texts
// (UTF-8, as the records hold them) lie back to back in large blocks; a
// QString is made only for a cell that is looked at. Read-only, flat, not
// sortable. Cells of digits and a few signs (numbers, addresses) are kept
// two characters to a byte, date-times as numbers, and a date-time on the
// same day as the one before it in its row as its time of day alone.
class Ccdr_model : public QAbstractTableModel {
    Q_OBJECT

public:
    enum { COLUMNS = CDR_COLUMNS };

    explicit Ccdr_model(QObject *parent = nullptr);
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
    // Empties the table; rows added from now on go on top, or below the
    // others when lastOnTop is false.
    void clear(bool lastOnTop = true);

    // Between these, added rows are kept but announced to views only at
    // endBatch(), all at once: one signal instead of one per row.
    void beginBatch();
    void endBatch();
    // Rows held, a running batch's included: rowCount() counts only those
    // announced to views.
    int heldRowCount() const { return static_cast<int>(m_rowOffsets.size()); }

private:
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
    int m_shown;     // rows announced to views
    int m_batchDepth;
    bool m_lastOnTop = true;
};

#include "tallix/gui/cdr_model.h"

#include "tallix/core/cdr_store.h"
#include "tallix/core/cdr_view.h"

Ccdr_model::Ccdr_model(QObject *parent, Ccdr_store *store)
    : QAbstractTableModel(parent), m_headers(COLUMNS), m_rows(store), m_retry(new QTimer(this))
{
    m_retry->setSingleShot(true);
    m_retry->setInterval(Cstore_rows::RETRY_MS);
    connect(m_retry, &QTimer::timeout, this, &Ccdr_model::retryMissed);
}

Ccdr_model::~Ccdr_model() = default;

int Ccdr_model::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_shown + storeRowCount();
}

int Ccdr_model::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : COLUMNS;
}

int64_t Ccdr_model::storePlace(int displayRow) const
{
    const int stored = storeRowCount();
    if (m_lastOnTop)
        return displayRow < m_shown ? -1 : stored - 1 - (displayRow - m_shown);
    return displayRow < stored ? displayRow : -1;
}

int64_t Ccdr_model::givenPlace(int displayRow) const
{
    if (m_lastOnTop)
        return displayRow < m_shown ? m_shown - 1 - displayRow : -1;
    return displayRow >= storeRowCount() ? displayRow - storeRowCount() : -1;
}

QVariant Ccdr_model::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.parent().isValid() || index.row() >= rowCount() || index.column() >= COLUMNS)
        return QVariant();
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return QVariant();
    const int64_t place = storePlace(index.row());
    if (place < 0) {
        const std::string text = m_given.cell(static_cast<size_t>(givenPlace(index.row())), index.column());
        return QString::fromUtf8(text.data(), static_cast<int>(text.size()));
    }
    const std::string *text = m_rows.cell(static_cast<size_t>(place), index.column());
    if (!text) {
        if (!m_retry->isActive())
            m_retry->start();
        return QString();
    }
    return QString::fromUtf8(text->data(), static_cast<int>(text->size()));
}

void Ccdr_model::retryMissed()
{
    if (m_rows.takeMissed() && rowCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, COLUMNS - 1), {Qt::DisplayRole});
}

QVariant Ccdr_model::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && section >= 0 && section < COLUMNS &&
        (role == Qt::DisplayRole || role == Qt::EditRole))
        return m_headers[section];
    return QAbstractTableModel::headerData(section, orientation, role);
}

bool Ccdr_model::setHeaderData(int section, Qt::Orientation orientation, const QVariant &value, int role)
{
    if (orientation != Qt::Horizontal || section < 0 || section >= COLUMNS ||
        (role != Qt::DisplayRole && role != Qt::EditRole))
        return false;
    m_headers[section] = value.toString();
    emit headerDataChanged(orientation, section, section);
    return true;
}

Qt::ItemFlags Ccdr_model::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

void Ccdr_model::addRow(const char *const cells[COLUMNS])
{
    m_given.add(cells);
    if (m_batchDepth > 0)
        return;
    const int at = m_lastOnTop ? 0 : storeRowCount() + m_shown;
    // Held already, the row reaches views only as m_shown grows, as a
    // batch's rows do.
    beginInsertRows(QModelIndex(), at, at);
    ++m_shown;
    endInsertRows();
}

void Ccdr_model::addRow(const Ccdr_texts &texts)
{
    const char *cells[COLUMNS];
    for (int c = 0; c < CDR_COLUMNS; ++c)
        cells[kCdrColumns[c].tablePos] = texts.cell[c];
    addRow(cells);
}

void Ccdr_model::clear(bool lastOnTop)
{
    beginResetModel();
    m_lastOnTop = lastOnTop;
    m_given.clear();
    m_shown = 0;
    m_rows.clear();
    endResetModel();
}

bool Ccdr_model::showView(const Ccdr_view &view, const std::function<bool(int64_t)> &keepGoing, std::string *error)
{
    clear(!view.shownAsGiven);
    if (!m_rows.store())
        return false;
    Crow_ids coming;
    bool read = m_rows.readView(view, keepGoing, coming, error);
    const int count = static_cast<int>(coming.size());
    if (count > 0) {
        beginInsertRows(QModelIndex(), m_lastOnTop ? m_shown : 0, m_shown + count - 1);
        m_rows.adopt(coming);
        endInsertRows();
    }
    if (read || count > 0)
        return read;
    // A tbl_cdr without row ids (a view made in its place in the SQL
    // console) has its rows kept whole instead.
    int64_t rows = 0;
    beginBatch();
    read = m_rows.store()->forEachRecord(
        view,
        [&](const Ccdr_record &record) {
            if (!record.isValid())
                return true;
            Ccdr_texts texts;
            texts.make(record);
            addRow(texts);
            return keepGoing(++rows);
        },
        error);
    endBatch();
    return read;
}

void Ccdr_model::takeNewRows(bool now)
{
    std::vector<int64_t> coming;
    if (!m_rows.readNewRows(now, coming))
        return;
    const int count = static_cast<int>(coming.size());
    // Last on top, the new rows come above the store's others, below the
    // given ones; else after the store's others.
    const int at = m_lastOnTop ? m_shown : storeRowCount();
    beginInsertRows(QModelIndex(), at, at + count - 1);
    m_rows.append(coming);
    endInsertRows();
}

void Ccdr_model::beginBatch()
{
    ++m_batchDepth;
}

void Ccdr_model::endBatch()
{
    if (m_batchDepth == 0 || --m_batchDepth > 0)
        return;
    const int pending = heldRowCount() - m_shown;
    if (pending <= 0)
        return;
    // The pending rows are stored after the shown ones, so they become
    // display rows 0 .. pending-1 and the shown rows move down as a block,
    // or, first added on top, the rows below the shown ones.
    const int at = m_lastOnTop ? 0 : storeRowCount() + m_shown;
    beginInsertRows(QModelIndex(), at, at + pending - 1);
    m_shown = heldRowCount();
    endInsertRows();
}

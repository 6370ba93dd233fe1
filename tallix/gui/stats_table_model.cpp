/*
 * Serves a statistics table to a Qt view as text cells and derives sort keys from that same text.
 * setTable replaces the whole table inside a model reset, and the counts, headers and cells are
 * read from the held copy. For SortRole, data asks itself for the display text and, past the first
 * column, parses it with figureValue. The key is a string either way, so a plain string comparison
 * puts signed figures, percentages and durations in order of size.
 */
#include "tallix/gui/stats_table_model.h"

#include <QRegularExpression>

namespace {

// A figure's text as a number; not valid for other texts.
QVariant figureValue(QString text)
{
    text.remove(QLatin1Char(' '));
    static const QRegularExpression kFigure(
        QStringLiteral("^([+-]?)(?:(\\d+)d)?(\\d+(?:\\.\\d+)?)((?::\\d\\d)*)(%|pp)?$"));
    const QRegularExpressionMatch match = kFigure.match(text);
    if (!match.hasMatch())
        return QVariant();
    double value = match.captured(3).toDouble();
    // h:mm:ss or m:ss: each part after a colon is sixty of the next.
    const QStringList parts = match.captured(4).split(QLatin1Char(':'), Qt::SkipEmptyParts);
    // "1d 2:03:04" starts at 2, becomes 2 * 60 + 3 = 123, then 123 * 60 + 4 = 7384; the day then
    // adds 86400, giving 93784.
    for (const QString &part : parts)
        value = value * 60 + part.toDouble();
    if (!match.captured(2).isEmpty())
        value += match.captured(2).toDouble() * 86400;
    return match.captured(1) == QLatin1String("-") ? -value : value;
}

} // namespace

Cstats_table_model::Cstats_table_model(bool figuresRight, QObject *parent)
    : QAbstractTableModel(parent), m_figuresRight(figuresRight)
{
}

void Cstats_table_model::setTable(const Ccdr_stats_table &table)
{
    beginResetModel();
    m_table = table;
    endResetModel();
}

int Cstats_table_model::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_table.rows.size());
}

int Cstats_table_model::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_table.header.size());
}

QVariant Cstats_table_model::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount())
        return QVariant();
    if (role == Qt::DisplayRole) {
        const std::vector<std::string> &row = m_table.rows[static_cast<size_t>(index.row())];
        const size_t column = static_cast<size_t>(index.column());
        // A row may be shorter than the header; its missing cells show as empty text.
        return column < row.size() ? QString::fromUtf8(row[column].c_str()) : QString();
    }
    if (role == SortRole) {
        const QString text = data(index, Qt::DisplayRole).toString();
        // The first column sorts as text even where it looks like a number. Adding 1e15 keeps
        // negative figures positive, so zero-padded keys compare correctly: -5 gives
        // 999999999999995, below 1000000000000005 for 5.
        const QVariant value = index.column() > 0 ? figureValue(text) : QVariant();
        // Numbers first, by value; then texts.
        return value.isValid() ? QVariant(QStringLiteral("0%1").arg(value.toDouble() + 1e15, 30, 'f', 3, QLatin1Char('0')))
                               : QVariant(QLatin1Char('1') + text);
    }
    if (role == Qt::TextAlignmentRole && index.column() > 0 && m_figuresRight)
        return QVariant(Qt::AlignRight | Qt::AlignVCenter);
    return QVariant();
}

QVariant Cstats_table_model::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= columnCount())
        return QVariant();
    return QString::fromUtf8(m_table.header[static_cast<size_t>(section)].c_str());
}

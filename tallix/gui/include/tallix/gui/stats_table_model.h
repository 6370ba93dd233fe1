// One table of the statistics window: the cells the core made, read-only.
#pragma once

#include <QAbstractTableModel>

#include "tallix/core/cdr_stats_report.h"

// The first column names the row (an hour, a line, a number); the others
// are figures, aligned to the right when told. SortRole gives a figure's
// number, what "1 000", "12:15", "6 d 09:51:05" or "66.7%" stands for, so
// that a sorted table orders figures by value; a text (a name, a dash)
// sorts after the numbers.
class Cstats_table_model : public QAbstractTableModel {
    Q_OBJECT

public:
    enum { SortRole = Qt::UserRole + 1 };

    explicit Cstats_table_model(bool figuresRight, QObject *parent = nullptr);

    void setTable(const Ccdr_stats_table &table);
    const Ccdr_stats_table &table() const { return m_table; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    bool m_figuresRight;
    Ccdr_stats_table m_table;
};

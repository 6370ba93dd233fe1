// The SQL console's list of what the store holds: each table and view with
// its columns (and their declared types) and each table's indexes.
// Double-clicking an entry offers its name for the input.
#pragma once

#include <QString>
#include <QTreeWidget>

#include <vector>

#include "tallix/core/store_schema.h"

class QTreeWidgetItem;

class Csql_schema_list : public QTreeWidget {
    Q_OBJECT

public:
    explicit Csql_schema_list(QWidget *parent = nullptr);

    // Shows these tables. The same tables as shown leave the list as it
    // is; new ones keep the entries the user folded, folded.
    void showTables(const std::vector<Cstore_table> &tables);

    // The text an entry gives the input: its name as a statement types it.
    static QString nameOf(const QTreeWidgetItem *item);

signals:
    // An entry was double-clicked: name as a statement types it.
    void nameChosen(const QString &name);

private slots:
    void onDoubleClicked(QTreeWidgetItem *item);

private:
    std::vector<Cstore_table> m_shown;
};

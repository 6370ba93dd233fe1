/*
 * Shows tables and views as a tree, with their columns and indexes beneath, and emits nameChosen
 * when an entry is double-clicked. showTables rebuilds the tree when the list differs from the one
 * in m_shown, and keeps folded tables folded. Each entry stores its name as typed in a statement
 * under kNameRole; that is the text emitted and, for top-level entries, the key by which folding
 * is carried over.
 */
#include "tallix/gui/sql_schema_list.h"

#include <QFont>
#include <QHeaderView>
#include <QSet>
#include <QStringList>

namespace {

// Where an entry keeps the name it gives the input.
const int kNameRole = Qt::UserRole + 1;

// As the console converts the texts it shows and runs.
QString text(const std::string &text)
{
    return QString::fromLocal8Bit(text.data(), static_cast<int>(text.size()));
}

// With a null parent the entry belongs to no tree until the caller adds it; otherwise the parent
// owns it.
QTreeWidgetItem *entry(QTreeWidgetItem *parent, const QString &name, const QString &kind, const std::string &typed)
{
    QTreeWidgetItem *item = new QTreeWidgetItem(parent, QStringList{name, kind});
    item->setData(0, kNameRole, text(typed));
    item->setToolTip(0, name);
    item->setToolTip(1, kind);
    return item;
}

// A top-level entry's key, to find it again after the list was rebuilt.
QString tableKey(const QTreeWidgetItem *item)
{
    return item->data(0, kNameRole).toString();
}

} // namespace

Csql_schema_list::Csql_schema_list(QWidget *parent) : QTreeWidget(parent)
{
    setColumnCount(2);
    setHeaderLabels({tr("Name"), tr("Type")});
    header()->setStretchLastSection(true);
    setRootIsDecorated(true);
    setUniformRowHeights(true);
    // A double click gives the name to the input, and folds nothing.
    setExpandsOnDoubleClick(false);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    connect(this, SIGNAL(itemDoubleClicked(QTreeWidgetItem *, int)), this, SLOT(onDoubleClicked(QTreeWidgetItem *)));
}

void Csql_schema_list::showTables(const std::vector<Cstore_table> &tables)
{
    // The count is compared too because QTreeWidget::clear() can empty the tree without touching
    // m_shown.
    if (tables == m_shown && topLevelItemCount() == static_cast<int>(tables.size()))
        return;
    // The folded tables are remembered, not the open ones, so a table new to the list starts open.
    // This has to happen before clear() deletes the items.
    QSet<QString> folded;
    for (int i = 0; i < topLevelItemCount(); ++i) {
        if (!topLevelItem(i)->isExpanded())
            folded.insert(tableKey(topLevelItem(i)));
    }

    clear();
    for (const Cstore_table &table : tables) {
        QString kind = table.view ? tr("view") : tr("table");
        // A table of a schema "temp" reads "table in temp"; those of "main" go without.
        if (table.schema != "main")
            kind += tr(" in %1").arg(text(table.schema));
        QTreeWidgetItem *top = entry(nullptr, text(table.name), kind, SqlTableNameAsTyped(table));
        for (const Cstore_column &column : table.columns)
            entry(top, text(column.name), text(column.declared), SqlNameAsTyped(column.name));
        for (const Cstore_index &index : table.indexes) {
            QStringList keys;
            for (const std::string &key : index.columns)
                keys << (key.empty() ? tr("(expression)") : text(key));
            // An index on column a and an expression reads "index (a, (expression))", as an empty
            // key name stands for the expression.
            const QString kindOfIndex = (index.unique ? tr("unique index (%1)") : tr("index (%1)"))
                                            .arg(keys.join(QStringLiteral(", ")));
            QTreeWidgetItem *item = entry(top, text(index.name), kindOfIndex, SqlNameAsTyped(index.name));
            // Told apart from the columns at a glance.
            QFont font = item->font(0);
            font.setItalic(true);
            item->setFont(0, font);
        }
        addTopLevelItem(top);
        // Only after addTopLevelItem: an item outside a tree ignores setExpanded.
        top->setExpanded(!folded.contains(tableKey(top)));
    }
    m_shown = tables;
    // Done last, when the names to be measured are in place.
    resizeColumnToContents(0);
}

QString Csql_schema_list::nameOf(const QTreeWidgetItem *item)
{
    return item ? item->data(0, kNameRole).toString() : QString();
}

void Csql_schema_list::onDoubleClicked(QTreeWidgetItem *item)
{
    const QString name = nameOf(item);
    if (!name.isEmpty())
        emit nameChosen(name);
}

// The SQL console's panes beside its transcript: the last result as a grid
// under it, the store's tables and views in a list at the side.
#include "tallix/gui/frm_sql_query.h"

#include <QLabel>
#include <QSplitter>
#include <QTextCursor>
#include <QTextEdit>

#include "tallix/core/cdr_store.h"
#include "tallix/core/store_schema.h"
#include "tallix/gui/message_input.h"
#include "tallix/gui/sql_result_grid.h"
#include "tallix/gui/sql_schema_list.h"

namespace {

// The console's first size: room for the transcript, a grid of a few
// columns and the list of tables side by side.
const QSize kFirstSize(960, 680);

} // namespace

QWidget *Cfrm_sql_query::buildPanes(QWidget *transcript)
{
    m_grid = new Csql_result_grid(this);
    m_grid->setObjectName(QStringLiteral("resultGrid"));
    m_schemaList = new Csql_schema_list(this);
    m_schemaList->setObjectName(QStringLiteral("schemaList"));
    connect(m_schemaList, SIGNAL(nameChosen(QString)), this, SLOT(insertName(QString)));

    QSplitter *results = new QSplitter(Qt::Vertical, this);
    results->setChildrenCollapsible(false);
    results->addWidget(transcript);
    results->addWidget(m_grid);
    results->setStretchFactor(0, 1);
    results->setStretchFactor(1, 1);

    QSplitter *panes = new QSplitter(Qt::Horizontal, this);
    panes->setChildrenCollapsible(false);
    panes->addWidget(results);
    panes->addWidget(m_schemaList);
    panes->setStretchFactor(0, 3);
    panes->setStretchFactor(1, 1);
    // The list as wide as a column name and its type, the rest for the
    // results.
    panes->setSizes({kFirstSize.width() - 260, 260});
    resize(kFirstSize);
    return panes;
}

QLabel *Cfrm_sql_query::buildKeysHint()
{
    QLabel *hint = new QLabel(tr("Ctrl+Return or F5 runs \u00b7 Ctrl+Up/Down recalls \u00b7 Esc stops"), this);
    hint->setObjectName(QStringLiteral("label_consoleKeys"));
    hint->setStyleSheet(QStringLiteral("color: #707070;"));
    hint->setWordWrap(true);
    return hint;
}

void Cfrm_sql_query::refreshSchema()
{
    // Never while a statement holds the store: its connection serves one
    // thread at a time.
    if (isRunning() || m_store->statementRunning())
        return;
    m_schemaList->showTables(CdrStoreSchema(*m_store));
}

void Cfrm_sql_query::insertName(const QString &name)
{
    inputEdit->insertPlainText(name);
    inputEdit->setFocus(Qt::OtherFocusReason);
}

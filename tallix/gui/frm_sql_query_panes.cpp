// The SQL console's panes beside its transcript: the last result as a grid
// under it, the store's tables and views in a list at the side, the input
// with its buttons below.
#include "tallix/gui/frm_sql_query.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>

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

QWidget *Cfrm_sql_query::buildInputPanel()
{
    QWidget *inputPanel = new QWidget(this);
    inputPanel->setStyleSheet(QStringLiteral("border: 1px solid #E0E0E0; border-radius: 4px;"));

    inputEdit = new MessageInput(inputPanel);
    inputEdit->setMinimumHeight(80);
    inputEdit->setMaximumHeight(120);
    inputEdit->setStyleSheet(
        QStringLiteral("QTextEdit {background-color: white;border-radius: 4px;border: none;padding: 8px;}"));
    QWidget *buttonBar = new QWidget(inputPanel);
    buttonBar->setStyleSheet(QStringLiteral("border: none;"));
    m_queryButton = new QPushButton(QStringLiteral("Query"), buttonBar);
    m_queryButton->setStyleSheet(QStringLiteral(
        "QPushButton {background-color: #07C160;color: white;border-radius: 4px;padding: 6px 12px;min-width: 60px;}"
        "QPushButton:hover {background-color: #06AD56;}"
        "QPushButton:disabled {background-color: #A0A0A0;}"));
    m_saveButton = new QPushButton(QStringLiteral("Save result as ..."), buttonBar);
    m_saveButton->setStyleSheet(QStringLiteral(
        "QPushButton {background-color: #F2F2F2;color: #303030;border-radius: 4px;padding: 6px 12px;}"
        "QPushButton:hover {background-color: #E6E6E6;}"
        "QPushButton:disabled {color: #A0A0A0;}"));
    m_progress = new QProgressBar(buttonBar);
    m_progress->setRange(0, SAVE_PROGRESS_STEPS);
    m_progress->hide();
    QHBoxLayout *buttonLayout = new QHBoxLayout(buttonBar);
    buttonLayout->addWidget(m_saveButton);
    buttonLayout->addStretch(0);
    buttonLayout->addWidget(m_progress);
    buttonLayout->addWidget(m_queryButton);
    connect(m_queryButton, SIGNAL(released()), this, SLOT(queryOrStop()));
    QVBoxLayout *panelLayout = new QVBoxLayout(inputPanel);
    panelLayout->setContentsMargins(8, 8, 8, 8);
    panelLayout->addWidget(inputEdit);
    panelLayout->addWidget(buttonBar, 0, Qt::AlignBottom);
    connect(inputEdit, SIGNAL(sigCtrlEnterPressed()), this, SLOT(querySQL()));
    connect(inputEdit, SIGNAL(sigCtrlUpPressed()), this, SLOT(recallOlder()));
    connect(inputEdit, SIGNAL(sigCtrlDownPressed()), this, SLOT(recallNewer()));

    return inputPanel;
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
    if (isRunning() || m_console.store().statementRunning())
        return;
    m_schemaList->showTables(CdrStoreSchema(m_console.store()));
}

void Cfrm_sql_query::insertName(const QString &name)
{
    inputEdit->insertPlainText(name);
    inputEdit->setFocus(Qt::OtherFocusReason);
}

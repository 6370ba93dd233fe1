#include "tallix/gui/frm_sql_query.h"

#include <QByteArray>
#include <QColor>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>

#include <string>
#include <vector>

#include "tallix/core/cdr_store.h"
#include "tallix/core/sql_runner.h"
#include "tallix/gui/message_input.h"
#include "zub3/zub_str.h"

namespace {

const QColor kStatementColour(245, 255, 250);
const QColor kResultColour(255, 245, 238);

QTextBlockFormat backgroundFormat(const QColor &colour)
{
    // A fresh format, so whatever the block had before is replaced.
    QTextBlockFormat format;
    format.setBackground(QBrush(colour, Qt::SolidPattern));
    return format;
}

} // namespace

Cfrm_sql_query::Cfrm_sql_query(QWidget *parent)
    : QDialog(parent, Qt::WindowCloseButtonHint | Qt::WindowSystemMenuHint)
{
    setWindowTitle(QStringLiteral("Query SQL"));

    setMinimumSize(400, 500);
    setContextMenuPolicy(Qt::NoContextMenu);
    outputEdit = new QTextEdit(this);
    outputEdit->setReadOnly(true);
    outputEdit->setLineWrapMode(QTextEdit::NoWrap);
    // Nobody edits the transcript, and undo records of a large result would
    // cost as much memory and time as the result itself.
    outputEdit->setUndoRedoEnabled(false);
    QWidget *inputPanel = new QWidget(this);
    inputPanel->setStyleSheet(QStringLiteral("border: 1px solid #E0E0E0; border-radius: 4px;"));

    inputEdit = new MessageInput(inputPanel);
    inputEdit->setMinimumHeight(80);
    inputEdit->setMaximumHeight(120);
    inputEdit->setStyleSheet(
        QStringLiteral("QTextEdit {background-color: white;border-radius: 4px;border: none;padding: 8px;}"));
    QWidget *buttonBar = new QWidget(inputPanel);
    buttonBar->setStyleSheet(QStringLiteral("border: none;"));
    QPushButton *queryButton = new QPushButton(QStringLiteral("Query"), buttonBar);
    queryButton->setStyleSheet(QStringLiteral(
        "QPushButton {background-color: #07C160;color: white;border-radius: 4px;padding: 6px 12px;min-width: 60px;}"
        "QPushButton:hover {background-color: #06AD56;}"
        "QPushButton:disabled {background-color: #A0A0A0;}"));
    QHBoxLayout *buttonLayout = new QHBoxLayout(buttonBar);
    buttonLayout->addStretch(0);
    buttonLayout->addWidget(queryButton);
    connect(queryButton, SIGNAL(released()), this, SLOT(querySQL()));
    QVBoxLayout *panelLayout = new QVBoxLayout(inputPanel);
    panelLayout->setContentsMargins(8, 8, 8, 8);
    panelLayout->addWidget(inputEdit);
    panelLayout->addWidget(buttonBar, 0, Qt::AlignBottom);
    connect(inputEdit, SIGNAL(sigCtrlEnterPressed()), this, SLOT(querySQL()));

    QVBoxLayout *dialogLayout = new QVBoxLayout(this);
    dialogLayout->setContentsMargins(8, 8, 8, 8);
    dialogLayout->addWidget(outputEdit);
    dialogLayout->addWidget(inputPanel, 0, Qt::AlignBottom);

    // So that the user can type at once when the console first shows.
    inputEdit->setFocus(Qt::OtherFocusReason);
}

void Cfrm_sql_query::querySQL()
{
    const QByteArray typed = inputEdit->toPlainText().trimmed().toLocal8Bit();
    std::vector<std::string> statements;
    std::string refusal;
    switch (SqlPlanInput(std::string(typed.constData(), static_cast<size_t>(typed.size())), statements, refusal)) {
    case SQL_INPUT_EMPTY:
        return;
    case SQL_INPUT_REFUSED:
        // The input stays, for the user to mend.
        appendMessage(typed.constData(), 0);
        appendMessage(refusal.c_str(), 1);
        return;
    case SQL_INPUT_RUN:
        break;
    }

    inputEdit->clear();
    for (const std::string &one : statements) {
        appendMessage(one.c_str(), 0);
        if (!runStatement(one.c_str()))
            break;
    }
}

void Cfrm_sql_query::execSQL(const char *statement)
{
    runStatement(statement);
}

bool Cfrm_sql_query::runStatement(const char *statement)
{
    if (ZubStrIsBlank(statement) == ZUB_TRUE)
        return true;
    std::string result;
    const bool ok = SqlRunStatement(cdr_db, statement, result);
    appendMessage(result.c_str(), 1);
    return ok;
}

void Cfrm_sql_query::appendMessage(const char *text, int kind)
{
    if (!text)
        text = "";
    QTextDocument *document = outputEdit->document();
    QScrollBar *scroll = outputEdit->verticalScrollBar();
    // A transcript scrolled to its end follows the new block.
    const bool atBottom = scroll->value() >= scroll->maximum();
    // When the transcript first outgrows the window, the vertical scroll bar
    // comes up, the viewport narrows, and the document lays itself out once
    // more from the top: for a big result, a second full layout that the
    // next statement would wait for. With the bar up before the text comes
    // in, the layout of the new lines is the only one.
    const Qt::ScrollBarPolicy scrollPolicy = outputEdit->verticalScrollBarPolicy();
    outputEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    // An empty transcript has one empty line, which the first block takes.
    const bool empty = document->isEmpty();
    const int firstLine = empty ? 0 : document->blockCount();

    QTextCursor cursor(document);
    cursor.beginEditBlock();
    cursor.movePosition(QTextCursor::End);
    if (!empty)
        cursor.insertBlock();
    cursor.insertText(kind == 0 ? QStringLiteral("<<<") : QStringLiteral(">>>"));
    cursor.insertBlock();
    // Plain text: the transcript shows exactly what was typed or read, even
    // when it looks like markup.
    cursor.insertText(QString::fromLocal8Bit(text));
    if (ZubStrHasSuffix(text, "\n", 1) == ZUB_FALSE) {
        cursor.insertBlock();
        cursor.insertText(QStringLiteral(" "));
    }

    // Every line of the block takes its colour in one step: colouring a
    // result line by line costs more than showing it.
    cursor.setPosition(document->findBlockByNumber(firstLine).position());
    cursor.setPosition(document->characterCount() - 1, QTextCursor::KeepAnchor);
    cursor.setBlockFormat(backgroundFormat(kind == 0 ? kStatementColour : kResultColour));
    cursor.endEditBlock();
    outputEdit->setVerticalScrollBarPolicy(scrollPolicy);

    if (atBottom)
        scroll->setValue(scroll->maximum());
}

void setBlockBackground(QTextEdit *edit, int line, const QColor &colour)
{
    if (!edit || line < 0)
        return;
    const QTextBlock block = edit->document()->findBlockByLineNumber(line);
    if (!block.isValid())
        return;
    QTextCursor cursor(block);
    cursor.movePosition(QTextCursor::StartOfBlock);
    cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    cursor.setBlockFormat(backgroundFormat(colour));
}

#include "tallix/frm_sql_query.h"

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

#include "stowix2/db_query.h"
#include "stowix2/sql_split.h"
#include "tallix/cdr_store.h"
#include "tallix/message_input.h"
#include "zub3/zub_str.h"

namespace {

const QColor kStatementColour(245, 255, 250);
const QColor kResultColour(255, 245, 238);

// The most bytes a statement or a row line can have: what a Czub_tmp_str
// holds besides its terminating zero.
const int kTextLimit = Czub_tmp_str::CAPACITY - 1;

QTextBlockFormat backgroundFormat(const QColor &colour)
{
    // A fresh format, so whatever the block had before is replaced.
    QTextBlockFormat format;
    format.setBackground(QBrush(colour, Qt::SolidPattern));
    return format;
}

// The length of text[0, len) without a UTF-8 sequence cut short at its
// end, so that a cut line does not end in a replacement character.
int wholeCharsLength(const char *text, int len)
{
    int lead = len;
    int continuation = 0;
    while (lead > 0 && continuation < 4 && (static_cast<unsigned char>(text[lead - 1]) & 0xC0) == 0x80) {
        --lead;
        ++continuation;
    }
    if (lead == 0)
        return len;
    const unsigned char first = static_cast<unsigned char>(text[lead - 1]);
    const int needed = (first & 0xE0) == 0xC0 ? 2 : (first & 0xF0) == 0xE0 ? 3 : (first & 0xF8) == 0xF0 ? 4 : 1;
    return continuation + 1 < needed ? lead - 1 : len;
}

// One result line: the row's columns joined by ", ", then "\r\n". A line
// that does not fit its string says so where it stops, so that a cut value
// is never taken for the whole of it.
void appendRowLine(Cdb_query &query, Czub_tmp_str &line, Czub_str &result)
{
    const unsigned columns = query.getColumnCnt();
    line.set("%s", query.getRow(0));
    for (unsigned i = 1; i < columns; ++i)
        line.append(", %s", query.getRow(i));
    if (line.isCut()) {
        result.append(line.c_str(), static_cast<size_t>(wholeCharsLength(line.c_str(), line.getStrLen())));
        Czub_tmp_str mark;
        mark.set(" [line cut: longer than %d bytes]", kTextLimit);
        result.append(mark.c_str());
    } else {
        result.append(line.c_str(), static_cast<size_t>(line.getStrLen()));
    }
    result.append("\r\n");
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
    Czub_tmp_str statement;
    statement.init(typed.constData());
    if (statement.getStrLen() == 0)
        return;

    // Never run what is left of a statement after cutting: it may still be
    // valid SQL that does something else ("delete from tbl_cdr -- ..." loses
    // its "where" line). A zero character (pasted text can hold one) would
    // end the statement early just the same. The input stays, for the user
    // to mend.
    if (statement.isCut() || statement.getStrLen() != typed.size()) {
        appendMessage(typed.constData(), 0);
        Czub_tmp_str reason;
        if (statement.isCut())
            reason.set("Not run: the statement is too long (%d bytes; the limit is %d bytes).", typed.size(),
                       kTextLimit);
        else
            reason.set("Not run: the statement holds a zero character after byte %d.", statement.getStrLen());
        appendMessage(reason.c_str(), 1);
        return;
    }

    inputEdit->clear();
    // The store compiles one statement at a time; a script is run as the
    // user would run its statements one by one, stopping where one fails.
    const std::vector<std::string> statements = SplitSqlStatements(statement.c_str());
    if (statements.size() <= 1) {
        appendMessage(statement.c_str(), 0);
        execSQL(statement.c_str());
        return;
    }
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

    char error[Cdb_query::ERROR_INFO_SIZE] = {};
    Czub_str result;
    bool ok = true;
    {
        Cdb_query query(cdr_db);
        if (query.prepare(statement) != ERR_OK) {
            query.getErrorInfo(error);
            result.append(error);
            ok = false;
        } else {
            EerrNo rc = query.step();
            if (rc == ERR_OK) {
                result.append("Okay");
            } else if (rc == ERR_ROW) {
                Czub_tmp_str line;
                do {
                    appendRowLine(query, line, result);
                    rc = query.step();
                } while (rc == ERR_ROW);
                // Rows then the failure: what was read is shown, but must
                // not pass for the complete result.
                if (rc != ERR_OK) {
                    query.getErrorInfo(error);
                    result.append(error);
                    ok = false;
                }
            } else {
                query.getErrorInfo(error);
                result.append(error);
                ok = false;
            }
        }
        // The statement is released before the result is shown: building
        // the transcript of a big result should not hold the store.
    }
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

#include "tallix/gui/sql_transcript.h"

#include <QBrush>
#include <QColor>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

namespace {

const QColor kStatementColour(245, 255, 250);
const QColor kResultColour(255, 245, 238);

// Marks in QTextBlock::userState: the first line of each block, and the
// note on dropped lines.
const int kBlockStart = 1;
const int kDroppedNote = 2;

QTextBlockFormat backgroundFormat(const QColor &colour)
{
    // A fresh format, so whatever the block had before is replaced.
    QTextBlockFormat format;
    format.setBackground(QBrush(colour, Qt::SolidPattern));
    return format;
}

} // namespace

Csql_transcript::Csql_transcript(QTextEdit *edit, int lineLimit) : m_edit(edit), m_lineLimit(lineLimit)
{
}

template <typename Change> void Csql_transcript::edit(Change change)
{
    QScrollBar *scroll = m_edit->verticalScrollBar();
    // A transcript scrolled to its end follows the new lines.
    const bool atBottom = scroll->value() >= scroll->maximum();
    // When the transcript first outgrows the window, the vertical scroll bar
    // comes up, the viewport narrows, and the document lays itself out once
    // more from the top: for a big result, a second full layout that the
    // next statement would wait for. With the bar up before the text comes
    // in, the layout of the new lines is the only one.
    const Qt::ScrollBarPolicy scrollPolicy = m_edit->verticalScrollBarPolicy();
    m_edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    QTextCursor cursor(m_edit->document());
    cursor.beginEditBlock();
    cursor.movePosition(QTextCursor::End);
    change(cursor);
    cursor.endEditBlock();
    m_edit->setVerticalScrollBarPolicy(scrollPolicy);

    if (atBottom)
        scroll->setValue(scroll->maximum());
}

void Csql_transcript::add(const QString &text, int kind)
{
    edit([&](QTextCursor &cursor) {
        beginAt(cursor, kind);
        appendAt(cursor, text);
        endAt(cursor);
    });
    dropOldest();
}

void Csql_transcript::begin(int kind)
{
    edit([&](QTextCursor &cursor) { beginAt(cursor, kind); });
}

void Csql_transcript::append(const QString &text)
{
    if (!m_open || text.isEmpty())
        return;
    edit([&](QTextCursor &cursor) { appendAt(cursor, text); });
}

void Csql_transcript::end()
{
    if (!m_open)
        return;
    edit([&](QTextCursor &cursor) { endAt(cursor); });
    dropOldest();
}

void Csql_transcript::beginAt(QTextCursor &cursor, int kind)
{
    if (m_open)
        endAt(cursor);
    // Every line of the block takes the colour of its first: lines made by
    // a line break keep the format of the line they break. Colouring them
    // one by one would cost more than showing them.
    const QTextBlockFormat format = backgroundFormat(kind == 0 ? kStatementColour : kResultColour);
    // An empty transcript has one empty line, which the first block takes.
    if (m_edit->document()->isEmpty())
        cursor.setBlockFormat(format);
    else
        cursor.insertBlock(format);
    cursor.block().setUserState(kBlockStart);
    cursor.insertText(kind == 0 ? QStringLiteral("<<<") : QStringLiteral(">>>"));
    cursor.insertBlock();
    m_open = true;
    m_endsWithLineBreak = false;
}

void Csql_transcript::appendAt(QTextCursor &cursor, const QString &text)
{
    if (text.isEmpty())
        return;
    // Plain text: the transcript shows exactly what was typed or read, even
    // when it looks like markup.
    cursor.insertText(text);
    m_endsWithLineBreak = text.endsWith(QLatin1Char('\n'));
}

void Csql_transcript::endAt(QTextCursor &cursor)
{
    if (!m_endsWithLineBreak) {
        cursor.insertBlock();
        cursor.insertText(QStringLiteral(" "));
    }
    m_open = false;
}

void Csql_transcript::dropOldest()
{
    QTextDocument *document = m_edit->document();
    if (m_lineLimit <= 0 || document->blockCount() <= m_lineLimit)
        return;
    // Dropping moves every line after the cut, so it is done seldom and in
    // a big step rather than a few lines at every block.
    const int keep = m_lineLimit / 2;
    QTextBlock first = document->begin();
    const bool noted = first.userState() == kDroppedNote;
    if (noted)
        first = first.next();
    // Whole blocks go: the cut is at the first block that starts within the
    // lines kept, else at the last block, which stays whatever its length.
    QTextBlock cut = document->findBlockByNumber(document->blockCount() - keep);
    while (cut.isValid() && cut.userState() != kBlockStart)
        cut = cut.next();
    if (!cut.isValid()) {
        cut = document->lastBlock();
        while (cut.isValid() && cut.userState() != kBlockStart)
            cut = cut.previous();
    }
    if (!cut.isValid() || cut.blockNumber() <= first.blockNumber())
        return;
    m_dropped += cut.blockNumber() - first.blockNumber();

    QTextCursor cursor(document);
    cursor.beginEditBlock();
    cursor.setPosition(first.position());
    cursor.setPosition(cut.position(), QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    const QString note = QStringLiteral("[The oldest %1 lines of this transcript were dropped]").arg(m_dropped);
    cursor.setPosition(0);
    if (noted) {
        cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        cursor.insertText(note);
    } else {
        // The note breaks off the front of the first kept line, and then
        // loses that line's colour and mark.
        cursor.insertText(note + QLatin1Char('\n'));
        cursor.setPosition(0);
        cursor.setBlockFormat(QTextBlockFormat());
        document->begin().setUserState(kDroppedNote);
        document->begin().next().setUserState(kBlockStart);
    }
    cursor.endEditBlock();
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

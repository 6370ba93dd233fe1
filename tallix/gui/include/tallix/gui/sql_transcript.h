// The SQL console's transcript: blocks of a marker line ("<<<" for a
// statement, ">>>" for a result) and their text, each block in the
// background colour of its kind.
#pragma once

#include <QString>

class QColor;
class QTextCursor;
class QTextEdit;

class Csql_transcript {
public:
    // Lines kept by default: six results of the console's most rows, some
    // 70 MB with Qt's layout of each line. Dropping lines costs a pass over
    // every line kept (some 2 microseconds each), so the bound is set for
    // that pass to stay well within a tenth of a second.
    enum { DEFAULT_LINE_LIMIT = 60000 };

    // Beyond lineLimit lines, the oldest blocks go, down to half of it, and
    // a note at the top tells how many lines went.
    explicit Csql_transcript(QTextEdit *edit, int lineLimit = DEFAULT_LINE_LIMIT);

    // A whole block at once: kind 0 a statement, any other a result.
    void add(const QString &text, int kind);

    // A block piece by piece, for a result that comes row by row: begin()
    // shows its marker line, each append() its next lines, end() closes it
    // as add() would have. A block begun while another is open closes that.
    void begin(int kind);
    void append(const QString &text);
    void end();

    int lineLimit() const { return m_lineLimit; }
    long long droppedLines() const { return m_dropped; }

private:
    // Runs one change of the document as one step of its layout, keeping
    // a transcript scrolled to its end there.
    template <typename Change> void edit(Change change);
    void beginAt(QTextCursor &cursor, int kind);
    void appendAt(QTextCursor &cursor, const QString &text);
    void endAt(QTextCursor &cursor);
    void dropOldest();

    QTextEdit *m_edit;
    int m_lineLimit;
    long long m_dropped = 0;
    bool m_open = false;
    bool m_endsWithLineBreak = false;
};

// Gives line `line` (0-based) of the edit's document the background colour,
// replacing the block format it had; a line that does not exist is skipped.
void setBlockBackground(QTextEdit *edit, int line, const QColor &colour);

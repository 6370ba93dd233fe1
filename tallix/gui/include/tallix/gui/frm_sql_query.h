// The SQL console: runs statements against the store, keeps a transcript.
#pragma once

#include <QDialog>

class QColor;
class QTextEdit;
class MessageInput;

class Cfrm_sql_query : public QDialog {
    Q_OBJECT

public:
    explicit Cfrm_sql_query(QWidget *parent);

    // Adds one transcript block: kind 0 a statement ("<<<"), any other kind
    // a result (">>>"). text is UTF-8.
    void appendMessage(const char *text, int kind);
    // Runs one statement on the store and adds its result block.
    void execSQL(const char *statement);

public slots:
    // Runs what the user typed.
    void querySQL();

private:
    // execSQL, telling whether the statement ran without failing.
    bool runStatement(const char *statement);

    QTextEdit *outputEdit;
    MessageInput *inputEdit;
};

// Gives line `line` (0-based) of the edit's document the background colour,
// replacing the block format it had; a line that does not exist is skipped.
void setBlockBackground(QTextEdit *edit, int line, const QColor &colour);

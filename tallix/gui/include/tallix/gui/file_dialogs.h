// The windows' questions for files and numbers, and the files dropped on
// them.
#pragma once

#include <QString>
#include <QStringList>

#include <string>
#include <vector>

#include "tallix/core/cdr_import.h"

class QMimeData;
class QWidget;

// Where Open and Follow look first: ./cdr when there is one, else the
// server's CDR folder.
QString CdrFolder();

// The local files among dropped things.
QStringList DroppedFiles(const QMimeData *data);
// The files of these names, to be read by the reader their names ask for.
std::vector<Ccdr_import_source> CdrSources(const QStringList &names);

// File / Open's question: the files to read; none when cancelled.
QStringList AskCdrFilesToOpen(QWidget *parent);
// File / Follow's: the file to follow; empty when cancelled.
QString AskCdrFileToFollow(QWidget *parent);

// The file Save as writes for the name chosen in its dialog: the extension
// (".csv" unless told) added when the file name has none (no dot at all),
// as the dialog's filter says what is written; any other name as it is.
QString saveAsFileName(const QString &chosen, const QString &extension = QStringLiteral(".csv"));

// Asks for a CSV file to write, starting at `suggested`; empty when
// cancelled.
QString AskCsvFileToWrite(QWidget *parent, const QString &title, const QString &suggested);

// The line the user entered, or an empty string when cancelled.
QString getInputText(QWidget *parent, const QString &title, const QString &label);
// Query / Caller's and Called's question (which: "caller" or "called"):
// the number as the store holds it; empty when cancelled.
std::string AskCallNumber(QWidget *parent, const QString &which);

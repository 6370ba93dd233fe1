// The name filter of the file dialogs that choose CDR files: one wording,
// and the names Open reads in one list.
#pragma once

#include <QString>

// "Velmora CDR file (*.csv)": the files of patterns.
QString CdrFileFilter(const QString &patterns);

// Every file Open reads, gzipped ones too: for File / Open and for the
// statistics' Compare with files.
QString CdrReadFileFilter();

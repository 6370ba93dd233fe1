// File / Open from server beside its dialog: the dialog asked with what it
// showed last in this session, and the server's records as a source that
// an Open loads as it loads files.
#pragma once

#include <QString>

#include "tallix/core/cdr_filter.h"
#include "tallix/core/cdr_import.h"

class QWidget;
class Cwork_progress;

class Cserver_opening {
public:
    // The build reaches servers (it has an HTTP client).
    static bool available();
    // Asks for the server and the criteria; false when the user cancelled
    // or the build reaches no server.
    static bool ask(QWidget *parent, QString &url, QString &password, Ccdr_filter &filter);
    // The server's records the filter selects, into source; false for an
    // address that does not read. While the server works on the statement
    // nothing comes: progress keeps the window painted, and its Stop gives
    // the statement up.
    static bool source(const QString &url, const QString &password, const Ccdr_filter &filter,
                       Cwork_progress *progress, Ccdr_import_source &source);
};

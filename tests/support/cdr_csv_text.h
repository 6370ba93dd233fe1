// The CSV file's first line, written out independently of the viewer's own
// constant, so that a change there shows up as a failing test.
#pragma once

const char kCsvHeaderLine[] = "direction,caller_number,dialed_number,called_number,duration,fee,setup_time,"
                              "alert_time,connect_time,release_time,external_line,service,address,FCI\r\n";

#ifdef QT_CORE_LIB
#include <QByteArray>

const QByteArray kHeader = kCsvHeaderLine;
#endif

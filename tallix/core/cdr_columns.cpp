#include "tallix/core/cdr_columns.h"

#include "zub3/zub_str.h"

const Ccdr_column kCdrColumns[CDR_COLUMNS] = {
    {"direction", "int default 0", "direction", 0, 0, true},
    {"caller_number", "char(33) default ''", "caller_number", 1, 1, false},
    {"dialed_number", "char(33) default ''", "dialed_number", 2, 2, false},
    {"called_number", "char(33) default ''", "called_number", 3, 3, false},
    {"duration", "int default 0", "duration (s)", 5, 4, true},
    {"setup_time", "datetime", "setup_time", 6, 6, false},
    {"alert_time", "datetime", "alert_time", 7, 7, false},
    {"connect_time", "datetime", "connect_time", 8, 8, false},
    {"release_time", "datetime", "release_time", 9, 9, false},
    {"external_line", "char(33) default ''", "external_line", 4, 10, false},
    {"service", "int default 0", "service", 10, 11, true},
    {"address", "char(48) default ''", "address", 11, 12, false},
    {"FCI", "char(128) default ''", "FCI", 12, 13, false},
};

EcdrColumn CdrColumnAtTablePos(int pos)
{
    for (int c = 0; c < CDR_COLUMNS; ++c) {
        if (kCdrColumns[c].tablePos == pos)
            return static_cast<EcdrColumn>(c);
    }
    return CDRC_DIRECTION;
}

void Ccdr_texts::make(const Ccdr_record &record)
{
    // The table has always shown these numbers as signed values.
    ZubIntToStr(static_cast<int>(record.direction), number[0], sizeof number[0]);
    ZubIntToStr(static_cast<int>(record.duration), number[1], sizeof number[1]);
    ZubIntToStr(static_cast<int>(record.service), number[2], sizeof number[2]);
    CdrTimeText(record, CDRF_SETUP_TIME, time[0]);
    CdrTimeText(record, CDRF_ALERT_TIME, time[1]);
    CdrTimeText(record, CDRF_CONNECT_TIME, time[2]);
    CdrTimeText(record, CDRF_RELEASE_TIME, time[3]);

    cell[CDRC_DIRECTION] = number[0];
    cell[CDRC_CALLER_NUMBER] = record.caller_number;
    cell[CDRC_DIALED_NUMBER] = record.dialed_number;
    cell[CDRC_CALLED_NUMBER] = record.called_number;
    cell[CDRC_DURATION] = number[1];
    cell[CDRC_SETUP_TIME] = time[0];
    cell[CDRC_ALERT_TIME] = time[1];
    cell[CDRC_CONNECT_TIME] = time[2];
    cell[CDRC_RELEASE_TIME] = time[3];
    cell[CDRC_EXTERNAL_LINE] = record.external_line;
    cell[CDRC_SERVICE] = number[2];
    cell[CDRC_ADDRESS] = CdrAddress(record);
    cell[CDRC_FCI] = record.FCI;
}

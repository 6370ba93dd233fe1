/*
 * Checks at build time that the column layouts have no gaps or clashes, finds the column at a
 * table position, and fills a record's cell texts. Numbers and times are formatted into the
 * object's own buffers before the cells are set from them; the other cells come straight from the
 * record.
 */
#include "tallix/core/cdr_columns.h"

#include "zub3/zub_str.h"

namespace {

// Each place from 0 to count - 1 belongs to one column alone, but feePlace
// (none: -1) to the fee alone.
constexpr bool eachPlaceOnce(int Ccdr_column::*place, int count, int feePlace)
{
    for (int p = 0; p < count; ++p) {
        // The fee's place starts at 1, so a column claiming it too makes 2 and fails; with -1 no
        // place starts taken.
        int taken = p == feePlace;
        for (const Ccdr_column &c : kCdrColumns)
            taken += c.*place == p;
        if (taken != 1)
            return false;
    }
    return true;
}
static_assert(eachPlaceOnce(&Ccdr_column::tablePos, CDR_COLUMNS, -1), "a table position is not one column's");
static_assert(eachPlaceOnce(&Ccdr_column::csvPos, CDR_CSV_FIELDS, CDR_CSV_FEE_POS),
              "a CSV field is not one column's, nor the fee's");

} // namespace

EcdrColumn CdrColumnAtTablePos(int pos)
{
    const int c = CdrColumnAt(&Ccdr_column::tablePos, pos);
    // A position no column holds gives the direction, so the result can still index the column
    // table.
    return c < CDR_COLUMNS ? static_cast<EcdrColumn>(c) : CDRC_DIRECTION;
}

void Ccdr_texts::make(const Ccdr_record &record)
{
    // The table has always shown these numbers as signed values.
    ZubIntToStr(static_cast<int>(record.direction), number[0], sizeof number[0]);
    // With all 32 bits set this shows -1, while the CSV writes an unsigned member as 4294967295.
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
    // The CSV writer asks the same helper, so table and export agree.
    cell[CDRC_ADDRESS] = CdrAddress(record);
    cell[CDRC_FCI] = record.FCI;
}

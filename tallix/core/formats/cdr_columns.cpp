/*
 * Checks the shared column table at compile time and turns a record into the texts of its columns.
 * An edit that leaves a position free, gives it out twice or mismatches a member's size and kind
 * stops the build. The texts are then made by each column's kind.
 */
#include "tallix/core/cdr_columns.h"

#include "zub3/zub_str.h"

namespace {

// Each place from 0 to count - 1 belongs to one column alone, but feePlace
// (none: -1) to the fee alone.
constexpr bool eachPlaceOnce(int Ccdr_column::*place, int count, int feePlace)
{
    for (int p = 0; p < count; ++p) {
        // Starts at 1 on the fee's place, so a column there too makes 2 and fails, as does a gap
        // with 0.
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

// A column's member is of the size its kind has.
constexpr bool membersFit()
{
    for (const Ccdr_column &c : kCdrColumns) {
        // The CSV writer goes by isNumber and the reader by value, so the two must agree.
        if (c.isNumber != (c.value == CDRV_NUMBER))
            return false;
        if ((c.value == CDRV_NUMBER && c.size != sizeof(uint32_t)) || (c.value == CDRV_TIME && c.size != sizeof(int64_t)))
            return false;
    }
    return true;
}
static_assert(membersFit(), "a column's member is not of its kind");

} // namespace

EcdrColumn CdrColumnAtTablePos(int pos)
{
    const int c = CdrColumnAt(&Ccdr_column::tablePos, pos);
    // A position that no column has falls back to the direction.
    return c < CDR_COLUMNS ? static_cast<EcdrColumn>(c) : CDRC_DIRECTION;
}

void Ccdr_texts::make(const Ccdr_record &record)
{
    // Counted apart, so each number or time column gets a buffer of its own, in table order.
    size_t numbers = 0, times = 0;
    for (int c = 0; c < CDR_COLUMNS; ++c) {
        const Ccdr_column &column = kCdrColumns[c];
        switch (column.value) {
        case CDRV_NUMBER:
            // The table has always shown these numbers as signed values.
            ZubIntToStr(static_cast<int>(CdrNumberOf(record, column)), number[numbers], sizeof number[numbers]);
            cell[c] = number[numbers++];
            break;
        case CDRV_TIME:
            CdrTimeText(record, column.flag, time[times]);
            cell[c] = time[times++];
            break;
        case CDRV_TEXT: cell[c] = CdrMemberOf(record, column); break;
        case CDRV_ADDRESS: cell[c] = CdrAddress(record); break;
        }
    }
}

/*
 * Resets records before the readers fill them, and tests them before export or insert.
 */
#include <cstring>

#include "tallix/cdr_store.h"
#include "zub3/zub_str.h"

void Ccdr_record::reset()
{
    // The struct must stay plain data: memset would wreck a member with a constructor.
    std::memset(this, 0, sizeof(*this));
    version = 5;
}

bool Ccdr_record::isValid() const
{
    return !(ZubStrIsBlank(caller_number) == ZUB_TRUE && ZubStrIsBlank(called_number) == ZUB_TRUE);
}

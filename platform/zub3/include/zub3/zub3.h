// Everything of the base library at once.
#pragma once

#include "zub3/zub_types.h"
#include "zub3/zub_mem.h"
#include "zub3/zub_str.h"
#include "zub3/zub_time.h"
#include "zub3/zub_fs.h"
#include "zub3/zub_event.h"
#include "zub3/zub_thread.h"
#include "zub3/zub_dump.h"

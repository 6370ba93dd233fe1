#include "zub3/zub_mem.h"

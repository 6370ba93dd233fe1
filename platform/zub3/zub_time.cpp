#include "zub3/zub_time.h"

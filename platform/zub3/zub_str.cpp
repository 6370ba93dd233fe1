#include "zub3/zub_str.h"

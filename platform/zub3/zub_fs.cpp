#include "zub3/zub_fs.h"

#include "stowix2/sql_split.h"

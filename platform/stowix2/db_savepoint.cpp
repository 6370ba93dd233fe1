#include "stowix2/db_savepoint.h"

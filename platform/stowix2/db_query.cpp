#include "stowix2/db_query.h"

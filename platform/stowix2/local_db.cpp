#include "stowix2/local_db.h"

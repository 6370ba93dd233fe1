// Everything of the call server library at once.
#pragma once

#include "ostrand/app.h"
#include "ostrand/events.h"
#include "ostrand/instance.h"
#include "ostrand/log_dir.h"

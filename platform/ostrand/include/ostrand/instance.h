// One call server per user.
#pragma once

#include "zub3/zub_types.h"

// ZUB_TRUE when another process of this user runs a call server.
// Otherwise ZUB_FALSE, and from then on, for the life of this process, it
// is the one that does: it holds an exclusive lock (a lock file beside the
// log directory, a named mutex on Windows), so of two processes asking at
// the same moment exactly one gets ZUB_FALSE, and the lock goes when the
// process ends, however it ends. Asking again in the same process gives
// ZUB_FALSE. When the lock cannot be tried at all (no state directory),
// ZUB_FALSE: the server runs rather than refusing for a broken profile.
Ebool VelmoraIsRunning();

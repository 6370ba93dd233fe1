// The events the call server raises on the base library's event bus.
#pragma once

enum : unsigned {
    // The server started or stopped: OSTRAND_TEXT_STARTED, OSTRAND_TEXT_STOPPED.
    OSTRAND_EV_SERVER_STATE = 1,
    // Status texts for the operator; they may hold '%'.
    OSTRAND_EV_STATUS = 10001,
    // Counters for monitoring, once a second; texts begin with OSTRAND_STATS_PREFIX.
    OSTRAND_EV_STATS = 10002,
};

#define OSTRAND_TEXT_STARTED "Velmora call server started"
#define OSTRAND_TEXT_STOPPED "Velmora call server stopped"
#define OSTRAND_STATS_PREFIX "[stats] "

// The call server application.
#pragma once

#include "zub3/zub_thread.h"
#include "zub3/zub_types.h"

// The call server: Run starts its thread, waitExit waits for its end.
// While it runs it raises the events of ostrand/events.h. It stops on
// SIGINT, SIGTERM or SIGHUP (on Windows Ctrl+C, Ctrl+Break or closing the
// console), which it handles itself from construction on (or from
// OstrandCatchStopSignals on), for the rest of the process, or on
// requestStop. One per process at a time.
// With VELMORA_SIM_WORKERS=<n> (1 to 64) in the environment it also runs n
// threads of made-up call traffic, each raising status events as fast as
// the subscribers take them, until it stops; and n threads that between
// them set up VELMORA_SIM_CALLS_PER_SECOND made-up calls a second (1 to
// 1000, default 10) on the server's channels, appending each call's binary
// CDR record, once it has ended, to the day's file "YYYY-MM-DD.cdr" (the
// local date of its release) in the CDR directory beside the log
// directory, which they make.
class Capp : public Czub_task_mgr, public Czub_thread {
public:
    Capp();
    ~Capp() override; // stops the server and waits for its thread

    EerrNo Run() override;
    // Asks the server to stop; waitExit then returns soon.
    void requestStop();

protected:
    void threadMain() override;
};

// Handles Capp's stop signals from now on, as a Capp does once built. A
// program calls it first thing: a stop asked for before its server exists
// then does not end the process but stops that server as soon as it runs.
// False when the handlers could not be set.
bool OstrandCatchStopSignals();

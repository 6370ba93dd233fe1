// Inside ostrand: how the process tells the call server to stop.
//
// SIGINT, SIGTERM and SIGHUP (Windows: Ctrl+C, Ctrl+Break, closing the
// console) cannot do more than note the request inside their handler, so the server
// thread waits for it here: on POSIX the handler writes one byte into a
// pipe that the thread polls; on Windows the control handler sets an event.
#pragma once

// Installs the handlers; later calls do nothing. They stay for the rest of
// the process, so that a late signal after the server stopped cannot kill a
// process that is about to end with 0. False when they could not be set.
bool OstrandStopInstall();
// For a server about to be built: forgets a request that an earlier server
// already stopped for. One that no server answered yet (a signal during
// start-up) is kept for this one.
void OstrandStopReset();
// Asks for a stop from code.
void OstrandStopRequest();
// Waits at most timeoutMs; true as soon as (and ever after) a stop was asked.
bool OstrandStopWait(int timeoutMs);
// What asked for the stop, e.g. "SIGTERM"; "" before any request.
const char *OstrandStopReason();
// The server has finished stopping: the request is answered. Closing the
// console on Windows ends the process soon after the control handler
// returns, so the handler waits for this first.
void OstrandStopDone();

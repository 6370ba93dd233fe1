// velmora_console: runs the call server in a console window and prints its
// text events, one time-stamped line each.

#include "console_command_line.h"
#include "ostrand/ostrand.h"
#include "print_event.h"
#include "zub3/zub3.h"

namespace {

int runApp()
{
    unsigned id = ZubGetGlobalObjID();
    Czub_obj subscriber(id, nullptr);
    Capp app;
    ZubSubEvent(OSTRAND_EV_SERVER_STATE, &subscriber, printEvent);
    ZubSubEvent(OSTRAND_EV_STATUS, &subscriber, printEvent);
    app.Run();
    app.waitExit();
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    const Cconsole_command_line commandLine(argc, argv);
    if (commandLine.exits())
        return commandLine.print();
    // Then, before anything slow: a stop asked for while the program starts
    // up then stops the server once it runs, instead of ending the process
    // half-way.
    OstrandCatchStopSignals();
    if (VelmoraIsRunning() == ZUB_TRUE)
        return 0;
    preparePrintOutput();
    Czub_tmp_str logDir;
    DbGetLogDir(logDir);
    dump_install_handler(logDir.c_str());
    return runApp();
}

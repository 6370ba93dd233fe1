// Does what velmora_console does at its start (the call server's log
// directory, the crash handler writing there), prints that directory, then
// crashes on purpose, so that the Windows run can check the minidump the
// crash leaves. Run it only for that.
//
// usage: crash_with_dump access-violation|thread-access-violation|stack-overflow

#include <windows.h>

#include <cstdio>
#include <cstring>

#include "ostrand/log_dir.h"
#include "stack_overflow.h"
#include "zub3/zub_dump.h"
#include "zub3/zub_str.h"
#include "zub3/zub_thread.h"

namespace {

// A write the compiler cannot see coming: the page is there, without access.
void writeToNoAccessPage()
{
    void *page = VirtualAlloc(nullptr, 4096, MEM_RESERVE | MEM_COMMIT, PAGE_NOACCESS);
    *static_cast<volatile int *>(page) = 1;
}

class FaultingThread : public Czub_thread {
public:
    ~FaultingThread() override { waitExit(); }

protected:
    void threadMain() override { writeToNoAccessPage(); }
};

} // namespace

int main(int argc, char **argv)
{
    const char *how = argc > 1 ? argv[1] : "";
    Czub_tmp_str logDir;
    if (DbGetLogDir(logDir) != ERR_OK || dump_install_handler(logDir.c_str()) != ERR_OK) {
        std::fprintf(stderr, "no crash handler\n");
        return 2;
    }
    std::printf("%s\n", logDir.c_str());
    std::fflush(stdout);
    if (std::strcmp(how, "access-violation") == 0) {
        writeToNoAccessPage();
    } else if (std::strcmp(how, "thread-access-violation") == 0) {
        FaultingThread thread;
        thread.start();
        thread.waitExit();
    } else if (std::strcmp(how, "stack-overflow") == 0) {
        overflowStack();
    } else {
        std::fprintf(stderr, "usage: %s access-violation|thread-access-violation|stack-overflow\n", argv[0]);
        return 2;
    }
    return 3; // the crash did not happen
}

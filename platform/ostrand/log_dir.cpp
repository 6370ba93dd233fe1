/*
 * Fetches the log directory's path from the state directory helper and copies it into the caller's
 * string.
 */
#include "ostrand/log_dir.h"

#include <string>

#include "state_dir.h"
#include "zub3/zub_str.h"

EerrNo DbGetLogDir(Czub_tmp_str &dir)
{
    std::string path;
#ifdef _WIN32
    EerrNo err = OstrandGetStateDir("log\\", path);
#else
    EerrNo err = OstrandGetStateDir("log/", path);
#endif
    if (err != ERR_OK) {
        dir.init();
        return err;
    }
    dir.init(path.c_str());
    // A cut path would name some other directory.
    if (dir.isCut()) {
        dir.init();
        return ERR_TOO_LONG;
    }
    return ERR_OK;
}

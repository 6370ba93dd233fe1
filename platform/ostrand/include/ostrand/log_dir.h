// Where the call server writes its logs and crash dumps.
#pragma once

#include "zub3/zub_types.h"

class Czub_tmp_str;

// Sets dir to the log directory, created when missing and ending in a
// separator: $XDG_STATE_HOME/velmora/log/ (when that variable holds an
// absolute path; ~/.local/state/velmora/log/ otherwise), on Windows
// %LOCALAPPDATA%\velmora\log\. On failure non-zero and dir empty.
EerrNo DbGetLogDir(Czub_tmp_str &dir);

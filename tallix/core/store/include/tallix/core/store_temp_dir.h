// Where the viewer's store goes on once it outgrows its memory budget.
#pragma once

#include <string>

// $XDG_CACHE_HOME/tallix, else $HOME/.cache/tallix: the user's own disk,
// never a temporary directory that may itself be held in memory. Made when
// missing, for the user alone (0700). Empty when there is none to be had,
// and on Windows: the engine's own temporary directory serves then.
std::string CdrStoreTempDir();

// Makes dir (empty: the engine's own) the directory of the engine's
// temporary files, first removing what a process that died there left.
// A file the engine makes there has no name a moment after: one that still
// has one a minute later was left by a process that died in between,
// never another running viewer's. False when dir cannot serve.
bool CdrUseStoreTempDir(const std::string &dir);

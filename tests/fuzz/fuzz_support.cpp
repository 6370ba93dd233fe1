// Linked into every fuzz target.

// The system's font configuration, which Qt loads once and never frees,
// shows as leaked at exit; it is not the code under test.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}

// Preloaded into the programs the display tests start (the test program on
// the virtual display and the games it starts in turn): a library closed
// during the run stays loaded. An unloaded library's thread-local storage
// stays listed in its threads, and LeakSanitizer's tracer crashes reading it
// at exit, after the program did all it should; with nothing unloaded the
// leak check at exit stays on and sound.
extern "C" int dlclose(void*) noexcept { return 0; }

// Leak checking stays on for every test program and fuzz driver; only the caches that system
// libraries keep for the life of the process are left out.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n"
         "leak:libSDL2\n"
         "leak:libdbus\n"
         "leak:libX11\n";
}

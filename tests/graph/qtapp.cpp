// Fontconfig keeps caches for the life of the process, which the leak checker of
// sanitizer builds would report at exit; they are not ours.
extern "C" __attribute__((used)) const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}

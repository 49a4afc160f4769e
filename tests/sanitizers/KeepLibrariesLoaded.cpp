// Linked into the GUI tests of the sanitizer build only (see tests/CMakeLists.txt).
//
// The OpenGL driver is unloaded when the application closes its display, before LeakSanitizer
// looks at what is left: the few objects the driver keeps for the life of the process are then
// reported with no library to name, and cannot be told from anything else. Every library a test
// loads stays loaded instead, as it would at any other program's exit, so what the driver keeps
// is still held by it and not reported at all, while a leak of the program is reported as ever.
extern "C" int dlclose(void*)
{
    return 0;
}

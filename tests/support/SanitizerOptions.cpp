// Read by the address and undefined-behaviour sanitizers at start-up (they
// look these functions up by name) when a test is built with QUINDO_SANITIZE:
// the first report ends the test, whatever environment ctest passes.

extern "C" const char* __asan_default_options()
{
    return "halt_on_error=1:abort_on_error=1:detect_leaks=1";
}

extern "C" const char* __ubsan_default_options()
{
    return "halt_on_error=1:print_stacktrace=1";
}

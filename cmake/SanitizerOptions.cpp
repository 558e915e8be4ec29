// Built into every program of the sanitizer build: any finding ends the process with an
// abort, so that a test that meets one fails. The environment can still add options.

extern "C" const char* __asan_default_options()
{
    return "detect_leaks=1:halt_on_error=1:abort_on_error=1:check_initialization_order=1:"
           "strict_init_order=1:detect_stack_use_after_return=1";
}

extern "C" const char* __ubsan_default_options()
{
    return "halt_on_error=1:abort_on_error=1:print_stacktrace=1";
}

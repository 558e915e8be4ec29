#pragma once

// The launcher window lives in a module loaded only when the window is wanted, so that the
// windowing libraries cost nothing in console mode. Only C types cross between the two. On
// Windows the window is linked into the program instead and called directly.

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/// The module's file name, beside the program.
#define MARVOLT_LAUNCHER_MODULE "marvolt-launcher.so"

typedef struct marvolt_launcher marvolt_launcher;

/// Marks the functions the module offers.
#ifdef _WIN32
#define MARVOLT_LAUNCHER_API
#else
#define MARVOLT_LAUNCHER_API __attribute__((visibility("default")))
#endif

/// Builds the window (not yet running) for portText with the logo of basePath; on failure
/// gives NULL and writes a message of at most errorSize bytes (with its NUL) into error.
typedef marvolt_launcher* (*marvolt_launcher_create_fn)(const char* portText, const char* basePath, char* error,
                                                        size_t errorSize);
/// As marvolt_launcher_create, with the logo's PNG bytes given (logoSize of them at logo).
typedef marvolt_launcher* (*marvolt_launcher_create_with_logo_fn)(const char* portText, const char* logo,
                                                                  size_t logoSize, char* error, size_t errorSize);
/// The window manager's close request calls handler(context) instead of closing.
typedef void (*marvolt_launcher_on_close_fn)(marvolt_launcher*, void (*handler)(void*), void* context);
/// Runs the window's loop on this thread until the window has been destroyed.
typedef void (*marvolt_launcher_run_fn)(marvolt_launcher*);
/// Destroys the window; run returns once the current handler has finished.
typedef void (*marvolt_launcher_destroy_fn)(marvolt_launcher*);
/// Frees what create made.
typedef void (*marvolt_launcher_free_fn)(marvolt_launcher*);

/// The functions of the types above.
MARVOLT_LAUNCHER_API marvolt_launcher* marvolt_launcher_create(const char* portText, const char* basePath, char* error,
                                                               size_t errorSize);
MARVOLT_LAUNCHER_API marvolt_launcher* marvolt_launcher_create_with_logo(const char* portText, const char* logo,
                                                                         size_t logoSize, char* error,
                                                                         size_t errorSize);
MARVOLT_LAUNCHER_API void marvolt_launcher_on_close(marvolt_launcher*, void (*handler)(void*), void* context);
MARVOLT_LAUNCHER_API void marvolt_launcher_run(marvolt_launcher*);
MARVOLT_LAUNCHER_API void marvolt_launcher_destroy(marvolt_launcher*);
MARVOLT_LAUNCHER_API void marvolt_launcher_free(marvolt_launcher*);

#ifdef __cplusplus
}
#endif

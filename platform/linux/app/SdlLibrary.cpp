/*
 * Loads SDL2 at run time into a table of function pointers and silences ALSA's error messages.
 * loadSdlLibrary() keeps its outcome in statics: after a success each call returns the same table,
 * after a failure the same reason without another attempt. The table is handed out only when every
 * function listed in TUVO_SDL_FUNCTIONS was found.
 */
#include "platform/linux/app/SdlLibrary.h"

#include <dlfcn.h>

namespace tuvo {

namespace {

// The runtime name of SDL2's shared library (its soname), and the
// development link as a fallback.
constexpr const char* kLibraryNames[] = {"libSDL2-2.0.so.0", "libSDL2.so"};

// ALSA's error handler (snd_lib_error_handler_t); one that says nothing.
using AlsaErrorHandler = void (*)(const char* file, int line, const char* function, int error, const char* format,
                                  ...);
extern "C" void ignoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

}  // namespace

void quietSoundLibrary() {
    static bool done = false;
    if (done)
        return;
    // Set before the attempt, so a system without ALSA is not searched again.
    done = true;
    // The handle stays open: SDL's own opening of the library finds this
    // one, and the handler with it.
    void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    if (!alsa)
        return;
    using SetHandler = int (*)(AlsaErrorHandler);
    if (auto set = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler")))
        set(ignoreAlsaError);
}

const SdlLibrary* loadSdlLibrary(std::string* error) {
    static SdlLibrary library;
    static bool loaded = false;
    static std::string failure;
    if (loaded)
        return &library;
    if (!failure.empty()) {
        if (error)
            *error = failure;
        return nullptr;
    }
    void* handle = nullptr;
    for (const char* name : kLibraryNames)
        if ((handle = dlopen(name, RTLD_NOW | RTLD_LOCAL)) != nullptr)
            break;
    if (!handle) {
        const char* why = dlerror();
        failure = std::string("SDL2 cannot be loaded: ") + (why ? why : "not found");
    } else {
        // Filled in a local copy, so that a library lacking a function leaves the static table
        // untouched.
        SdlLibrary table;
        bool complete = true;
// For the name OpenAudioDevice this looks up "SDL_OpenAudioDevice". The first miss clears
// complete, which skips the remaining lookups and keeps that function's name in the failure text.
#define TUVO_SDL_RESOLVE(name)                                                                     \
    if (complete) {                                                                                \
        table.name = reinterpret_cast<decltype(table.name)>(dlsym(handle, "SDL_" #name));          \
        if (!table.name) {                                                                         \
            failure = "SDL2 has no function SDL_" #name;                                           \
            complete = false;                                                                      \
        }                                                                                          \
    }
        TUVO_SDL_FUNCTIONS(TUVO_SDL_RESOLVE)
#undef TUVO_SDL_RESOLVE
        if (complete) {
            // The handle is left open from here on, since the table's pointers lead into the
            // loaded library.
            library = table;
            loaded = true;
            return &library;
        }
        dlclose(handle);
    }
    if (error)
        *error = failure;
    return nullptr;
}

}  // namespace tuvo

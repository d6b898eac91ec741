// The SDL2 library, opened when the desktop shell starts rather than linked
// into the program: the headless shell (every test and benchmark run) then
// never loads it, nor the forty-odd libraries of sound servers, window
// systems and codecs it pulls in, which made up most of a cold start's
// dynamic loading. SDL's header still gives the types, constants and each
// function's signature; the calls go through the table below.
#pragma once

#include <SDL.h>

#include <string>

// From SDL_syswm.h, which is included only where the window-manager record
// is read (SdlNativeWindow.cpp): it brings the X11 headers and their macros.
struct SDL_SysWMinfo;
extern "C" SDL_bool SDL_GetWindowWMInfo(SDL_Window* window, SDL_SysWMinfo* info);

namespace tuvo {

// Every SDL function the desktop shell calls, named without "SDL_".
#define TUVO_SDL_FUNCTIONS(X)                                                                                 \
    X(Init) X(Quit) X(SetHint) X(GetError) X(free) X(GetTicks64) X(Delay) X(PollEvent) X(CreateWindow)        \
    X(DestroyWindow) X(GetWindowSize) X(SetWindowFullscreen) X(CreateRenderer) X(DestroyRenderer)             \
    X(GetRendererInfo) X(CreateTexture) X(DestroyTexture) X(UpdateTexture) X(RenderClear) X(RenderCopy)       \
    X(RenderPresent) X(GetMouseState) X(GetModState) X(SetRelativeMouseMode) X(CreateSystemCursor) X(SetCursor) \
    X(FreeCursor) X(ShowCursor) X(GetNumTouchFingers) X(HasClipboardText) X(GetClipboardText)                 \
    X(SetClipboardText) X(GetCurrentVideoDriver) X(GetWindowWMInfo) X(SetWindowSize) X(ShowWindow)   \
    X(SetWindowTitle) X(EnableScreenSaver) X(DisableScreenSaver) X(IsScreenSaverEnabled) X(InitSubSystem)     \
    X(QuitSubSystem) X(OpenAudioDevice) X(CloseAudioDevice) X(PauseAudioDevice) X(GetCurrentAudioDriver)      \
    X(GetNumAudioDevices) X(GetAudioDeviceName) X(GetQueuedAudioSize) X(DequeueAudio)                         \
    X(GetNumVideoDisplays) X(GetDisplayBounds) X(GetDisplayUsableBounds) X(GetNumDisplayModes)                \
    X(GetDisplayMode) X(GetCurrentDisplayMode) X(GetDisplayDPI) X(GetWindowDisplayIndex) X(GetNumTouchDevices) \
    X(GetWindowPosition) X(GetWindowFlags) X(RaiseWindow) X(GetWindowTitle) X(HideWindow) X(CaptureMouse)                 \
    X(NumJoysticks) X(IsGameController) X(JoystickGetDeviceInstanceID) X(GameControllerOpen)                  \
    X(GameControllerClose) X(GameControllerUpdate) X(GameControllerGetAttached) X(GameControllerName)         \
    X(GameControllerGetJoystick) X(JoystickGetGUID) X(JoystickGetGUIDString) X(GameControllerGetButton)       \
    X(GameControllerGetAxis) X(GameControllerGetStringForButton) X(GameControllerGetStringForAxis)            \
    X(JoystickAttachVirtual) X(JoystickDetachVirtual) X(JoystickOpen) X(JoystickClose)                        \
    X(JoystickSetVirtualAxis) X(JoystickSetVirtualButton) X(CreateRGBSurfaceWithFormatFrom) X(SetWindowIcon)       \
    X(FreeSurface) X(GetWindowSurface) X(UpdateWindowSurface) X(UpdateWindowSurfaceRects) X(ConvertPixels)    \
    X(SetSurfaceBlendMode) X(UpperBlitScaled) X(WaitEventTimeout)

struct SdlLibrary {
#define TUVO_SDL_ENTRY(name) decltype(&::SDL_##name) name = nullptr;
    TUVO_SDL_FUNCTIONS(TUVO_SDL_ENTRY)
#undef TUVO_SDL_ENTRY
};

// Opens SDL2 (once per process) and resolves every function of the table;
// null, with the reason in *error, when the library or one of its functions
// is missing. The library stays loaded until the process ends.
const SdlLibrary* loadSdlLibrary(std::string* error);

// Silences the sound library that SDL's audio falls back on (ALSA), which
// prints each step of a failed open on standard error: on a machine without
// a sound card, eight lines before the player's own one that sound is off.
// Called before SDL's audio starts; does nothing where ALSA is not installed.
void quietSoundLibrary();

}  // namespace tuvo

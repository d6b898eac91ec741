// The window's icon, the Linux way: the application's icon (the largest of
// its descriptor's) handed to SDL, which sets it on the window (on X11 the
// window's _NET_WM_ICON, which task bars and window switchers show).
#pragma once

#include <string>

#include "platform/linux/app/SdlLibrary.h"

namespace tuvo {

// Reads the PNG file and makes it the window's icon; false (the window
// keeps the desktop's default icon) when the file cannot be read or
// decoded.
bool setSdlWindowIcon(const SdlLibrary* sdl, SDL_Window* window, const std::string& pngPath);

}  // namespace tuvo

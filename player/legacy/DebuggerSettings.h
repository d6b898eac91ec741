// The debugger connection settings, kept in the player's privacy settings
// store: whether the debugger is on this machine only, the machine's name,
// whether the connection dialog is not shown, whether the player listens
// for a connection, and the port.
#pragma once

#include <cstdint>

#include "player/base/ZarvelString.h"

namespace tuvo {

class CorePlayer;

struct DebuggerSettings {
    bool localhostOnly = false;
    ZarvelString machine;
    bool dontShow = false;
    bool listenForConnection = false;
    int32_t port = 0;
};

// Reads the five settings; returns the port.
int32_t readDebuggerSettings(CorePlayer* player, DebuggerSettings& settings);
// Writes them back (nothing without a settings store).
void writeDebuggerSettings(CorePlayer* player, const DebuggerSettings& settings);

}  // namespace tuvo

/*
 * Moves the debugger settings between a plain struct and the player's settings store, and overlays
 * launch options on them at startup. Reading goes through raz1() and writing through the
 * existing-state accessors, so a write without legacy state or a store does nothing. The launch
 * path reads, changes and writes back, so fields it does not set keep their stored values.
 */
#include "player/legacy/DebuggerSettings.h"

#include "player/base/CStringHelpers.h"
#include "player/base/FloorHook.h"
#include "player/core/AppRuntime.h"
#include "player/core/CorePlayer.h"
#include "player/legacy/Raz1PlayerState.h"
#include "player/legacy/SettingsStore.h"

namespace tuvo {

int32_t readDebuggerSettings(CorePlayer* player, DebuggerSettings& settings) {
    SettingsStore* store = player->raz1()->settingsStore();
    settings.localhostOnly = store->getBool("debuggerLocalhost");
    // The wrapper owns the returned string, and the assign takes its text before the wrapper goes
    // out of scope.
    OwnedCString machine(store->getString("debuggerMachine"));
    settings.machine.assign(machine.get(), -1);
    settings.dontShow = store->getBool("debuggerDontShow");
    settings.listenForConnection = store->getBool("debuggerListenForConnection");
    settings.port = store->getInt("debuggerPort");
    return settings.port;
}

void writeDebuggerSettings(CorePlayer* player, const DebuggerSettings& settings) {
    Raz1PlayerState* legacy = player->existingRaz1();
    SettingsStore* store = legacy ? legacy->existingSettingsStore() : nullptr;
    if (!store)
        return;
    store->setBool("debuggerLocalhost", settings.localhostOnly);
    store->setString("debuggerMachine", settings.machine.c_str(), 51);
    store->setBool("debuggerDontShow", settings.dontShow);
    store->setBool("debuggerListenForConnection", settings.listenForConnection);
    store->setInt("debuggerPort", settings.port);
}

namespace {

void applyLaunchSettings(CorePlayer* p, const LaunchOptions& options) {
    if (!p)
        return;
    DebuggerSettings settings;
    readDebuggerSettings(p, settings);
    settings.port = options.debugPort;
    // Port -1 means not listening, yet it is still stored as the port; port 7000 would store 7000
    // and turn listening on.
    settings.listenForConnection = options.debugPort != -1;
    if (!options.debugHost.empty()) {
        // A debugger on another machine: connect there, without asking.
        settings.localhostOnly = false;
        settings.dontShow = false;
        settings.machine.assign(options.debugHost.c_str(), -1);
    } else {
        // Without a host, the stored machine and localhostOnly stay as they were read.
        settings.dontShow = true;
    }
    writeDebuggerSettings(p, settings);
}

// A namespace-scope object, so the function is handed to the hook during static initialization and
// no other code here calls it.
const FloorHookProvider provideLaunchDebuggerSettings(applyLaunchDebuggerSettings, &applyLaunchSettings);

}  // namespace

}  // namespace tuvo

// The application's life as the player keeps it for NativeApplication,
// System and the shells: the system idle mode, whether the application runs
// on in the background, the exit script asked for, and when the shell last
// handed the application user input. One for each player, made with it;
// the player's thread only.
#pragma once

#include <cstdint>

namespace tuvo {

class CorePlayer;

class PlayerApplicationState {
public:
    // The last input starts at the player's start.
    explicit PlayerApplicationState(CorePlayer& player);

    // The system idle mode: kIdleNormal lets the screen dim and lock as the
    // system decides, kIdleKeepAwake keeps it on while the application
    // runs. Setting it applies it at once (the platform's
    // applySystemIdleMode); any other value is normal.
    enum SystemIdleMode : int32_t { kIdleNormal = 0, kIdleKeepAwake = 1 };
    int32_t systemIdleMode() const { return systemIdleMode_; }
    void setSystemIdleMode(int32_t mode);
    // Whether the application keeps running in the background.
    bool executeInBackground() const { return executeInBackground_; }
    void setExecuteInBackground(bool on) { executeInBackground_ = on; }
    // Script asked to end the application with a status: the shell runs
    // its exit sequence ("exiting" first, which may cancel it) once the
    // script has returned. Only where the platform's allowsApplicationExit
    // answers true.
    void requestExit(int32_t status) {
        exitRequested_ = true;
        exitStatus_ = status;
    }
    bool exitRequested() const { return exitRequested_; }
    int32_t exitStatus() const { return exitStatus_; }
    void cancelExit() { exitRequested_ = false; }
    // When the shell last handed the application user input (player clock
    // ms).
    double lastShellInputMs() const { return lastShellInputMs_; }
    void noteShellInput();

private:
    CorePlayer& player_;
    int32_t systemIdleMode_ = kIdleNormal;
    bool executeInBackground_ = false;
    bool exitRequested_ = false;
    int32_t exitStatus_ = 0;
    double lastShellInputMs_;
};

}  // namespace tuvo

// The system's sleep notice on Linux: the login manager (logind,
// "org.freedesktop.login1" on the system bus) signals PrepareForSleep(true)
// before the machine sleeps and PrepareForSleep(false) once it woke. Each
// reaches the player as its sleep or wake event, read without waiting on
// every tick of the player's frame loop. Without a bus nothing is heard.
#pragma once

#include "player/core/FrameLoop.h"

struct DBusConnection;

namespace tuvo {

class CorePlayer;

class LogindSleepWatch final : public FrameLoopService {
public:
    explicit LogindSleepWatch(CorePlayer* player);
    ~LogindSleepWatch() override;
    LogindSleepWatch(const LogindSleepWatch&) = delete;
    LogindSleepWatch& operator=(const LogindSleepWatch&) = delete;

    // Whether the watch listens on a bus.
    bool listening() const { return bus_ != nullptr; }
    // Hands the notices that arrived to the player.
    void tick() override;

private:
    CorePlayer* player_;
    DBusConnection* bus_ = nullptr;
};

}  // namespace tuvo

// The threads a player started (its script-timeout watchdog, and any other
// TSafeThread made for it): they pause and resume with the player, and a
// thread can be asked whether it is one of the player's. At most
// kMaxThreads are kept; a registration beyond that is refused. The table
// is changed and walked under its own lock, from any thread.
#pragma once

#include <pthread.h>

#include <cstdint>
#include <memory>

#include "platform/linux/shell/PlatformCriticalSection.h"

namespace tuvo {

class TSafeThread;

class PlayerThreadTable {
public:
    static constexpr int32_t kMaxThreads = 31;

    PlayerThreadTable();
    ~PlayerThreadTable();
    PlayerThreadTable(const PlayerThreadTable&) = delete;
    PlayerThreadTable& operator=(const PlayerThreadTable&) = delete;

    // Appends the thread; false (and nothing kept) for null or a full table.
    bool registerThread(TSafeThread* thread);
    // Removes the first entry of the thread, keeping the others' order.
    void unregisterThread(TSafeThread* thread);
    // Whether a thread of the table runs on the given system thread.
    bool ownsThread(pthread_t system) const;
    // Asks every thread of the table to pause (resume); a paused thread
    // waits at its next suspension check.
    void pauseAll();
    void resumeAll();
    int32_t count() const;
    TSafeThread* at(int32_t index) const;

private:
    // Held by pointer, as the player's other sections are: its destructor
    // is declared throwing, which a member would pass on to the player's.
    std::unique_ptr<PlatformCriticalSection> lock_;
    TSafeThread* threads_[kMaxThreads + 1] = {};
    int32_t count_ = 0;
};

}  // namespace tuvo

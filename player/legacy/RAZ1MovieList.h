// The player's RAZ1Movie objects (player/api/display/RAZ1MovieObject.h),
// newest first, kept with the legacy engine's player state. The list holds
// none of them alive: an object unlinks itself when it is destroyed, and a
// list that goes first (with its player) lets go of the objects still in it
// through the release its objects installed.
#pragma once

namespace tuvo {

class RAZ1MovieObject;

struct RAZ1MovieList {
    RAZ1MovieObject* head = nullptr;
    // Lets go of the objects from head on; set by the first object linked.
    void (*letGo)(RAZ1MovieObject* head) = nullptr;

    RAZ1MovieList() = default;
    ~RAZ1MovieList() {
        if (letGo)
            letGo(head);
        head = nullptr;
    }
    RAZ1MovieList(const RAZ1MovieList&) = delete;
    RAZ1MovieList& operator=(const RAZ1MovieList&) = delete;
};

}  // namespace tuvo

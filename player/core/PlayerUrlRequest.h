// PlayerUrlRequest: a pending request of a player to open, load or post a
// URL, waiting in the player's URL request queue until the frame loop serves
// it. The fields here are those the queue's admission reads; the URL loading
// code adds the rest of a request (post data, headers, the loader record).
#pragma once

#include <cstdint>
#include <vector>

#include "player/base/ZarvelString.h"
#include "vm/gc/RootRegion.h"

namespace tuvo {

class SecurityContext;

// Request flags (the method word).
enum UrlRequestFlags : uint32_t {
    kUrlRequestToWindow = 0x40,   // goes to a window of the system, not into the player
    kUrlRequestPost = 0x80,
    kUrlRequestLoadVariables = 0x800,
    kUrlRequestLoadMovie = 0x1000,
    kUrlRequestLoadInto = 0x4000,
};

// Lives outside the collected heap (FixedMalloc, through RootRegion's
// operator new) as a conservatively scanned root of its player's collector,
// so its security context stays alive while it waits.
class PlayerUrlRequest : public RootRegion {
public:
    PlayerUrlRequest(GC* gc, const char* url, const char* windowName, uint32_t flags, SecurityContext* context)
        : RootRegion(gc), url(url), flags(flags), securityContext(context) {
        if (windowName)
            this->windowName.assign(windowName, -1);
    }

    bool hasWindowName() const { return windowName.hasBuffer(); }

    ZarvelString url;
    ZarvelString windowName;  // no buffer: none
    uint32_t flags;
    // The object the load goes into (compared by identity only), or none.
    const void* targetObject = nullptr;
    // What a script request sends: its body (POST) and its header lines.
    std::vector<uint8_t> body;
    ZarvelString headers;
    // Whether the request came with a user gesture, and from privileged
    // content (the system's window may then open without a prompt).
    bool navigationPermitted = false;
    bool privileged = false;
    SecurityContext* securityContext;
    PlayerUrlRequest* next = nullptr;
};

}  // namespace tuvo

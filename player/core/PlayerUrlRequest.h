// PlayerUrlRequest: a pending request of a player to open, load or post a
// URL, waiting in the player's URL request queue until the frame loop serves
// it. The fields here are those the queue's admission reads; the URL loading
// code adds the rest of a request (post data, headers, the loader record).
#pragma once

#include <cstdint>
#include <vector>

#include "player/base/ZarvelString.h"
#include "vm/gc/RefCountedObject.h"
#include "vm/gc/RootRegion.h"

namespace tuvo {

class Raz1TargetRef;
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

    ~PlayerUrlRequest() override {
        setLoadTarget(nullptr);
        setLoader(nullptr);
    }

    bool hasWindowName() const { return windowName.hasBuffer(); }
    // The legacy object a load into the player fills (a LoadVars or XML
    // object), counted while the request waits; also the identity the
    // queue compares.
    void setLoadTarget(RefCountedObject* target) {
        if (target)
            target->incrementRef();
        if (loadTarget)
            loadTarget->decrementRef();
        loadTarget = target;
        targetObject = target;
    }

    // The legacy MovieClipLoader object whose listeners hear of the load
    // ("onLoadError" when the request is refused), counted while the
    // request waits.
    void setLoader(RefCountedObject* object) {
        if (object)
            object->incrementRef();
        if (loader)
            loader->decrementRef();
        loader = object;
    }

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
    // The target site must first consent to the request (a multipart body
    // the player does not send unasked).
    bool needsAccessCheck = false;
    SecurityContext* securityContext;
    // The calling movie's context when it differs from securityContext:
    // the one judged for a scripting URL.
    SecurityContext* callerContext = nullptr;
    // The SWF version of the content that asked.
    int32_t requesterSwfVersion = 0;
    RefCountedObject* loadTarget = nullptr;
    RefCountedObject* loader = nullptr;
    // The loader's load first asks the server's policy file whether the
    // requester may read the movie.
    bool checkPolicyFile = false;
    // The clip an "asfunction:" request (a legacy link's) calls its function
    // on: a legacy target reference, kept alive as a word of this root.
    Raz1TargetRef* targetRef = nullptr;
    PlayerUrlRequest* next = nullptr;
};

}  // namespace tuvo

// Whether the code calling BitmapData.draw may read every node of the
// subtree it draws: the caller's sandbox may allow or refuse each node
// (RealmPolicy::mayDraw); where it has no opinion, each node's content must
// be the caller's or come from a security context the caller may access.
// The first refused node fills a DrawAccessViolation, from which the
// native raises the security error.
#pragma once

#include <cstdint>
#include <string>

namespace tuvo {

class DisplayNode;
class SecurityContext;

struct DrawAccessViolation {
    // The caller's sandbox's refusal, or the access level the cross-domain
    // rules gave (2 refused, 3 undecided, 4 refused to the stream, 5 local
    // content from local-with-network content); 4 for content without
    // security information (a video whose pictures are sealed).
    int32_t kind = 0;
    SecurityContext* caller = nullptr;
    // The refused content's URL, "unknown URL" when it has none.
    std::string url;
};

// The subtree's node count, or -1 after filling `violation` for its first
// refused node (depth first). A caller without a context reads everything.
int64_t checkDrawAccess(SecurityContext* caller, const DisplayNode* node, DrawAccessViolation& violation);

}  // namespace tuvo

// Whether the code calling BitmapData.draw may read every node of the
// subtree it draws: each node's content must come from a security context
// the caller may access. The first refused node fills a DrawAccessViolation,
// from which the native raises the security error.
#pragma once

#include <cstdint>
#include <string>

namespace tuvo {

class DisplayNode;
class SecurityContext;

struct DrawAccessViolation {
    // 1 for content of a context the caller may not access; 4 for content
    // without security information (a video whose pictures are sealed).
    int32_t kind = 0;
    SecurityContext* caller = nullptr;
    // The refused content's URL, "unknown URL" when it has none.
    std::string url;
};

// The subtree's node count, or -1 after filling `violation` for its first
// refused node (depth first). A caller without a context reads everything.
int64_t checkDrawAccess(SecurityContext* caller, const DisplayNode* node, DrawAccessViolation& violation);

}  // namespace tuvo

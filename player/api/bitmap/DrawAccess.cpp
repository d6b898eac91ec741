#include "player/api/bitmap/DrawAccess.h"

#include <algorithm>
#include <vector>

#include "player/api/display/DisplayObject.h"
#include "player/display/DisplayNode.h"
#include "player/display/VideoDecoder.h"
#include "player/security/RealmPolicy.h"
#include "player/security/SecurityContext.h"

namespace tuvo {

namespace {

// 0 when the caller may draw the node of owner's content, else the kind of
// the refusal. The caller's sandbox answers first (the application's and
// the runtime's draw anything); without its opinion the caller's own
// content is drawn, and other content as far as the cross-domain rules
// (a policy file included) let the caller reach it.
int32_t drawRefusal(SecurityContext* caller, SecurityContext* owner, const DisplayNode* node) {
    if (RealmPolicy* policy = caller->realmPolicy()) {
        int32_t answer = policy->mayDraw(caller, const_cast<DisplayNode*>(node));
        if (answer == 1)
            return 0;
        if (answer != 0)
            return answer;
    }
    if (owner == caller)
        return 0;
    uint32_t level = SecurityContext::accessLevelTo(caller, owner);
    return level == kAccessAllowed ? 0 : int32_t(level);
}

}  // namespace

int64_t checkDrawAccess(SecurityContext* caller, const DisplayNode* top, DrawAccessViolation& violation) {
    int64_t count = 0;
    std::vector<const DisplayNode*> pending{top};
    while (!pending.empty()) {
        const DisplayNode* n = pending.back();
        pending.pop_back();
        ++count;
        if (caller) {
            // A video whose pictures come from where no script may read them:
            // content without security information.
            if (VideoDecoder* decoder = n->mediaSource(); decoder && decoder->picturesSealed()) {
                violation = {4, caller, kUnknownUrl};
                return -1;
            }
            DisplayObject* object = DisplayObject::ofNode(const_cast<DisplayNode*>(n));
            SecurityContext* owner = object ? object->securityContext() : nullptr;
            if (owner) {
                int32_t kind = drawRefusal(caller, owner, n);
                if (kind != 0) {
                    std::string url = owner->contentUrl().text();
                    violation = {kind, caller, url.empty() ? std::string(kUnknownUrl) : url};
                    return -1;
                }
            }
        }
        size_t mark = pending.size();
        for (const DisplayNode* c = n->firstChild; c; c = c->nextSibling)
            pending.push_back(c);
        std::reverse(pending.begin() + std::ptrdiff_t(mark), pending.end());
    }
    return count;
}

}  // namespace tuvo

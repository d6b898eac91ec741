#include "player/api/bitmap/DrawAccess.h"

#include <algorithm>
#include <vector>

#include "player/api/display/DisplayObject.h"
#include "player/display/DisplayNode.h"
#include "player/display/VideoDecoder.h"
#include "player/security/SecurityContext.h"

namespace tuvo {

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
            if (owner && owner != caller && !SecurityContext::canAccess(caller, owner, ViolationReport::Report)) {
                std::string url = owner->contentUrl().text();
                violation = {1, caller, url.empty() ? std::string(kUnknownUrl) : url};
                return -1;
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

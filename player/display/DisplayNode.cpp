#include "player/display/DisplayNode.h"

#include "player/movie/CharacterDef.h"
#include "player/movie/SwfMovie.h"
#include "player/movie/Timeline.h"

namespace tuvo {

DisplayNode::DisplayNode() = default;

DisplayNode::~DisplayNode() = default;

void DisplayNode::setDefinition(CharacterDef* d) {
    def = d;
    kind = d ? static_cast<int32_t>(d->kind) : -1;
}

void DisplayNode::setTimeline(Timeline* t) {
    timeline.set(this, t);
    if (t) {
        SwfMovie* movie = t->root;
        if (movie && movie->isActionScript3)
            flags |= kAs3Timeline;
        else
            flags &= ~static_cast<uint32_t>(kAs3Timeline);
    }
}

DisplayNode* DisplayNode::childAtOrAfter(int32_t d) const {
    for (DisplayNode* c = firstChild; c; c = c->nextSibling) {
        if (c->depth >= d)
            return c;
    }
    return nullptr;
}

DisplayNode* DisplayNode::childAtDepth(int32_t d) const {
    DisplayNode* c = childAtOrAfter(d);
    return c && c->depth == d ? c : nullptr;
}

int32_t DisplayNode::childCount() const {
    int32_t n = 0;
    for (DisplayNode* c = firstChild; c; c = c->nextSibling)
        ++n;
    return n;
}

DisplayNode* DisplayNode::childNamed(const char* n) const {
    for (DisplayNode* c = firstChild; c; c = c->nextSibling) {
        if (c->name == n)
            return c;
    }
    return nullptr;
}

}  // namespace tuvo

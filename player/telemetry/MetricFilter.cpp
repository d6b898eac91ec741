/*
 * Keeps on/off settings for dotted names in a tree and answers which setting governs a name.
 * Patterns and names take the same route: matchNode compares one segment, advance steps past it,
 * and the recursion goes on among the children of the sibling that matched. setEnabled changes the
 * tree through place, which gets missing nodes from chain and has prune fold redundant ones. A
 * real change raises generation_, and that number is what makes the entries of cache_ and the
 * figure in cachedSize_ stale, so new code that alters the tree must raise it too.
 */
#include "player/telemetry/MetricFilter.h"

#include <cstring>
#include <string>
#include <vector>

namespace tuvo {

// Siblings form a list in which the newest child comes first.
struct MetricFilter::FilterNode {
    std::string segment;
    bool enabled = true;
    std::unique_ptr<FilterNode> next;
    std::unique_ptr<FilterNode> child;
};

MetricFilter::MetricFilter() : root_(std::make_unique<FilterNode>()) { root_->segment = "*"; }

MetricFilter::~MetricFilter() {
    // Long sibling lists are freed iteratively, not by a recursion as deep
    // as the list.
    std::unique_ptr<FilterNode> list = std::move(root_);
    while (list) {
        if (list->child) {
            std::unique_ptr<FilterNode> child = std::move(list->child);
            // Splice the children in front of the rest.
            FilterNode* last = child.get();
            while (last->next)
                last = last->next.get();
            last->next = std::move(list->next);
            list = std::move(child);
        } else {
            list = std::move(list->next);
        }
    }
}

namespace {

// The length of a tail less an ending that stands for "and below": "*"
// (with a "." before it) or a final ".".
size_t effectiveLength(const char* t) {
    // ".tlm.*" (6 characters) and ".tlm." (5) both give 4, the length of ".tlm"; "*" alone gives
    // 0.
    size_t n = std::strlen(t);
    if (n > 0 && t[n - 1] == '*') {
        n -= 1;
        if (n > 0 && t[n - 1] == '.')
            n -= 1;
    } else if (n > 0 && t[n - 1] == '.') {
        n -= 1;
    }
    return n;
}

}  // namespace

MetricFilter::Match MetricFilter::matchNode(const FilterNode* node, const char* t) {
    if (node->segment[0] == '*')
        return t[0] == '*' ? Match::Exact : Match::Prefix;
    size_t n = effectiveLength(t);
    size_t length = node->segment.size();
    if (n < length || std::memcmp(t, node->segment.data(), length) != 0)
        return Match::None;
    if (n == length)
        return Match::Exact;
    // The segment has to end at a dot: node "tlm" is a Prefix of "tlm.doplay" but no match for
    // "tlmx".
    return t[length] == '.' ? Match::Prefix : Match::None;
}

const char* MetricFilter::advance(const FilterNode* node, const char* t) {
    if (node->segment[0] == '*')
        return t;
    // Valid only after a Prefix match, which proved that a dot follows the segment, so the extra 1
    // stays inside the string. In "tlm.doplay", 3 + 1 leads to "doplay".
    return t + node->segment.size() + 1;
}

bool MetricFilter::lookupIn(const FilterNode* first, const char* t, bool* found) {
    for (const FilterNode* node = first; node; node = node->next.get()) {
        Match m = matchNode(node, t);
        if (m == Match::None)
            continue;
        *found = true;
        if (m == Match::Exact)
            return node->enabled;
        // The first sibling that matches decides, and later ones are not tried. A child that
        // matches the rest of the name wins; otherwise the node's own setting holds.
        if (node->child) {
            bool below = false;
            bool answer = lookupIn(node->child.get(), advance(node, t), &below);
            if (below)
                return answer;
        }
        return node->enabled;
    }
    *found = false;
    return false;
}

bool MetricFilter::lookup(const char* name) const {
    if (!name)
        return root_->enabled;
    bool found = false;
    bool answer = lookupIn(root_.get(), name, &found);
    return found ? answer : root_->enabled;
}

std::unique_ptr<MetricFilter::FilterNode> MetricFilter::chain(const char* t, bool value, bool inherited) {
    auto node = std::make_unique<FilterNode>();
    const char* dot = std::strchr(t, '.');
    // The last segment: "doplay", "doplay." and "doplay.*" build the same leaf.
    if (!dot || dot[1] == '\0' || dot[1] == '*') {
        node->segment.assign(t, dot ? size_t(dot - t) : std::strlen(t));
        node->enabled = value;
        return node;
    }
    node->segment.assign(t, size_t(dot - t));
    // Nodes on the way repeat the setting they inherit, so names beside the new leaf are answered
    // as before.
    node->enabled = inherited;
    node->child = chain(dot + 1, value, inherited);
    return node;
}

// Drops the children when each is a leaf with the node's own setting, since they then change no
// answer. mark stays true after that, so place tries the parent next; it turns false at the first
// level that must stay. With everything on but ".a.b", switching ".a.b" on folds b into a, a into
// the empty segment and that into the root.
void MetricFilter::prune(FilterNode* node, bool* mark, bool* changed) {
    if (!node->child) {
        *mark = false;
        return;
    }
    for (const FilterNode* c = node->child.get(); c; c = c->next.get()) {
        if (c->child || c->enabled != node->enabled) {
            *mark = false;
            return;
        }
    }
    node->child.reset();
    *changed = true;
}

bool MetricFilter::place(FilterNode* first, const char* t, bool value, bool* mark, bool* changed) {
    for (FilterNode* node = first; node; node = node->next.get()) {
        Match m = matchNode(node, t);
        if (m == Match::None)
            continue;
        if (m == Match::Exact) {
            // A setting that repeats what the node has, with nothing below it, leaves mark and
            // changed alone: no pruning, and cached answers stay valid.
            if (value != node->enabled || node->child)
                *mark = true;
            if (node->child) {
                node->child.reset();
                *changed = true;
            }
            if (node->enabled != value) {
                node->enabled = value;
                *changed = true;
            }
            return true;
        }
        const char* rest = advance(node, t);
        bool placed = node->child && place(node->child.get(), rest, value, mark, changed);
        if (!placed) {
            std::unique_ptr<FilterNode> fresh = chain(rest, value, node->enabled);
            fresh->next = std::move(node->child);
            node->child = std::move(fresh);
            *changed = true;
        }
        if (*mark)
            prune(node, mark, changed);
        return true;
    }
    return false;
}

void MetricFilter::setEnabled(const char* pattern, bool enabled) {
    if (!pattern)
        return;
    // Patterns come from the profiler: a tree as deep as a hostile
    // pattern's segments would exhaust the stack of the walks.
    size_t segments = 1;
    // Each dot starts a segment: 255 dots make 256 segments and pass, 256 dots make 257 and the
    // pattern is dropped.
    for (const char* c = pattern; *c; ++c)
        segments += *c == '.';
    if (segments > kMaxSegments)
        return;
    bool mark = false;
    bool changed = false;
    place(root_.get(), pattern, enabled, &mark, &changed);
    if (changed)
        generation_ += 1;
}

bool MetricFilter::lookupCached(const char* name) {
    auto found = cache_.find(name);
    if (found != cache_.end() && found->second.generation == generation_)
        return found->second.result;
    bool result = lookup(name);
    if (found != cache_.end())
        found->second = Cached{result, generation_};
    else
        cache_.emplace(name, Cached{result, generation_});
    return result;
}

uint64_t MetricFilter::memoryUsed() {
    if (sizeGeneration_ != generation_) {
        uint64_t size = 0;
        // Every node once: a worklist instead of a recursion.
        std::vector<const FilterNode*> work{root_.get()};
        while (!work.empty()) {
            const FilterNode* n = work.back();
            work.pop_back();
            size += n->segment.size() + sizeof(FilterNode);
            if (n->next)
                work.push_back(n->next.get());
            if (n->child)
                work.push_back(n->child.get());
        }
        cachedSize_ = size;
        sizeGeneration_ = generation_;
    }
    // Cache entries are added without a change of generation_, so their share is worked out anew
    // on each call.
    return cachedSize_ + 8 * uint64_t(cache_.size()) + sizeof(MetricFilter);
}

// Folds A to Z as CaseEqual does. Keys that compare equal must have equal hashes, so the two have
// to change together.
size_t MetricFilter::CaseHash::operator()(const char* s) const {
    size_t h = 0;
    for (; *s; ++s) {
        unsigned char c = static_cast<unsigned char>(*s);
        if (c >= 'A' && c <= 'Z')
            c = static_cast<unsigned char>(c + 32);
        h = h * 31 + c;
    }
    return h;
}

bool MetricFilter::CaseEqual::operator()(const char* a, const char* b) const {
    for (;; ++a, ++b) {
        unsigned char x = static_cast<unsigned char>(*a), y = static_cast<unsigned char>(*b);
        if (x >= 'A' && x <= 'Z')
            x = static_cast<unsigned char>(x + 32);
        if (y >= 'A' && y <= 'Z')
            y = static_cast<unsigned char>(y + 32);
        if (x != y)
            return false;
        if (!x)
            return true;
    }
}

}  // namespace tuvo

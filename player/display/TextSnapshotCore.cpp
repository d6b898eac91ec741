/*
 * Copies a container's text once and maps ranges of it back onto the live nodes. create records
 * the path, the joined text and one item for each child that takes part. Later operations resolve
 * the container again, then walk the items, directly or through forRange, to turn an index into a
 * node and an index within it, and StaticText does the work there. Selections are kept by the
 * nodes, not by the snapshot; findText needs only the stored text.
 */
#include "player/display/TextSnapshotCore.h"

#include <algorithm>
#include <cmath>

#include "player/display/DisplayNode.h"
#include "player/display/NodeContent.h"
#include "player/display/TwipConversion.h"
#include "player/moviemodel/CharacterDef.h"
#include "player/moviemodel/SwfMovie.h"
#include "player/moviemodel/Timeline.h"
#include "vm/core/String.h"

namespace tuvo {

namespace {

// Passed as the last index to ask for a whole text; it also caps an item's count so that the cast
// to int32_t cannot overflow.
constexpr uint32_t kWholeText = 0x7fffffff;
const std::u16string kLineFeed = u"\n";

bool isContainerKind(const DisplayNode* node) {
    const CharacterDef* def = node ? node->def : nullptr;
    return def && (def->kind == kCharSprite || def->kind == kCharEmptyClip || def->kind == kCharRootPlaceholder);
}

// 0 when there is no timeline or movie, which keeps edit texts out, as they need version 10.
int32_t versionOfContainer(const DisplayNode* node) {
    Timeline* t = node->timeline;
    SwfMovie* movie = t ? t->root.get() : nullptr;
    return movie ? movie->swfVersion() : 0;
}

// The text a child adds to the snapshot: its glyphs (static text), or the
// whole text of an edit-text content that takes part (from SWF 10).
bool textOfChild(DisplayNode* child, int32_t version, bool& takesPart, std::u16string& out) {
    // Two separate answers: a false result means a static text could not be read and makes create
    // fail, while takesPart false only leaves this child out.
    takesPart = false;
    if (child->kind == kCharStaticText) {
        takesPart = true;
        return StaticText::extractStaticText(child, 0, kWholeText, nullptr, out);
    }
    if (child->kind == kCharEditText && version >= 10 && child->content && child->content->snapshotText(out)) {
        takesPart = true;
        return true;
    }
    return true;
}

}  // namespace

std::unique_ptr<TextSnapshotCore> TextSnapshotCore::create(DisplayNode* root, PathKind kind, DisplayNode* container) {
    if (!root || !isContainerKind(container) || !container->timeline)
        return nullptr;
    auto s = std::unique_ptr<TextSnapshotCore>(new TextSnapshotCore());
    s->kind_ = kind;
    int32_t version = versionOfContainer(container);

    // The path: the levels from the root down to the container.
    int32_t levels = 1;
    // Counts first, so a path that is too long is refused before the fixed arrays are written. For
    // root > a > b > container the loop visits b and a, giving 3 levels; a direct child of the
    // root stays at 1.
    if (container->parent && container->parent != root) {
        for (DisplayNode* n = container->parent; n && n != root; n = n->parent) {
            if (++levels > kMaxPathLength)
                return nullptr;
        }
    }
    s->pathLength_ = levels;
    // Filled from the container upwards, so that index 1 is the level just below the root, where
    // resolveContainer starts. Index 0 is unused, which is why the arrays have one entry more than
    // the longest path.
    DisplayNode* n = container;
    for (int32_t level = levels; level >= 1 && n; --level, n = n->parent) {
        s->pathDepths_[level] = n->depth;
        s->pathNames_[level] = n->name;
    }

    for (DisplayNode* child = container->firstChild; child; child = child->nextSibling) {
        std::u16string text;
        bool takesPart = false;
        if (!textOfChild(child, version, takesPart, text))
            return nullptr;
        if (!takesPart)
            continue;
        Item item;
        item.charCount = int32_t(std::min<size_t>(text.size(), kWholeText));
        item.depth = child->depth;
        item.order = child->tabIndex();
        item.name = child->name;
        // Joined here, before the sort, with nothing between the texts.
        s->text_ += text;
        s->charCount_ += item.charCount;
        s->items_.push_back(std::move(item));
    }
    // The stable sort keeps the child order among equal tab indexes. Children with the indexes 2,
    // -1 and 1 are walked as -1, 1, 2.
    std::stable_sort(s->items_.begin(), s->items_.end(),
                     [](const Item& a, const Item& b) { return a.order < b.order; });
    // Selections left on these nodes from earlier are dropped, so the new snapshot starts with
    // nothing selected.
    for (const Item& item : s->items_)
        if (DisplayNode* node = s->itemNode(container, item))
            node->clearTextSelection();
    return s;
}

// Goes down one level at a time and takes the first child that matches, so among siblings with the
// same name or depth the earlier one wins. A missing level gives null, and so does a last node
// that is no longer a container kind.
DisplayNode* TextSnapshotCore::resolveContainer(DisplayNode* root) const {
    DisplayNode* n = root;
    for (int32_t level = 1; level <= pathLength_ && n; ++level) {
        DisplayNode* found = nullptr;
        for (DisplayNode* c = n->firstChild; c && !found; c = c->nextSibling)
            if (kind_ == PathKind::Names ? c->name == pathNames_[level] : c->depth == pathDepths_[level])
                found = c;
        n = found;
    }
    return n && isContainerKind(n) ? n : nullptr;
}

// By name the first child of any kind matches; by depth it must also be a static text. Null when
// the text is gone.
DisplayNode* TextSnapshotCore::itemNode(DisplayNode* container, const Item& item) const {
    for (DisplayNode* c = container->firstChild; c; c = c->nextSibling) {
        if (kind_ == PathKind::Names ? c->name == item.name
                                     : (c->depth == item.depth && c->kind == kCharStaticText))
            return c;
    }
    return nullptr;
}

// Splits a range over the whole text into ranges local to the items. part can receive a null node:
// an item whose text is gone still takes up its indexes, so those after it do not shift.
template <class Part>
void TextSnapshotCore::forRange(DisplayNode* root, int32_t start, int32_t end, Part&& part) {
    DisplayNode* container = resolveContainer(root);
    int64_t n = charCount_;
    if (!container || n <= 0)
        return;
    // Both ends are clamped to 0..n - 1, and the end is never before the start. With 10
    // characters, 7..3 becomes 7..7 and 20..30 becomes 9..9, so a range always covers at least one
    // character.
    int64_t s = std::min<int64_t>(std::max<int64_t>(start, 0), n - 1);
    int64_t e = std::min<int64_t>(std::max<int64_t>({int64_t(start), int64_t(end), 0}), n - 1);
    for (const Item& item : items_) {
        int64_t c = item.charCount;
        // With items of 4 and 6 characters and the range 2..7, the first gets 2..3 and s becomes
        // 4; taking 4 off both ends leaves 0..3 for the second, where e < c ends the walk.
        if (s < c) {
            if (!part(itemNode(container, item), item, uint32_t(s), uint32_t(std::min(e, c - 1))))
                return;
            if (e < c)
                return;
            s = std::min(e, c - 1) + 1;
        }
        s -= c;
        e -= c;
    }
}

void TextSnapshotCore::setSelected(DisplayNode* root, int32_t start, int32_t end, bool value) {
    forRange(root, start, end, [&](DisplayNode* node, const Item& item, uint32_t first, uint32_t last) {
        StaticText::setSelected(node, uint32_t(item.charCount), first, last, value);
        return true;
    });
}

// The walk stops at the first part with a selected character. An unresolved container leaves the
// answer false.
bool TextSnapshotCore::getSelected(DisplayNode* root, int32_t start, int32_t end) {
    bool any = false;
    forRange(root, start, end, [&](DisplayNode* node, const Item&, uint32_t first, uint32_t last) {
        any = StaticText::anySelected(node, first, last);
        return !any;
    });
    return any;
}

std::u16string TextSnapshotCore::getText(DisplayNode* root, int32_t start, int32_t end, bool lineEndings) {
    std::u16string out;
    if (!lineEndings) {
        int64_t n = int64_t(text_.size());
        // The stored text would be enough, but the container is still resolved so that a removed
        // one gives an empty string.
        if (n <= 0 || !resolveContainer(root))
            return out;
        int64_t s = std::min<int64_t>(std::max<int64_t>(start, 0), n - 1);
        int64_t e = std::min<int64_t>(std::max<int64_t>({int64_t(start), int64_t(end), 0}), n - 1);
        // The end is inclusive, hence the + 1: 1..3 of "abcdef" is "bcd".
        return text_.substr(size_t(s), size_t(e - s + 1));
    }
    DisplayNode* previous = nullptr;
    forRange(root, start, end, [&](DisplayNode* node, const Item&, uint32_t first, uint32_t last) {
        std::u16string part;
        // A text that cannot be read is left out without ending the walk.
        if (!StaticText::extractStaticText(node, first, last, &kLineFeed, part))
            return true;
        // Only between two different nodes, so the result neither starts nor ends with a line feed
        // added here.
        if (previous && previous != node)
            out += kLineFeed;
        out += part;
        previous = node;
        return true;
    });
    return out;
}

std::u16string TextSnapshotCore::getSelectedText(DisplayNode* root, bool lineEndings) {
    std::u16string out;
    DisplayNode* container = resolveContainer(root);
    if (!container)
        return out;
    // The index of the item's first character; it grows by the full count even when nothing in the
    // item is selected.
    int64_t before = 0;
    DisplayNode* previous = nullptr;
    for (const Item& item : items_) {
        DisplayNode* node = itemNode(container, item);
        for (int32_t j = 0; j < item.charCount; ++j) {
            if (!StaticText::anySelected(node, uint32_t(j), uint32_t(j)))
                continue;
            if (!lineEndings) {
                // Keeps the index inside the stored text.
                if (before + j < int64_t(text_.size()))
                    out.push_back(text_[size_t(before + j)]);
                continue;
            }
            std::u16string glyph;
            if (!StaticText::extractStaticText(node, uint32_t(j), uint32_t(j), &kLineFeed, glyph))
                continue;
            if (previous && previous != node)
                out += kLineFeed;
            out += glyph;
            previous = node;
        }
        before += item.charCount;
    }
    return out;
}

int32_t TextSnapshotCore::findText(int32_t start, const std::u16string& find, bool caseSensitive) const {
    int64_t n = int64_t(text_.size());
    if (find.empty() || n <= 0 || start < 0 || start >= n)
        return -1;
    auto same = [&](char16_t a, char16_t b) {
        return caseSensitive ? a == b : toLowerCaseUnit(a) == toLowerCaseUnit(b);
    };
    int64_t m = int64_t(find.size());
    // Since the texts are joined directly, a match may span two of them: "ab" and "cd" contain
    // "bc" at 1. A string longer than what remains never enters the loop and gives -1.
    for (int64_t p = start; p + m <= n; ++p) {
        int64_t k = 0;
        while (k < m && same(text_[size_t(p + k)], find[size_t(k)]))
            ++k;
        if (k == m)
            return int32_t(p);
    }
    return -1;
}

int32_t TextSnapshotCore::hitTestTextNearPos(DisplayNode* root, double x, double y, double maxDistance) {
    DisplayNode* container = resolveContainer(root);
    if (!container)
        return -1;
    int32_t X = pixelsToTwipsTruncated(x), Y = pixelsToTwipsTruncated(y);
    // In twips, and 64 bits wide for the square below: 10 pixels give 200, compared as 40000. The
    // sign of the distance drops out in the square.
    int64_t D = std::fabs(maxDistance) >= 0x7fff ? 0x7fff : int64_t(pixelsToTwipsTruncated(maxDistance));
    int32_t best = INT32_MAX, nearest = -1;
    int64_t base = 0;
    for (const Item& item : items_) {
        DisplayNode* node = itemNode(container, item);
        // nearest and best are carried from item to item, so they end with the closest character
        // of all the texts. An exact hit returns at once, and with a distance of 0 no nearest one
        // is looked for.
        int32_t exact = StaticText::hitTestNearPos(node, X, Y, int32_t(base), D ? &nearest : nullptr,
                                                   D ? &best : nullptr);
        if (exact >= 0)
            return exact;
        base += item.charCount;
    }
    return D != 0 && D * D >= best && nearest != -1 ? nearest : -1;
}

void TextSnapshotCore::setSelectColor(DisplayNode* root, int32_t color) {
    DisplayNode* container = resolveContainer(root);
    if (!container)
        return;
    for (const Item& item : items_)
        StaticText::setSelectColor(itemNode(container, item), uint32_t(item.charCount), color);
}

bool TextSnapshotCore::getTextRunInfo(DisplayNode* root, int32_t start, int32_t end, std::vector<GlyphRunInfo>& out) {
    bool ok = true;
    forRange(root, start, end, [&](DisplayNode* node, const Item&, uint32_t first, uint32_t last) {
        // Nodes that are gone or are not static texts are passed over without failing. A failed
        // read stops the walk, and out may then hold runs from earlier texts.
        if (node && node->kind == kCharStaticText && !StaticText::getTextRunInfo(node, int32_t(first), int32_t(last), out))
            ok = false;
        return ok;
    });
    return ok;
}

void TextSnapshotCore::clearSelections(DisplayNode* root) {
    DisplayNode* container = resolveContainer(root);
    if (!container)
        return;
    for (const Item& item : items_)
        if (DisplayNode* node = itemNode(container, item))
            node->clearTextSelection();
}

}  // namespace tuvo

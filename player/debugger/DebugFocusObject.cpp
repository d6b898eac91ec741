/*
 * Finds the focused display object on the stage, turns its numbered properties into text and
 * reports the texts that differ from those last sent. Each call searches the display tree afresh
 * from the stored id, so no node pointer is kept between calls. Writes from the debugger go the
 * other way: the value's text becomes a number and is handed to the property hook.
 */
#include "player/debugger/DebugFocusObject.h"
#include "player/movie/ClipPropertyHooks.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "player/core/CorePlayer.h"
#include "player/core/StageAccess.h"
#include "player/display/DisplayList.h"
#include "player/display/DisplayNode.h"
#include "player/movie/ClipTargetPaths.h"
#include "player/moviemodel/SwfMovie.h"
#include "player/moviemodel/Timeline.h"
#include "player/sound/PlayerSoundState.h"

namespace tuvo {

namespace {

using namespace clipproperties;

// Numbers as script shows them: the shortest text that reads back the same.
std::string numberText(double v) {
    if (std::isnan(v))
        return "NaN";
    if (std::isinf(v))
        return v > 0 ? "Infinity" : "-Infinity";
    // Negative zero compares equal to 0 as well and so loses its sign, which to_chars would print
    // as "-0".
    if (v == 0)
        return "0";
    char buffer[32];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, v);
    return error == std::errc() ? std::string(buffer, end) : std::string("NaN");
}

// Searches depth first, a node before its children. The id is only compared with addresses, so a
// stale one can't be dereferenced. An id of 0 would match a node without a script object; node()
// rules it out beforehand.
DisplayNode* findPeer(DisplayNode* node, uint64_t id, int32_t depth) {
    // The stage's tree is shallow; the bound only guards the stack.
    if (!node || depth > 4096)
        return nullptr;
    if (uint64_t(reinterpret_cast<uintptr_t>(node->scriptObject.get())) == id)
        return node;
    for (DisplayNode* child = node->firstChild; child; child = child->nextSibling)
        if (DisplayNode* found = findPeer(child, id, depth + 1))
            return found;
    return nullptr;
}

}  // namespace

void DebugFocusObject::setFocus(uint64_t id) {
    id_ = id;
    // With no text remembered, even an empty property text counts as changed, so picking the same
    // object again resends its properties too.
    sent_.fill(std::nullopt);
}

DisplayNode* DebugFocusObject::node(CorePlayer* player) const {
    DisplayList* list = player && id_ ? player->displayList() : nullptr;
    return list ? findPeer(list->root, id_, 0) : nullptr;
}

// An empty optional means the node has no such property at present, unlike an empty string, which
// is a value to report.
std::optional<std::string> DebugFocusObject::propertyText(CorePlayer* player, DisplayNode* node, int32_t index) {
    auto* t = static_cast<Timeline*>(node->timeline.get());
    // A timeline counts only if it points back to this node; otherwise the frame properties have
    // no text.
    if (t && t->node != node)
        t = nullptr;
    switch (index) {
    // currentFrame counts from 0 and the text from 1: the first frame shows as "1".
    case kCurrentFrame: return t ? std::optional(numberText(t->currentFrame + 1)) : std::nullopt;
    case kTotalFrames:
    case kFramesLoaded: return t ? std::optional(numberText(t->frameCount)) : std::nullopt;
    case kVisible: return std::string(node->flags & DisplayNode::kVisible ? "true" : "false");
    case kTarget: return targetPathOf(player, node, '/');
    case kName: return node->name;
    case kDropTarget: {
        StageAccess* stage = player->mainStage();
        return stage ? stage->dropTargetPathOf(node) : std::string();
    }
    case kUrl: {
        // A node without a timeline of its own answers with the main movie's address.
        SwfMovie* movie = t ? static_cast<SwfMovie*>(t->root.get()) : player->mainMovie();
        return movie ? std::optional(movie->url) : std::nullopt;
    }
    case kHighQuality: {
        uint32_t q = player->frameSettings().stageQuality();
        // The low three bits must equal 2 for high quality, and bit 0x10 then raises it to best:
        // 0x12 gives 2, 0x02 gives 1, and 0x11 gives 0.
        bool high = (q & 0x07) == 2;
        return numberText(high && (q & 0x10) ? 2 : high ? 1 : 0);
    }
    case kFocusRect: {
        // Three states: negative is unset and shows as null, 0 is false, anything else true.
        int32_t mode = node->focusRect();
        return std::string(mode < 0 ? "null" : mode ? "true" : "false");
    }
    case kSoundBufTime: {
        return numberText(player->sound().bufferTimeMs / 1000);
    }
    case kQuality: {
        const char* name = stageQualityName ? stageQualityName(player) : nullptr;
        return name ? std::optional(std::string(name)) : std::nullopt;
    }
    default: return numberText(readNodeProperty ? readNodeProperty(player, node, index) : 0);
    }
}

std::vector<DebugFocusObject::Report> DebugFocusObject::changes(CorePlayer* player) {
    std::vector<Report> out;
    DisplayNode* n = node(player);
    if (!n)
        return out;
    for (int32_t i = 0; i < kPropertyCount; ++i) {
        std::optional<std::string> text = propertyText(player, n, i);
        // A property without text leaves the remembered one alone, so if the same text comes back
        // later it isn't sent again.
        if (!text || sent_[size_t(i)] == text)
            continue;
        sent_[size_t(i)] = text;
        out.push_back({uint16_t(i), *text});
    }
    return out;
}

bool DebugFocusObject::setFocusProperty(CorePlayer* player, uint32_t index, const std::string& type,
                                        const std::string& value) {
    DisplayNode* n = node(player);
    switch (int32_t(index)) {
    case kX:
    case kY:
    case kXScale:
    case kYScale:
    case kAlpha:
    case kVisible:
    case kWidth:
    case kHeight:
    case kRotation: break;
    default: return false;
    }
    if (!n)
        return false;
    double number;
    if (type == "boolean" || value == "true" || value == "false") {
        number = value == "true" ? 1 : 0;
    } else {
        char* end = nullptr;
        number = std::strtod(value.c_str(), &end);
        // The number must take up the whole text: "12.5" gives 12.5, while "12px" and an empty
        // value give NaN.
        if (value.empty() || (end && *end))
            number = NAN;
    }
    if (writeNodeProperty)
        writeNodeProperty(player, n, int32_t(index), number);
    return true;
}

}  // namespace tuvo

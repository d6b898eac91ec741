/*
 * Turns each redraw of a display object into a region record and sends it to the session as the
 * value of a span. A pass runs from beginPass to endPass; in between, pushOffset and popOffset
 * keep a stack of summed cache positions, and recordUpdate uses its top to convert bounds to stage
 * pixels. Nodes reported as modified are collected on the way, and their marks are cleared
 * together at the end. The records share a base class that writes the rectangle first, and their
 * traits name the members in the order in which they are written.
 */
#include "player/telemetry/DisplayObjectCapture.h"

#include <optional>
#include <string>

#include "player/base/geom/SRECT.h"
#include "player/display/DisplayNode.h"
#include "player/display/PaintWalk.h"
#include "player/telemetry/TelemetrySession.h"
#include "player/telemetry/TlmValue.h"
#include "vm/core/String.h"
#include "vm/exec/ScriptObject.h"
#include "vm/exec/Traits.h"

namespace tuvo {

namespace {

// The four coordinates every region record begins with, in the order the
// profiler reads a rectangle.
class RectRecord : public TlmRecord {
public:
    RectRecord(int32_t xmin, int32_t xmax, int32_t ymin, int32_t ymax)
        : xmin_(xmin), xmax_(xmax), ymin_(ymin), ymax_(ymax) {}
    void writeMembers(TlmWriter& w) const override {
        writeInt32(w, xmin_);
        writeInt32(w, xmax_);
        writeInt32(w, ymin_);
        writeInt32(w, ymax_);
    }

private:
    int32_t xmin_, xmax_, ymin_, ymax_;
};

// Names and values are matched by position alone: this order must follow
// RegionRecord::writeMembers, and the count in the traits must equal the length of the array.
const char* const kRegionMembers[] = {"xmin", "xmax", "ymin", "ymax", "name", "symbolname", "modified"};
const TlmStaticTraits kRegionTraits(".region", kRegionMembers, 7);
const char* const kBitmapDataRegionMembers[] = {"xmin", "xmax", "ymin", "ymax", "id"};
const TlmStaticTraits kBitmapDataRegionTraits(".bitmapDataRegion", kBitmapDataRegionMembers, 5);

class RegionRecord final : public RectRecord {
public:
    RegionRecord(int32_t xmin, int32_t xmax, int32_t ymin, int32_t ymax, const char* name, const char* symbolName,
                 bool modified)
        : RectRecord(xmin, xmax, ymin, ymax), modified_(modified) {
        if (name)
            name_ = name;
        if (symbolName)
            symbolName_ = symbolName;
    }
    const TlmTraits* traits() const override { return &kRegionTraits; }
    void writeMembers(TlmWriter& w) const override {
        RectRecord::writeMembers(w);
        writeString(w, name_ ? name_->c_str() : nullptr);
        writeString(w, symbolName_ ? symbolName_->c_str() : nullptr);
        writeBool(w, modified_);
    }

private:
    // Optional, so that a null name stays distinct from an empty one and is written as null.
    std::optional<std::string> name_;
    std::optional<std::string> symbolName_;
    bool modified_;
};

class BitmapDataRegionRecord final : public RectRecord {
public:
    BitmapDataRegionRecord(int32_t xmin, int32_t xmax, int32_t ymin, int32_t ymax, uint32_t id)
        : RectRecord(xmin, xmax, ymin, ymax), id_(id) {}
    const TlmTraits* traits() const override { return &kBitmapDataRegionTraits; }
    void writeMembers(TlmWriter& w) const override {
        RectRecord::writeMembers(w);
        writeUInt32(w, id_);
    }

private:
    uint32_t id_;
};

// The class name of the node's script object; empty without one.
std::string symbolNameOf(const DisplayNode* node) {
    auto* object = static_cast<ScriptObject*>(node->scriptObject.get());
    Traits* traits = object ? object->traits() : nullptr;
    if (!traits || !traits->name())
        return std::string();
    // Built with the explicit length, as a copy that no longer depends on the script object.
    StringUtf8Copy name(traits->name());
    return std::string(name.c_str(), size_t(name.length()));
}

}  // namespace

TlmValue* makeRegion(int32_t xmin, int32_t xmax, int32_t ymin, int32_t ymax, const char* name, const char* symbolName,
                     bool modified) {
    return new RegionRecord(xmin, xmax, ymin, ymax, name, symbolName, modified);
}

TlmValue* makeBitmapDataRegion(int32_t xmin, int32_t xmax, int32_t ymin, int32_t ymax, uint32_t id) {
    return new BitmapDataRegionRecord(xmin, xmax, ymin, ymax, id);
}

// Does nothing without an active session or a node. An aaFactor of 0 leaves the rectangle at zeros
// instead of dividing by it.
void DisplayObjectCapture::recordUpdate(const char* label, DisplayNode* node, const SRECT& bounds, int32_t aaFactor,
                                        uint64_t startTime) {
    if (!session_ || !session_->isActive() || !node)
        return;
    int32_t xmin = 0, xmax = 0, ymin = 0, ymax = 0;
    if (bounds.isEmpty()) {
        // Nothing drawn: worth a record only when no other came since.
        if (startTime > lastUpdateTime_)
            return;
    } else if (aaFactor != 0) {
        // Sums are made in 64 bits so that offset plus bound cannot overflow, and before the
        // division so that the fractions add up: offset 42 and xmin 10 at factor 4 give 52 / 4 =
        // 13, where dividing each first would give 10 + 2 = 12. The division truncates toward
        // zero.
        int64_t ox = offsets_.empty() ? 0 : offsets_.back().first;
        int64_t oy = offsets_.empty() ? 0 : offsets_.back().second;
        xmin = int32_t((ox + bounds.xmin) / aaFactor);
        xmax = int32_t((ox + bounds.xmax) / aaFactor);
        ymin = int32_t((oy + bounds.ymin) / aaFactor);
        ymax = int32_t((oy + bounds.ymax) / aaFactor);
    }
    bool modified = false;
    // The mark is only read here and cleared in endPass, so a node drawn several times in a pass
    // is reported as modified each time. It is then listed more than once, which does no harm, as
    // clearing a bit twice changes nothing.
    if (node->flags & DisplayNode::kTelemetryModified) {
        modifiedNodes_.push_back(node);
        // A changed mask alters what is seen of the node, so it counts as the node's change, but
        // it is the mask whose flag has to be cleared.
        modified = true;
    } else if (DisplayNode* mask = activeMask(node); mask && (mask->flags & DisplayNode::kTelemetryModified)) {
        modifiedNodes_.push_back(mask);
        modified = true;
    }
    bool named = node->flags & DisplayNode::kNamed;
    std::string symbolName = symbolNameOf(node);
    // An unnamed node sends a null name, while a missing class goes out as an empty string, since
    // c_str() is never null.
    TlmValue* region =
        makeRegion(xmin, xmax, ymin, ymax, named ? node->name.c_str() : nullptr, symbolName.c_str(), modified);
    // A new record has no reference, so this one keeps it alive through spanValue; the release
    // drops it again.
    region->retain();
    session_->spanValue(label, startTime, region, SpanForce::Always);
    region->release();
    lastUpdateTime_ = startTime;
}

// Each entry is already the total of those below it, so recordUpdate reads just the last one:
// pushing (40, 8) and then (5, 3) leaves (45, 11) on top.
void DisplayObjectCapture::pushOffset(int32_t x, int32_t y) {
    if (offsets_.empty())
        offsets_.emplace_back(x, y);
    else
        offsets_.emplace_back(offsets_.back().first + x, offsets_.back().second + y);
}

// An empty stack is accepted, since beginPass and endPass clear it whatever the number of pushes.
void DisplayObjectCapture::popOffset() {
    if (!offsets_.empty())
        offsets_.pop_back();
}

void DisplayObjectCapture::beginPass() {
    offsets_.clear();
    modifiedNodes_.clear();
}

void DisplayObjectCapture::endPass() {
    offsets_.clear();
    // Only the telemetry bit is taken off; the other flags of the node stay as they are. The
    // listed nodes must still be alive here.
    for (size_t i = modifiedNodes_.size(); i-- > 0;)
        modifiedNodes_[i]->flags &= ~uint32_t(DisplayNode::kTelemetryModified);
    modifiedNodes_.clear();
}

}  // namespace tuvo

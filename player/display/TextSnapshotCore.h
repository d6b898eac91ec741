// TextSnapshotCore: the static texts of one container read as a single
// string of characters that can be read, searched, selected, hit-tested and
// described glyph by glyph (the TextSnapshot of scripts).
//
// A snapshot does not hold its container: it keeps the path to it from a
// root node (instance names for ActionScript 3, depths for legacy content)
// and resolves it again for every operation, so a snapshot of a container
// that was removed or replaced finds nothing and answers its empty result.
// Likewise each text is found again by its depth or name. The root is held
// by the snapshot's owner and passed in.
//
// Index ranges are inclusive and clamped to the text; items are walked in
// the order of their tab index (unset first, the child order among equal
// ones), while the concatenated text keeps the child order.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "player/display/StaticText.h"

namespace tuvo {

class DisplayNode;

class TextSnapshotCore {
public:
    enum class PathKind : uint8_t { Depths, Names };
    static constexpr int32_t kMaxPathLength = 32;

    // The snapshot of `container`'s static texts (a clip or movie root with
    // a timeline) under `root`; null when the container is none, lies more
    // than 32 levels below the root, or a text cannot be read.
    static std::unique_ptr<TextSnapshotCore> create(DisplayNode* root, PathKind kind, DisplayNode* container);

    int32_t charCount() const { return charCount_; }
    const std::u16string& text() const { return text_; }

    void setSelected(DisplayNode* root, int32_t start, int32_t end, bool value);
    bool getSelected(DisplayNode* root, int32_t start, int32_t end);
    // Without line endings a substring of the text; with them each text's
    // part is read again with "\n" between its rows and between texts.
    std::u16string getText(DisplayNode* root, int32_t start, int32_t end, bool lineEndings);
    std::u16string getSelectedText(DisplayNode* root, bool lineEndings);
    // The first position at or after start where `find` occurs, or -1.
    int32_t findText(int32_t start, const std::u16string& find, bool caseSensitive) const;
    // (x, y) and the distance in pixels of the container's space: the index
    // of the character under the point, else the nearest one within the
    // distance (0: exact hits only), else -1.
    int32_t hitTestTextNearPos(DisplayNode* root, double x, double y, double maxDistance);
    // The highlight colour (0xAARRGGBB) of every text.
    void setSelectColor(DisplayNode* root, int32_t color);
    bool getTextRunInfo(DisplayNode* root, int32_t start, int32_t end, std::vector<GlyphRunInfo>& out);

    // Clears the selections the snapshot's texts hold.
    void clearSelections(DisplayNode* root);

private:
    struct Item {
        int32_t charCount = 0;
        int32_t depth = 0;
        int32_t order = -1;  // the text's tab index, -1 when unset
        std::string name;
    };

    DisplayNode* resolveContainer(DisplayNode* root) const;
    DisplayNode* itemNode(DisplayNode* container, const Item& item) const;
    // Calls part(node, first, last) for each item's share of start..end
    // (clamped), in node-local indices; part returns false to stop.
    template <class Part>
    void forRange(DisplayNode* root, int32_t start, int32_t end, Part&& part);

    PathKind kind_ = PathKind::Names;
    int32_t pathLength_ = 0;
    int32_t pathDepths_[kMaxPathLength + 1] = {};
    std::string pathNames_[kMaxPathLength + 1];
    int32_t charCount_ = 0;
    std::vector<Item> items_;
    std::u16string text_;
};

}  // namespace tuvo

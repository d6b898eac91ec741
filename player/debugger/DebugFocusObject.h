// The debugger's focus object: a display object the debugger picked by the
// object id it was shown (type 14). The agent reports, every tick and after
// the focus or one of its properties was set (type 12), each of the 22
// numbered display properties (_x ... _ymouse) whose text changed since it
// was last sent, as type 1 {u64 id, u16 index, string text}; picking the
// focus forgets what was sent, so that every property goes out once.
//
// The object is found by its address among the script peers of the stage's
// display tree, never by following the id: an id that names no display
// object on the stage (any more) reports nothing.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tuvo {

class CorePlayer;
class DisplayNode;

class DebugFocusObject {
public:
    static constexpr int32_t kPropertyCount = 22;

    struct Report {
        uint16_t index;
        std::string text;
    };

    void setFocus(uint64_t id);
    uint64_t focus() const { return id_; }
    // The display node of the focus object on the player's stage (null
    // when there is none).
    DisplayNode* node(CorePlayer* player) const;
    // The properties whose text changed since they were last reported
    // (and are remembered as sent now).
    std::vector<Report> changes(CorePlayer* player);
    // Sets a numeric property (_x, _y, _xscale, _yscale, _alpha, _visible,
    // _width, _height, _rotation) of the focus object from the debugger's
    // typed value; false when there is no focus object or the property
    // cannot be set.
    bool setFocusProperty(CorePlayer* player, uint32_t index, const std::string& type, const std::string& value);

    // The text of property index of a node, as the debugger shows it.
    static std::optional<std::string> propertyText(CorePlayer* player, DisplayNode* node, int32_t index);

private:
    uint64_t id_ = 0;
    std::array<std::optional<std::string>, kPropertyCount> sent_;
};

}  // namespace tuvo

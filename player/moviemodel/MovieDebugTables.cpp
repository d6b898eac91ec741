/*
 * Decides whether execution stops at a byte-code offset, from tables that tie offsets to source
 * lines. addDebugOffset fills two views together, line key to offsets and offset to line key.
 * Breakpoints are set by line but also stored as offsets, so the check at run time is one lookup.
 * setStepMode sets a depth limit that onDebugLine tests and then replaces at each stop. Offsets
 * must be recorded before a breakpoint is set on their line, since setBreakpoint copies the ones
 * known at that moment.
 */
#include "player/moviemodel/MovieDebugTables.h"

#include <cstring>
#include <iterator>
#include <utility>

namespace tuvo {

bool MovieDebugTables::addDebugScript(DebugScriptRecord record) {
    int32_t id = record.id;
    return scripts_.emplace(id, std::move(record)).second;
}

// The pointer stays valid until clear(): map nodes do not move, and a second record with the same
// id is not stored.
const DebugScriptRecord* MovieDebugTables::debugScript(int32_t id) const {
    auto it = scripts_.find(id);
    return it == scripts_.end() ? nullptr : &it->second;
}

void MovieDebugTables::addDebugOffset(int32_t file, int32_t line, int32_t offset) {
    uint32_t key = lineKey(line, file);
    lineOffsets_[key].insert(offset);
    offsetLines_[offset] = key;
}

void MovieDebugTables::addRegisterRecord(int32_t offset, DebugRegisterRecord record) {
    registerRecords_[offset] = std::move(record);
}

const DebugRegisterRecord* MovieDebugTables::registerRecordAt(int32_t offset) const {
    auto it = registerRecords_.find(offset);
    return it == registerRecords_.end() ? nullptr : &it->second;
}

// Lines of one file share an id, as only the low 16 bits of the key count. The allocator runs at
// most once per file until clear(); without an allocator, -1 is kept in the same way.
int32_t MovieDebugTables::debugModuleId(uint32_t key, const std::function<int32_t()>& allocate) {
    uint32_t file = key & 0xffff;
    auto it = moduleIds_.find(file);
    if (it != moduleIds_.end())
        return it->second;
    int32_t id = allocate ? allocate() : -1;
    moduleIds_[file] = id;
    return id;
}

void MovieDebugTables::setFileDebugId(const uint8_t id[16]) {
    std::array<uint8_t, 16> copy;
    std::memcpy(copy.data(), id, 16);
    fileDebugId_ = copy;
}

bool MovieDebugTables::debugIdsMatch(const uint8_t* movieDebugId) const {
    if (!movieDebugId || !fileDebugId_)
        return true;
    return std::memcmp(movieDebugId, fileDebugId_->data(), 16) == 0;
}

std::optional<std::pair<uint32_t, int32_t>> MovieDebugTables::lineKeyAt(int32_t offset, LineMatch match) const {
    // With offsets 10, 20 and 30, a search for 25 lands on 30 and steps back to 20, index 1. A
    // search for 5 lands on the first entry, with nothing before it.
    auto it = offsetLines_.upper_bound(offset);  // first beyond
    if (it == offsetLines_.begin())
        return std::nullopt;
    --it;
    if (it->first != offset && match == LineMatch::Exact)
        return std::nullopt;
    return std::make_pair(it->second, static_cast<int32_t>(std::distance(offsetLines_.begin(), it)));
}

bool MovieDebugTables::setBreakpoint(uint32_t key) {
    auto it = lineOffsets_.find(key);
    if (it == lineOffsets_.end() || it->second.empty())
        return false;
    breakpointOffsets_.insert(it->second.begin(), it->second.end());
    breakpointKeys_.insert(key);
    return true;
}

// True means that the line has offsets, not that a breakpoint was set on it.
bool MovieDebugTables::clearBreakpoint(uint32_t key) {
    auto it = lineOffsets_.find(key);
    if (it == lineOffsets_.end() || it->second.empty())
        return false;
    for (int32_t offset : it->second)
        breakpointOffsets_.erase(offset);
    breakpointKeys_.erase(key);
    return true;
}

void MovieDebugTables::clearBreakpoints() {
    breakpointOffsets_.clear();
    breakpointKeys_.clear();
}

std::vector<uint8_t> MovieDebugTables::breakpointList() const {
    std::vector<uint8_t> out;
    out.reserve(breakpointKeys_.size() * 4);
    for (uint32_t key : breakpointKeys_)
        for (int shift = 0; shift < 32; shift += 8)
            out.push_back(static_cast<uint8_t>(key >> shift));
    return out;
}

// A stepDepth above 0 is the deepest call depth at which stepping may stop; 0 sets no limit and
// leaves the decision to debugger.stepping. After a stop at depth 3, kStepOut lowers the limit to
// 2, so the rest of that function runs through, while kStepInto keeps it at 3.
void MovieDebugTables::setStepMode(int32_t kind, DebuggerStepState& debugger) {
    switch (kind) {
    case kStepOut:
        if (stepDepth > 1)
            stepDepth -= 1;
        break;
    case kStepInto:
        if (stepDepth == 0)
            stepDepth = 1;
        break;
    case kStepResume: stepDepth = previousStepDepth; break;
    default: stepDepth = 0; break;
    }
    stepKind = kind;
    debugger.stopReason = kStopNone;
    if (kind != kStepOver && kind != kStepResume)
        debugger.stepping = true;
}

bool MovieDebugTables::onDebugLine(int32_t offset, int32_t depth, DebuggerStepState& debugger, uint32_t* keyOut) {
    std::optional<uint32_t> key;
    // A breakpoint stops at any depth and at each offset of its line, so it is tested before the
    // stepping rules.
    if (breakpointOffsets_.count(offset)) {
        debugger.stopReason = kStopBreakpoint;
    } else {
        if (stepDepth <= 0) {
            if (!debugger.stepping)
                return false;
        } else if (depth > stepDepth) {
            return false;
        }
        if (stepKind == kStepOver) {
            // Any offset stops, as the line it belongs to.
            if (auto line = lineKeyAt(offset, LineMatch::AtOrBefore))
                key = line->first;
        } else {
            // Only the first offset of a line stops.
            auto exact = offsetLines_.find(offset);
            if (exact == offsetLines_.end())
                return false;
            // addDebugOffset filled both maps, so the key is present and operator[] adds nothing.
            // A line with offsets 40 and 60 stops at 40 only.
            const std::set<int32_t>& offsets = lineOffsets_[exact->second];
            if (offsets.empty() || *offsets.begin() != offset)
                return false;
            if (stepKind == kStepContinue)
                debugger.stopReason = kStopStep;
        }
    }
    // Breakpoints and line starts get their key here. A kStepOver stop before the first known
    // offset still finds none and reports 0.
    if (!key) {
        if (auto line = lineKeyAt(offset, LineMatch::Exact))
            key = line->first;
    }
    if (keyOut)
        *keyOut = key.value_or(0);
    // The limit that led here is saved first, because kStepResume restores it. The depth of this
    // stop then becomes the limit that kStepOut lowers.
    previousStepDepth = stepDepth;
    stepDepth = depth;
    return true;
}

void MovieDebugTables::clear() {
    scripts_.clear();
    lineOffsets_.clear();
    registerRecords_.clear();
    offsetLines_.clear();
    breakpointOffsets_.clear();
    breakpointKeys_.clear();
    moduleIds_.clear();
    fileDebugId_.reset();
    stepDepth = previousStepDepth = 0;
}

}  // namespace tuvo

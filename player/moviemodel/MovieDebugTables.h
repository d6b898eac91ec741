// The debugging tables of a legacy movie while a remote debugger is
// attached: the script records of its debug information, which byte-code
// offsets belong to which source line, the register names of functions,
// breakpoints and the stepping depth. The debug-information reader fills
// them, the debugger's commands set breakpoints and stepping, and the
// legacy interpreter asks at every line whether to stop.
//
// A line key is line << 16 | file (the file index in the low 16 bits).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tuvo {

// One script of the debug information.
struct DebugScriptRecord {
    int32_t id = 0;
    std::string name;    // the source file's name
    std::string source;  // its text
};

// The register names of the function that starts at an offset.
struct DebugRegisterRecord {
    std::vector<std::string> names;
};

// How the debugger steps (its step command's kind).
enum DebugStepKind : int32_t {
    kStepContinue = 0,  // stop at the next line start (reason: step)
    kStepOut = 1,
    kStepInto = 2,
    kStepOver = 3,    // stop at any offset, taken as its line
    kStepResume = 4,  // back to the depth before the last stop
};

// Why the debugger stopped.
enum DebugStopReason : int32_t {
    kStopNone = 0,
    kStopBreakpoint = 1,
    kStopStep = 5,
};

// The debugger's side of stepping as the movie sees it.
struct DebuggerStepState {
    int32_t stopReason = kStopNone;
    bool stepping = false;
};

class MovieDebugTables {
public:
    static uint32_t lineKey(int32_t line, int32_t file) {
        return static_cast<uint32_t>(line) << 16 | (static_cast<uint32_t>(file) & 0xffff);
    }

    // ---- filled by the debug-information reader ----
    // False when a script with the id is known already (the record is
    // dropped).
    bool addDebugScript(DebugScriptRecord record);
    const DebugScriptRecord* debugScript(int32_t id) const;
    void addDebugOffset(int32_t file, int32_t line, int32_t offset);
    void addRegisterRecord(int32_t offset, DebugRegisterRecord record);
    const DebugRegisterRecord* registerRecordAt(int32_t offset) const;
    // The module id kept for the key's file part, else a new one from
    // `allocate` (kept).
    int32_t debugModuleId(uint32_t key, const std::function<int32_t()>& allocate);
    void setFileDebugId(const uint8_t id[16]);
    // With both ids known, whether they are equal; otherwise true.
    bool debugIdsMatch(const uint8_t* movieDebugId) const;
    // The line key of an offset and its index in the offset order: the
    // exact offset, or with AtOrBefore the nearest offset at or before it.
    enum class LineMatch : uint8_t { Exact, AtOrBefore };
    std::optional<std::pair<uint32_t, int32_t>> lineKeyAt(int32_t offset, LineMatch match) const;

    // ---- debugger commands ----
    // Every offset of the line stops; false when the line has no offsets.
    bool setBreakpoint(uint32_t key);
    bool clearBreakpoint(uint32_t key);
    void clearBreakpoints();
    // The keys with a breakpoint as little-endian 32-bit words.
    std::vector<uint8_t> breakpointList() const;
    void setStepMode(int32_t kind, DebuggerStepState& debugger);

    // ---- the interpreter's question at each line ----
    // Whether execution stops at the offset at call depth `depth`; on a
    // stop, *keyOut is the line key (0 when none) and the step depths move.
    bool onDebugLine(int32_t offset, int32_t depth, DebuggerStepState& debugger, uint32_t* keyOut);

    // Empties every table and forgets both ids (the movie unloads).
    void clear();

    int32_t stepDepth = 0;
    int32_t previousStepDepth = 0;
    int32_t stepKind = kStepContinue;

private:
    std::map<int32_t, DebugScriptRecord> scripts_;
    std::set<int32_t> breakpointOffsets_;
    std::map<uint32_t, std::set<int32_t>> lineOffsets_;
    std::set<uint32_t> breakpointKeys_;
    std::map<int32_t, DebugRegisterRecord> registerRecords_;
    std::map<int32_t, uint32_t> offsetLines_;
    std::map<uint32_t, int32_t> moduleIds_;
    std::optional<std::array<uint8_t, 16>> fileDebugId_;
};

}  // namespace tuvo

// RegexEngine: the runtime's one adapter over PCRE2's 8-bit library. It owns
// one compiled pattern and the three PCRE2 contexts (general, compile,
// match), adds the compile options every pattern of the runtime gets, bounds
// every match by a match, depth and heap limit, and matches into a small
// match state that the caller keeps (usually on its stack).
//
// Results of match: a non-negative count of offset pairs on success,
// kRegexNoMatch when the subject does not match, and any other negative
// value for an error (a limit was hit, no memory, bad UTF-8, ...). Only
// kRegexNoMatch means "no match"; callers report the others as errors.
//
// The header does not include pcre2.h: the PCRE2 types are declared here by
// their structure names and the option bits are mirrored below (checked
// against pcre2.h where the engine is compiled).
#pragma once

#include <cstddef>
#include <cstdint>

struct pcre2_real_code_8;
struct pcre2_real_general_context_8;
struct pcre2_real_compile_context_8;
struct pcre2_real_match_context_8;
struct pcre2_real_match_data_8;

namespace tuvo {

// Compile option bits (PCRE2's values).
enum RegexCompileOption : uint32_t {
    kRegexAllowEmptyClass = 0x00000001u,
    kRegexAltBsux = 0x00000002u,
    kRegexCaseless = 0x00000008u,
    kRegexDotAll = 0x00000020u,
    kRegexDupNames = 0x00000040u,
    kRegexExtended = 0x00000080u,
    kRegexMatchUnsetBackref = 0x00000200u,
    kRegexMultiline = 0x00000400u,
    kRegexUcp = 0x00020000u,
    kRegexUtf = 0x00080000u,
};

// Match option bits (PCRE2's values).
enum RegexMatchOption : uint32_t {
    kRegexAnchored = 0x80000000u,
    kRegexNoUtfCheck = 0x40000000u,
};

// Options ORed into every compile: an empty class "[]" is allowed, \u and \x
// follow ECMAScript, a back reference to an unset group matches the empty
// string, and the character-class escapes use Unicode properties.
constexpr uint32_t kRegexDefaultCompileOptions =
    kRegexAllowEmptyClass | kRegexAltBsux | kRegexMatchUnsetBackref | kRegexUcp;

// PCRE2 result codes that callers tell apart.
constexpr int kRegexNoMatch = -1;        // PCRE2_ERROR_NOMATCH
constexpr int kRegexMatchLimit = -47;    // PCRE2_ERROR_MATCHLIMIT
constexpr int kRegexNoMemory = -48;      // PCRE2_ERROR_NOMEMORY
constexpr int kRegexNoPattern = -51;     // PCRE2_ERROR_NULL
constexpr int kRegexDepthLimit = -53;    // PCRE2_ERROR_DEPTHLIMIT
constexpr int kRegexHeapLimit = -63;     // PCRE2_ERROR_HEAPLIMIT

// PCRE2's value for the offsets of a group that took no part in the match.
constexpr size_t kRegexUnset = ~size_t(0);

// Pattern information codes the RegExp object asks for.
enum RegexInfo : uint32_t {
    kRegexInfoNameCount = 17,
    kRegexInfoNameEntrySize = 18,
    kRegexInfoNameTable = 19,
};

// A pattern or subject: UTF-8 bytes and their length in bytes.
struct RegexText {
    const char* bytes;
    size_t length;
};

// Bounds of one match. Each limit turns a runaway match (catastrophic
// backtracking) into an error result instead of a hang or an exhausted heap.
struct RegexLimits {
    uint32_t match = 10000000;   // calls of PCRE2's internal match step
    uint32_t depth = 5000000;    // nested backtracking points
    uint32_t heapKiB = 131072;   // backtracking memory, in KiB (128 MiB)
};

// The caller's match state. The match data is created by the first match
// through the state and freed by release() or the destructor.
class RegexMatchState {
public:
    RegexMatchState() = default;
    ~RegexMatchState() { release(); }
    RegexMatchState(const RegexMatchState&) = delete;
    RegexMatchState& operator=(const RegexMatchState&) = delete;

    void release();

    // Offset pairs of the last successful match.
    int pairCount = 0;
    pcre2_real_match_data_8* matchData = nullptr;
    // Start and end byte offsets of group i at [2i] and [2i + 1];
    // kRegexUnset for a group that took no part.
    const size_t* offsets = nullptr;
};

// Asked at each nesting level while a pattern compiles, on the compiling
// thread: true stops the compile because the native stack is nearly used up.
// The VM installs one per thread around every compile.
class RegexStackCheck {
public:
    virtual bool stackExhausted() = 0;

protected:
    ~RegexStackCheck() = default;
};

void setRegexThreadStackCheck(RegexStackCheck* check);
RegexStackCheck* regexThreadStackCheck();

class RegexEngine {
public:
    // A heap-allocated engine comes from the runtime's system allocator.
    static void* operator new(size_t size);
    static void operator delete(void* p);

    RegexEngine();
    ~RegexEngine() { destroy(); }
    RegexEngine(const RegexEngine&) = delete;
    RegexEngine& operator=(const RegexEngine&) = delete;

    // Compiles `pattern` with `options | kRegexDefaultCompileOptions` and
    // keeps the result (replacing an earlier pattern). False when it does not
    // compile: errorCode and errorOffset (both may be null) then hold PCRE2's
    // error code and the byte offset where the error was found.
    bool compile(RegexText pattern, uint32_t options, int* errorCode, size_t* errorOffset);

    // True when the last compile was stopped by the thread's stack check;
    // the caller raises the VM's stack-overflow error.
    bool compileHitStackLimit() const { return stackLimitHit_; }

    // Matches the subject from byte offset `start`. Returns the pair count
    // (the pattern's capture groups plus one, whatever groups took part) and
    // fills `state`; or a negative result (state untouched): kRegexNoMatch,
    // or an error such as kRegexMatchLimit, kRegexNoPattern.
    int match(RegexText subject, size_t start, uint32_t options, RegexMatchState& state);

    // Copies group `group` of the state's last match into a new
    // NUL-terminated buffer from systemMalloc (the caller frees it with
    // systemFree). Returns the length in bytes, or -1 (buffer null) when the
    // group is unset or does not exist or no memory is left. The bytes are
    // read from the subject of that match, which must still be alive.
    static long copySubstring(const RegexMatchState& state, uint32_t group, char** buffer);

    // PCRE2 pattern information of the compiled pattern (`where` points at a
    // variable of the type PCRE2 documents for the code). Returns 0 or a
    // negative PCRE2 error.
    int patternInfo(uint32_t what, void* where) const;

    // The capture-group count of the compiled pattern (0 without one).
    uint32_t captureCount() const;

    pcre2_real_code_8* compiledPattern() const { return code_; }

    void setLimits(const RegexLimits& limits);
    const RegexLimits& limits() const { return limits_; }

    // Frees the pattern and the contexts. The engine is then unusable until
    // it is constructed anew; calling destroy again does nothing.
    void destroy();

    // PCRE2's text for an error code (compile or match), NUL-terminated and
    // truncated to fit. Returns the text length, or a negative value for an
    // unknown code (buffer then holds "unknown error").
    static int errorMessage(int code, char* buffer, size_t size);

    // True for the results that mean a match limit was reached.
    static bool isLimitError(int result) {
        return result == kRegexMatchLimit || result == kRegexDepthLimit || result == kRegexHeapLimit;
    }

private:
    static int compileGuard(uint32_t depth, void* engine);

    pcre2_real_code_8* code_ = nullptr;
    pcre2_real_general_context_8* general_ = nullptr;
    pcre2_real_compile_context_8* compileContext_ = nullptr;
    pcre2_real_match_context_8* matchContext_ = nullptr;
    RegexLimits limits_;
    bool stackLimitHit_ = false;
};

}  // namespace tuvo

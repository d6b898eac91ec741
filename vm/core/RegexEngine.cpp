#include "vm/core/RegexEngine.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <cstring>

#include "vm/gc/HeapInstance.h"

namespace tuvo {

static_assert(kRegexAllowEmptyClass == PCRE2_ALLOW_EMPTY_CLASS && kRegexAltBsux == PCRE2_ALT_BSUX &&
              kRegexCaseless == PCRE2_CASELESS && kRegexDotAll == PCRE2_DOTALL &&
              kRegexDupNames == PCRE2_DUPNAMES && kRegexExtended == PCRE2_EXTENDED &&
              kRegexMatchUnsetBackref == PCRE2_MATCH_UNSET_BACKREF && kRegexMultiline == PCRE2_MULTILINE &&
              kRegexUcp == PCRE2_UCP && kRegexUtf == PCRE2_UTF && kRegexAnchored == PCRE2_ANCHORED &&
              kRegexNoUtfCheck == PCRE2_NO_UTF_CHECK);
static_assert(kRegexDefaultCompileOptions == 0x20203u);
static_assert(kRegexNoMatch == PCRE2_ERROR_NOMATCH && kRegexMatchLimit == PCRE2_ERROR_MATCHLIMIT &&
              kRegexNoMemory == PCRE2_ERROR_NOMEMORY && kRegexNoPattern == PCRE2_ERROR_NULL &&
              kRegexDepthLimit == PCRE2_ERROR_DEPTHLIMIT && kRegexHeapLimit == PCRE2_ERROR_HEAPLIMIT);
static_assert(kRegexUnset == PCRE2_UNSET);
static_assert(kRegexInfoNameCount == PCRE2_INFO_NAMECOUNT && kRegexInfoNameEntrySize == PCRE2_INFO_NAMEENTRYSIZE &&
              kRegexInfoNameTable == PCRE2_INFO_NAMETABLE);

namespace {

thread_local RegexStackCheck* tStackCheck = nullptr;

// PCRE2's memory comes from the system allocator. A failed or absurd request
// gives null, which PCRE2 turns into PCRE2_ERROR_NOMEMORY for the caller: a
// pattern or subject never takes the process down through its memory needs.
void* regexAlloc(PCRE2_SIZE bytes, void*) {
    if (bytes == 0 || bytes >= 0xFFFFFFFFull)
        return nullptr;
    return systemMalloc(bytes, SystemMayFail);
}

void regexFree(void* p, void*) {
    if (p)
        systemFree(p);
}

}  // namespace

void setRegexThreadStackCheck(RegexStackCheck* check) { tStackCheck = check; }
RegexStackCheck* regexThreadStackCheck() { return tStackCheck; }

void RegexMatchState::release() {
    if (matchData)
        pcre2_match_data_free(matchData);
    matchData = nullptr;
    offsets = nullptr;
    pairCount = 0;
}

void* RegexEngine::operator new(size_t size) { return systemMalloc(size); }
void RegexEngine::operator delete(void* p) { systemFree(p); }

RegexEngine::RegexEngine() {
    general_ = pcre2_general_context_create(regexAlloc, regexFree, nullptr);
    if (general_) {
        compileContext_ = pcre2_compile_context_create(general_);
        matchContext_ = pcre2_match_context_create(general_);
    }
    setLimits(limits_);
}

void RegexEngine::setLimits(const RegexLimits& limits) {
    limits_ = limits;
    if (matchContext_) {
        pcre2_set_match_limit(matchContext_, limits.match);
        pcre2_set_depth_limit(matchContext_, limits.depth);
        pcre2_set_heap_limit(matchContext_, limits.heapKiB);
    }
}

// Runs on the compiling thread at each nesting level of the pattern. A
// non-zero answer makes pcre2_compile fail with its stack-check error; the
// stack-overflow error is raised by the caller after PCRE2 has returned, so
// that no exception ever crosses PCRE2's frames.
int RegexEngine::compileGuard(uint32_t, void* data) {
    auto* engine = static_cast<RegexEngine*>(data);
    RegexStackCheck* check = tStackCheck;
    if (check && check->stackExhausted()) {
        engine->stackLimitHit_ = true;
        return 1;
    }
    return 0;
}

bool RegexEngine::compile(RegexText pattern, uint32_t options, int* errorCode, size_t* errorOffset) {
    if (code_) {
        pcre2_code_free(code_);
        code_ = nullptr;
    }
    stackLimitHit_ = false;
    int code = 0;
    PCRE2_SIZE offset = 0;
    if (!compileContext_) {
        code = PCRE2_ERROR_NOMEMORY;
    } else {
        pcre2_set_compile_recursion_guard(compileContext_, compileGuard, this);
        // A null pointer with length 0 is an empty pattern to us; PCRE2 wants
        // a valid pointer even then.
        const char* bytes = pattern.bytes ? pattern.bytes : "";
        size_t length = pattern.bytes ? pattern.length : 0;
        code_ = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(bytes), length,
                              options | kRegexDefaultCompileOptions, &code, &offset, compileContext_);
    }
    if (errorCode)
        *errorCode = code_ ? 0 : code;
    if (errorOffset)
        *errorOffset = code_ ? 0 : offset;
    return code_ != nullptr;
}

uint32_t RegexEngine::captureCount() const {
    uint32_t count = 0;
    if (!code_ || pcre2_pattern_info(code_, PCRE2_INFO_CAPTURECOUNT, &count) != 0)
        return 0;
    return count;
}

int RegexEngine::match(RegexText subject, size_t start, uint32_t options, RegexMatchState& state) {
    if (!code_)
        return PCRE2_ERROR_NULL;
    uint32_t pairs = captureCount() + 1;
    // Match data made for another pattern may have fewer pairs than this one
    // has groups: PCRE2 would then report an incomplete match as success with
    // a count of 0. Make it anew in that case.
    if (state.matchData && pcre2_get_ovector_count(state.matchData) < pairs) {
        pcre2_match_data_free(state.matchData);
        state.matchData = nullptr;
        state.offsets = nullptr;
        state.pairCount = 0;
    }
    if (!state.matchData) {
        state.matchData = pcre2_match_data_create_from_pattern(code_, general_);
        if (!state.matchData)
            return PCRE2_ERROR_NOMEMORY;
    }
    const char* bytes = subject.bytes ? subject.bytes : "";
    size_t length = subject.bytes ? subject.length : 0;
    int rc = pcre2_match(code_, reinterpret_cast<PCRE2_SPTR>(bytes), length, start, options, state.matchData,
                         matchContext_);
    if (rc < 0)
        return rc;
    state.offsets = pcre2_get_ovector_pointer(state.matchData);
    state.pairCount = static_cast<int>(pairs);
    return state.pairCount;
}

long RegexEngine::copySubstring(const RegexMatchState& state, uint32_t group, char** buffer) {
    *buffer = nullptr;
    if (!state.matchData)
        return -1;
    PCRE2_SIZE length = 0;
    if (pcre2_substring_length_bynumber(state.matchData, group, &length) != 0)
        return -1;
    auto* out = static_cast<char*>(systemMalloc(length + 1, SystemMayFail));
    if (!out)
        return -1;
    PCRE2_SIZE size = length + 1;
    if (pcre2_substring_copy_bynumber(state.matchData, group, reinterpret_cast<PCRE2_UCHAR*>(out), &size) != 0) {
        systemFree(out);
        return -1;
    }
    *buffer = out;
    return static_cast<long>(size);
}

int RegexEngine::patternInfo(uint32_t what, void* where) const {
    if (!code_)
        return PCRE2_ERROR_NULL;
    return pcre2_pattern_info(code_, what, where);
}

void RegexEngine::destroy() {
    if (code_)
        pcre2_code_free(code_);
    code_ = nullptr;
    if (compileContext_)
        pcre2_compile_context_free(compileContext_);
    compileContext_ = nullptr;
    if (matchContext_)
        pcre2_match_context_free(matchContext_);
    matchContext_ = nullptr;
    if (general_)
        pcre2_general_context_free(general_);
    general_ = nullptr;
}

int RegexEngine::errorMessage(int code, char* buffer, size_t size) {
    if (!buffer || size == 0)
        return -1;
    int n = pcre2_get_error_message(code, reinterpret_cast<PCRE2_UCHAR*>(buffer), size);
    if (n == PCRE2_ERROR_BADDATA) {
        std::strncpy(buffer, "unknown error", size - 1);
        buffer[size - 1] = '\0';
        return -1;
    }
    if (n == PCRE2_ERROR_NOMEMORY)  // truncated but terminated
        return static_cast<int>(std::strlen(buffer));
    return n;
}

}  // namespace tuvo

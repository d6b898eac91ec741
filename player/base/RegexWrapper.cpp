/*
 * Matches, splits, replaces and quotes byte strings with PCRE2. Each call that takes a pattern
 * formats it from its arguments, compiles it and drops the compiled code before returning.
 * Replacing is built on splitting: the pieces between matches are joined with the replacement. A
 * RegexMatch keeps only the offsets of its last match for later use, so regexGroup must be given
 * the same subject again. Failures of any kind, a bad pattern included, come back as -1.
 */
#include "player/base/RegexWrapper.h"

// Must come before pcre2.h, which uses it to pick the 8-bit functions; lengths and offsets here
// therefore count bytes.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <cstring>
#include <memory>

#include "player/base/CStringHelpers.h"
#include "vm/gc/HeapInstance.h"

namespace tuvo {

namespace {

// PCRE2's memory comes from the runtime's allocator: zero-filled, none for
// size 0, and sizes of 0xffffffff or more are too-large allocations.
void* engineAllocate(PCRE2_SIZE size, void*) {
    if (size == 0)
        return nullptr;
    if (uint64_t(size) >= 0xffffffffu)
        abortOnTooLargeAllocation();
    return systemMalloc(size_t(size), SystemZero);
}

void engineFree(void* p, void*) { systemFree(p); }

// The engine's contexts, made once for the process (read-only afterwards, so
// shared by every thread).
struct EngineContexts {
    // The general context carries the allocator and has to be made first: the other two, and the
    // match data created from it, take their memory functions from it.
    EngineContexts() {
        general = pcre2_general_context_create(engineAllocate, engineFree, nullptr);
        compile = pcre2_compile_context_create(general);
        match = pcre2_match_context_create(general);
    }
    pcre2_general_context* general;
    pcre2_compile_context* compile;
    pcre2_match_context* match;
};

const EngineContexts& engine() {
    // A local static is made on first use, and the language lets only one thread make it while
    // others wait.
    static const EngineContexts contexts;
    return contexts;
}

// The flag letters as PCRE2 options; false for an unknown letter.
bool optionsOf(const char* flags, uint32_t* options) {
    *options = 0;
    // Null flags mean no options, and a repeated letter changes nothing.
    for (const char* f = flags ? flags : ""; *f; ++f) {
        switch (*f) {
        case 'i':
            *options |= PCRE2_CASELESS;
            break;
        // Besides making ^ and $ work at line breaks, this letter lets "[]" stand for a class that
        // matches nothing; without the option the "]" would be the first member of the class.
        case 'm':
            *options |= PCRE2_MULTILINE | PCRE2_ALLOW_EMPTY_CLASS;
            break;
        case 's':
            *options |= PCRE2_DOTALL;
            break;
        case 'x':
            *options |= PCRE2_EXTENDED;
            break;
        default:
            return false;
        }
    }
    return true;
}

struct CodeDeleter {
    void operator()(pcre2_code* c) const { pcre2_code_free(c); }
};
using Code = std::unique_ptr<pcre2_code, CodeDeleter>;

struct DataDeleter {
    void operator()(pcre2_match_data* d) const { pcre2_match_data_free(d); }
};
using Data = std::unique_ptr<pcre2_match_data, DataDeleter>;

// Null stands for every failure: unknown flag, empty pattern or compile error. The engine's error
// code and offset are not passed on.
Code compileFormatted(const char* flags, const char* format, va_list args) {
    uint32_t options;
    if (!format || !optionsOf(flags, &options))
        return nullptr;
    ZarvelString pattern;
    pattern.appendFormatV(format, args);
    if (!pattern.length())
        return nullptr;
    int error = 0;
    PCRE2_SIZE offset = 0;
    return Code(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.c_str()), PCRE2_SIZE(pattern.length()), options,
                              &error, &offset, engine().compile));
}

// The pieces of subject split at the matches of code.
int32_t split(const char* subject, int32_t length, pcre2_code* code, std::vector<RegexPiece>& pieces) {
    pieces.clear();
    if (length <= 0) {
        pieces.emplace_back();
        return 1;
    }
    // Sized for the pattern's groups and reused for each match of the loop.
    Data data(pcre2_match_data_create_from_pattern(code, engine().general));
    if (!data)
        return -1;
    auto piece = [&](PCRE2_SIZE from, PCRE2_SIZE to) {
        RegexPiece p;
        p.bytes.assign(subject + from, subject + to);
        pieces.push_back(std::move(p));
    };
    // pieceStart is the first byte not yet put in a piece and searchAt is where the next search
    // begins; they differ only after an empty match at the start of a piece. Splitting "a,b,,c" at
    // "," gives "a", "b", "" and "c".
    PCRE2_SIZE pieceStart = 0, searchAt = 0, n = PCRE2_SIZE(length);
    while (searchAt <= n) {
        // The whole subject is passed with an offset rather than a shortened one, so lookbehinds
        // and ^ still see the bytes before searchAt.
        int rc = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(subject), n, searchAt, 0, data.get(), engine().match);
        if (rc == PCRE2_ERROR_NOMATCH)
            break;
        // Pieces found before the error stay in the vector, so callers must go by the result.
        if (rc < 0)
            return -1;
        PCRE2_SIZE* ov = pcre2_get_ovector_pointer(data.get());
        PCRE2_SIZE start = ov[0], end = ov[1];
        if (end == start && start == n)
            break;  // an empty match at the very end splits nothing
        // Without this step the same empty match would be found forever. With "x*", "abc" splits
        // into "a", "b" and "c".
        if (end == start && start == pieceStart) {
            // An empty match where the piece begins: advance one byte.
            searchAt = start + 1;
            continue;
        }
        piece(pieceStart, start);
        pieceStart = end;
        searchAt = end;
    }
    // The rest is added even when empty, so there is one more piece than there were splitting
    // matches. Captured groups are not added.
    piece(pieceStart, n);
    return int32_t(pieces.size());
}

int32_t compileAndSplit(const char* subject, int32_t length, std::vector<RegexPiece>& pieces, const char* flags,
                        const char* patternFormat, va_list args) {
    Code code = compileFormatted(flags, patternFormat, args);
    return code ? split(subject, length, code.get(), pieces) : -1;
}

}  // namespace

RegexMatch::~RegexMatch() {
    if (data_)
        pcre2_match_data_free(static_cast<pcre2_match_data*>(data_));
}

// Group n has its start at index 2n and its end at 2n + 1; group 0 is the whole match. For (a)|(b)
// on "b", group 1 lies below pairs_ but is unset, so it gives -1.
int64_t RegexMatch::start(int32_t n) const {
    if (!data_ || n < 0 || n >= pairs_)
        return -1;
    PCRE2_SIZE v = pcre2_get_ovector_pointer(static_cast<pcre2_match_data*>(data_))[2 * n];
    return v == PCRE2_UNSET ? -1 : int64_t(v);
}

int64_t RegexMatch::end(int32_t n) const {
    if (!data_ || n < 0 || n >= pairs_)
        return -1;
    PCRE2_SIZE v = pcre2_get_ovector_pointer(static_cast<pcre2_match_data*>(data_))[2 * n + 1];
    return v == PCRE2_UNSET ? -1 : int64_t(v);
}

int32_t regexMatchV(const char* subject, int32_t length, RegexMatch& match, const char* flags,
                    const char* patternFormat, va_list args) {
    // Cleared first, so that after any failure start and end answer -1 even while data_ still
    // holds an earlier match.
    match.pairs_ = 0;
    // An empty subject counts as no match before the pattern is compiled, even for a pattern that
    // could match nothing.
    if (subject && length == 0)
        return 0;
    if (!subject || length < 0)
        return -1;
    Code code = compileFormatted(flags, patternFormat, args);
    if (!code)
        return -1;
    // The old block was sized for another pattern's groups, so it is replaced rather than reused.
    if (match.data_)
        pcre2_match_data_free(static_cast<pcre2_match_data*>(match.data_));
    match.data_ = pcre2_match_data_create_from_pattern(code.get(), engine().general);
    if (!match.data_)
        return -1;
    int rc = pcre2_match(code.get(), reinterpret_cast<PCRE2_SPTR>(subject), PCRE2_SIZE(length), 0, 0,
                         static_cast<pcre2_match_data*>(match.data_), engine().match);
    // -1 is PCRE2_ERROR_NOMATCH and falls through to 0 below; lower codes are real errors.
    if (rc <= -2)
        return -1;
    if (rc <= 0)
        return 0;
    // The engine answers the highest group that took part plus one, so trailing groups that did
    // not are outside pairs_.
    match.pairs_ = rc;
    return rc;
}

int32_t regexMatch(const char* subject, int32_t length, RegexMatch& match, const char* flags,
                   const char* patternFormat, ...) {
    va_list args;
    va_start(args, patternFormat);
    int32_t r = regexMatchV(subject, length, match, flags, patternFormat, args);
    va_end(args);
    return r;
}

int32_t regexGroup(const char* subject, const RegexMatch& match, int32_t group, RegexPiece& out) {
    out.bytes.clear();
    int64_t s = match.start(group), e = match.end(group);
    // A group that matched empty text gives -1 just like one that took no part.
    if (!subject || s < 0 || e <= s)
        return -1;
    out.bytes.assign(subject + s, subject + e);
    return out.length();
}

int32_t regexSplit(const char* subject, int32_t length, std::vector<RegexPiece>& pieces, const char* flags,
                   const char* patternFormat, ...) {
    if (!subject)
        return -1;
    // Answered without compiling, so a bad pattern goes unreported for an empty subject.
    if (length == 0) {
        pieces.assign(1, RegexPiece());
        return 1;
    }
    va_list args;
    va_start(args, patternFormat);
    int32_t n = compileAndSplit(subject, length, pieces, flags, patternFormat, args);
    va_end(args);
    return n;
}

// The replacement is inserted as plain bytes, with no group references. "a,b,c" with "," replaced
// by ";" gives three pieces, a total of 3 + 2 = 5 bytes, "a;b;c" and the result 2. A null or empty
// replacement deletes the matches.
int32_t regexReplaceAll(const char* subject, int32_t length, const char* replacement, int32_t replacementLength,
                        RegexPiece& out, const char* flags, const char* patternFormat, ...) {
    out.bytes.clear();
    if (!subject)
        return -1;
    if (length == 0)
        return 0;
    std::vector<RegexPiece> pieces;
    va_list args;
    va_start(args, patternFormat);
    int32_t n = compileAndSplit(subject, length, pieces, flags, patternFormat, args);
    va_end(args);
    if (n < 0)
        return -1;
    // The joined size in 64 bits: pieces plus (pieces - 1) replacements.
    uint64_t total = uint64_t(n - 1) * uint64_t(replacementLength > 0 ? replacementLength : 0);
    for (const RegexPiece& p : pieces)
        total += uint64_t(p.length());
    if (total >= 0xFFFFFFFFull)
        return -1;
    out.bytes.reserve(size_t(total));
    for (int32_t i = 0; i < n; ++i) {
        if (i && replacement && replacementLength > 0)
            out.bytes.insert(out.bytes.end(), replacement, replacement + replacementLength);
        out.bytes.insert(out.bytes.end(), pieces[size_t(i)].bytes.begin(), pieces[size_t(i)].bytes.end());
    }
    return n - 1;
}

int32_t regexQuote(const char* text, int32_t length, ZarvelString& out) {
    if (!text || length < 0)
        return -1;
    out.assign(nullptr, 0);
    for (int32_t i = 0; i < length; ++i) {
        // Unsigned, so that bytes from 128 up shift to a proper high hex digit.
        uint8_t c = uint8_t(text[i]);
        // Letters and digits stay bare because a backslash could give them a meaning, as in \d or
        // \1. Other printable characters stand for themselves once escaped, spaces under the x
        // flag included.
        if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_') {
            out.appendChar(char(c));
        } else if (c >= 32 && c <= 126) {
            out.appendChar('\\');
            out.appendChar(char(c));
        } else {
            // Always two digits, so a digit that follows is not taken into the escape: a tab and
            // "1" become \x091.
            char e[4] = {'\\', 'x', hexDigit(c >> 4), hexDigit(c & 15)};
            out.appendBytes(e, 4);
        }
    }
    return 1;
}

}  // namespace tuvo

// The player's regular-expression toolkit over PCRE2 (8-bit): match, split,
// replace and quote byte strings with patterns written in the player's
// printf subset. Pattern flags are letters: "i" caseless, "m" multiline
// (with empty classes allowed), "s" dot-all, "x" extended; any other letter
// makes the pattern invalid.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <vector>

#include "player/base/ZarvelString.h"

namespace tuvo {

// The record of the last match: its offset pairs.
class RegexMatch {
public:
    RegexMatch() = default;
    ~RegexMatch();
    RegexMatch(const RegexMatch&) = delete;
    RegexMatch& operator=(const RegexMatch&) = delete;

    // Captured pairs of the last match (0: none).
    int32_t pairs() const { return pairs_; }
    // Start and end of capture group n, or -1 when it did not take part.
    int64_t start(int32_t n) const;
    int64_t end(int32_t n) const;

private:
    friend int32_t regexMatchV(const char*, int32_t, RegexMatch&, const char*, const char*, va_list);
    void* data_ = nullptr;  // pcre2_match_data_8
    int32_t pairs_ = 0;
};

// A piece of a subject: owned bytes (none for an empty piece).
struct RegexPiece {
    std::vector<char> bytes;
    int32_t length() const { return int32_t(bytes.size()); }
};

// 0 for an empty subject; -1 when the pattern does not compile (or a flag
// is unknown); else 0 for no match or the number of captured pairs.
int32_t regexMatch(const char* subject, int32_t length, RegexMatch& match, const char* flags,
                   const char* patternFormat, ...);
int32_t regexMatchV(const char* subject, int32_t length, RegexMatch& match, const char* flags,
                    const char* patternFormat, va_list args);
// Copies capture group n of the last match; -1 when there is none.
int32_t regexGroup(const char* subject, const RegexMatch& match, int32_t group, RegexPiece& out);
// The pieces between matches; an empty subject gives one empty piece. A
// pattern that matches the empty string advances one byte at a time, so
// every call ends. Returns the piece count or -1.
int32_t regexSplit(const char* subject, int32_t length, std::vector<RegexPiece>& pieces, const char* flags,
                   const char* patternFormat, ...);
// The pieces joined with replacement between each two; returns the number
// of replacements (pieces - 1), 0 for an empty subject, or -1.
int32_t regexReplaceAll(const char* subject, int32_t length, const char* replacement, int32_t replacementLength,
                        RegexPiece& out, const char* flags, const char* patternFormat, ...);
// A pattern that matches text literally: letters, digits and "_" as they
// are, other printable ASCII after "\", other bytes as "\xHH". Returns 1,
// or -1 without text.
int32_t regexQuote(const char* text, int32_t length, ZarvelString& out);

}  // namespace tuvo

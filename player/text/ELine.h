// One display line of a text field: its character records, its cached
// metrics and its cached run list. The lines of a RichEdit hold the whole
// text in order; every line but the last ends where wrapping broke it or
// with a paragraph break.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tuvo {

class RichEdit;

// One UTF-16 code unit of the text with its character- and paragraph-format
// indexes.
struct EChar {
    uint16_t code = 0;
    uint16_t charFormat = 0;
    uint16_t paraFormat = 0;
};

inline bool isParagraphBreak(uint16_t code) { return code == 10 || code == 13; }

// A stretch of a line measured as one: a maximal run of one character format
// without tabs, or one tab. Widths in layout units.
struct TextRun {
    int32_t count = 0;
    int32_t width = 0;
};

enum class InsertMode : uint8_t { Insert, Overwrite };

class ELine {
public:
    explicit ELine(RichEdit* owner) : owner_(owner) {}

    int32_t count() const { return int32_t(chars_.size()); }
    const EChar* chars() const { return chars_.data(); }
    const EChar& at(int32_t i) const { return chars_[size_t(i)]; }
    bool empty() const { return chars_.empty(); }
    bool endsWithBreak() const { return !chars_.empty() && isParagraphBreak(chars_.back().code); }
    // Characters without a trailing paragraph break.
    int32_t visibleCount() const { return endsWithBreak() ? count() - 1 : count(); }

    // Inserts count characters at position (clamped to 0..count). Overwrite
    // replaces as many existing characters as were given (a surrogate pair
    // counting as one on both sides), never a paragraph break.
    void insertChars(int32_t position, const EChar* chars, int32_t count, InsertMode mode);
    // Removes up to count characters from position.
    void deleteChars(int32_t position, int32_t count);
    // Sets every character's format indexes in [first, end).
    void setCharFormat(int32_t first, int32_t end, uint16_t charFormat);
    void setParaFormat(int32_t first, int32_t end, uint16_t paraFormat);

    void invalidate() {
        metricsValid = false;
        runsValid = false;
        runs.clear();
    }

    bool metricsValid = false;
    int32_t ascent = 0;
    int32_t descent = 0;
    int32_t leading = 0;
    int32_t height = 0;
    bool runsValid = false;
    std::vector<TextRun> runs;

private:
    RichEdit* owner_;
    std::vector<EChar> chars_;
};

}  // namespace tuvo

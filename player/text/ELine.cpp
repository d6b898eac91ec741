/*
 * Edits the character records of one display line. Each change of length is reported to the owner
 * as a difference, and an edit that touches a record drops the line's cached metrics and runs.
 */
#include "player/text/ELine.h"

#include <algorithm>

#include "player/text/LineBreakRules.h"
#include "player/text/RichEdit.h"

namespace tuvo {

namespace {

// Code units of the first n characters from start, a surrogate pair counting
// as one character; stops at end and before a paragraph break (what an
// overwrite may replace).
int32_t unitsOfCharacters(const EChar* chars, int32_t start, int32_t end, int32_t n) {
    int32_t i = start;
    while (n > 0 && i < end) {
        if (isParagraphBreak(chars[i].code))
            break;
        // The bound check comes first, so half a pair at the end of the range counts as one
        // character.
        if (i + 1 < end && isSurrogatePair(chars[i].code, chars[i + 1].code))
            i += 2;
        else
            i += 1;
        --n;
    }
    return i - start;
}

int32_t characterCount(const EChar* chars, int32_t count) {
    int32_t n = 0;
    for (int32_t i = 0; i < count; ++n)
        i += (i + 1 < count && isSurrogatePair(chars[i].code, chars[i + 1].code)) ? 2 : 1;
    return n;
}

}  // namespace

void ELine::insertChars(int32_t position, const EChar* chars, int32_t count, InsertMode mode) {
    if (count <= 0)
        return;
    int32_t old = this->count();
    position = std::clamp(position, 0, old);
    int32_t replaced = 0;
    if (mode == InsertMode::Overwrite && position < old && !isParagraphBreak(chars_[size_t(position)].code)) {
        // Two letters typed over a surrogate pair and an x replace three units, so the line gets
        // one unit shorter.
        int32_t wanted = characterCount(chars, count);
        replaced = unitsOfCharacters(chars_.data(), position, old, wanted);
    }
    int32_t newCount = old - replaced + count;
    // Growing must happen before the iterator below is taken, since a reallocation would
    // invalidate it. The spare 64 records let typing go on without one each time.
    if (size_t(newCount) > chars_.capacity())
        chars_.reserve(size_t(newCount) + 64);
    auto at = chars_.begin() + position;
    at = chars_.erase(at, at + replaced);
    chars_.insert(at, chars, chars + count);
    if (owner_)
        owner_->adjustLength(newCount - old);
    invalidate();
}

void ELine::deleteChars(int32_t position, int32_t count) {
    int32_t old = this->count();
    if (position < 0 || count <= 0 || position >= old)
        return;
    count = std::min(count, old - position);
    chars_.erase(chars_.begin() + position, chars_.begin() + position + count);
    // Memory is returned only when much of it is idle: 100 records in a capacity of 400 shrink
    // (164 < 200), 150 do not.
    if (size_t(chars_.size()) + 64 < chars_.capacity() / 2)
        chars_.shrink_to_fit();
    if (owner_)
        owner_->adjustLength(-count);
    invalidate();
}

void ELine::setCharFormat(int32_t first, int32_t end, uint16_t charFormat) {
    first = std::max(first, 0);
    end = std::min(end, this->count());
    for (int32_t i = first; i < end; ++i)
        chars_[size_t(i)].charFormat = charFormat;
    // An empty range changes nothing, so the caches stay valid.
    if (first < end)
        invalidate();
}

void ELine::setParaFormat(int32_t first, int32_t end, uint16_t paraFormat) {
    first = std::max(first, 0);
    end = std::min(end, this->count());
    for (int32_t i = first; i < end; ++i)
        chars_[size_t(i)].paraFormat = paraFormat;
    if (first < end)
        invalidate();
}

}  // namespace tuvo

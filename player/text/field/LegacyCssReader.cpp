// The readers of the legacy style sheet natives (see LegacyCssReader.h).
// Plain C++ over UTF-16 text, without the player, so that the fuzz target
// can run them alone.
#include "player/text/field/LegacyCssReader.h"

#include "player/text/CssReader.h"

namespace tuvo {

namespace {

// Tab, line feed, carriage return and space. Other white space, such as a form feed, counts as
// part of a name.
bool isBlank(char16_t c) { return c == 9 || c == 10 || c == 13 || c == 32; }

// Legacy CSS, read as rules: a selector list, then declarations in braces.
class LegacyCssReader {
public:
    // The reader holds a reference to the text and does not copy it, so the text must outlive the
    // reader.
    LegacyCssReader(const std::u16string& text, int32_t swfVersion)
        : t_(text), n_(text.size()), swf8_(swfVersion >= 8) {}

    // True only when the text ends between rules. On failure the styles read so far stay in *out,
    // and parseLegacyCss discards them.
    bool read(std::vector<LegacyCssStyle>* out) {
        for (;;) {
            skipBlanksAndComments();
            if (pos_ >= n_)
                return true;
            // The selector list (at most 16 selectors count).
            std::vector<size_t> group;
            // Blanks part selectors just as commas do: "p em {" gives the two selectors "p" and
            // "em". The group holds indices, not pointers, because push_back may move the styles.
            for (;;) {
                size_t start = pos_;
                while (pos_ < n_ && !isBlank(t_[pos_]) && t_[pos_] != ',' && t_[pos_] != '{')
                    ++pos_;
                // A 17th selector is still scanned, to reach the '{', but gets no style and no
                // declarations.
                if (pos_ > start && group.size() < 16) {
                    group.push_back(out->size());
                    out->push_back({t_.substr(start, pos_ - start), {}});
                }
                skipBlanksAndComments();
                if (pos_ >= n_)
                    return false;
                if (t_[pos_] == '{') {
                    ++pos_;
                    break;
                }
                if (t_[pos_] == ',') {
                    ++pos_;
                    skipBlanksAndComments();
                    if (pos_ >= n_)
                        return false;
                }
            }
            if (!block(out, group))
                return false;
        }
    }

private:
    void skipBlanks() {
        while (pos_ < n_ && isBlank(t_[pos_]))
            ++pos_;
    }
    // Blanks and comments "/* ... */" (an open comment runs to the end).
    void skipBlanksAndComments() {
        // Repeats because a comment may be followed by more blanks or by another comment.
        for (;;) {
            skipBlanks();
            if (pos_ + 1 < n_ && t_[pos_] == '/' && t_[pos_ + 1] == '*') {
                size_t end = t_.find(u"*/", pos_ + 2);
                pos_ = end == std::u16string::npos ? n_ : end + 2;
                continue;
            }
            return;
        }
    }

    // After '{': declarations up to the '}' that ends the rule.
    bool block(std::vector<LegacyCssStyle>* out, const std::vector<size_t>& group) {
        for (;;) {
            // Remembers whether blanks were skipped. In "a{b:c; }" the '}' follows a blank: from
            // version 8 it ends the rule, while before that it is read as the start of a name, no
            // ':' follows and the whole parse fails.
            size_t before = pos_;
            if (swf8_)
                skipBlanksAndComments();
            else
                skipBlanks();
            if (pos_ >= n_)
                return false;
            // Older content ends a rule only with a '}' met directly.
            if (t_[pos_] == '}' && (swf8_ || pos_ == before)) {
                ++pos_;
                return true;
            }
            size_t nameStart = pos_;
            while (pos_ < n_ && !isBlank(t_[pos_]) && t_[pos_] != ':')
                ++pos_;
            // Blanks may stand between the name and its ':'. Anything else there fails the whole
            // text, not just this declaration.
            skipBlanks();
            if (pos_ >= n_ || t_[pos_] != ':')
                return false;
            std::u16string name = camelCase(t_.substr(nameStart, pos_ - nameStart));
            ++pos_;
            skipBlanks();
            size_t valueStart = pos_;
            // The value also ends at a line break, and blanks before its end are kept: "a: b ;"
            // gives "b ". A '}' is left unread, so the next round meets it directly and can close
            // the rule in any version.
            while (pos_ < n_ && t_[pos_] != ';' && t_[pos_] != '}' && t_[pos_] != 10 && t_[pos_] != 13)
                ++pos_;
            if (pos_ >= n_)
                return false;
            std::u16string value = t_.substr(valueStart, pos_ - valueStart);
            for (size_t index : group)
                (*out)[index].declarations.emplace_back(name, value);
            if (t_[pos_] == ';')
                ++pos_;
        }
    }

    // Every '-' is dropped and the character after it raised (ASCII).
    static std::u16string camelCase(const std::u16string& name) {
        // The character after a '-' is copied without being tested for another '-', so "a--b"
        // becomes "a-b". A leading '-' raises the first letter ("-x" gives "X"), and a trailing
        // one just disappears.
        std::u16string out;
        for (size_t i = 0; i < name.size(); ++i) {
            if (name[i] != '-') {
                out.push_back(name[i]);
                continue;
            }
            if (i + 1 < name.size()) {
                char16_t c = name[++i];
                out.push_back(c >= 'a' && c <= 'z' ? char16_t(c - 32) : c);
            }
        }
        return out;
    }

    const std::u16string& t_;
    size_t n_;
    size_t pos_ = 0;
    bool swf8_;
};

}  // namespace

std::optional<std::vector<LegacyCssStyle>> parseLegacyCss(const std::u16string& text, int32_t swfVersion) {
    std::vector<LegacyCssStyle> styles;
    LegacyCssReader reader(text, swfVersion);
    if (!reader.read(&styles))
        return std::nullopt;
    return styles;
}

std::u16string parseLegacyFontFamily(const std::u16string& list) {
    return cssFontFamily(list, QuotedNameTail::Drop);
}

// The length test comes first, so the loop can read units 1 to 6 freely. "#0000fF" gives 255.
std::optional<uint32_t> parseLegacyColor(const std::u16string& text) {
    if (text.size() != 7 || text[0] != '#')
        return std::nullopt;
    uint32_t value = 0;
    for (size_t i = 1; i < 7; ++i) {
        char16_t c = text[i];
        // Setting bit 32 turns 'A' to 'F' into lower case, so both cases share one range test; 16
        // marks a unit that is no digit.
        uint32_t d = c >= '0' && c <= '9'                    ? uint32_t(c - '0')
                     : (c | 32) >= 'a' && (c | 32) <= 'f'    ? uint32_t((c | 32) - 'a' + 10)
                                                             : 16u;
        if (d == 16)
            return std::nullopt;
        value = value << 4 | d;
    }
    return value;
}

}  // namespace tuvo

/*
 * Reads style sheet text into a flat list of styles and converts single style values to the
 * player's forms. readCss runs a Reader, one forward cursor over the text: read() collects a
 * rule's selectors, then declaration() appends each property to all of them. A failure anywhere
 * discards the whole result. cssFontFamily and cssColor work on their own, on values already read.
 */
#include "player/text/CssReader.h"

#include "player/base/CStringHelpers.h"

namespace tuvo {

namespace {

bool isBlank(char16_t c) { return c == 9 || c == 10 || c == 13 || c == 32; }

// Only a is lowered, so b must be given in lower case.
bool equalsNoCase(const std::u16string& a, const char* b) {
    size_t n = std::char_traits<char>::length(b);
    if (a.size() != n)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (lowerAscii(a[i]) != char16_t(b[i]))
            return false;
    return true;
}

// "font-size" → "fontSize": a "-" followed by a character is dropped and
// the character raised when it is a letter a-z; a final "-" stays.
std::u16string camelCase(const std::u16string& name) {
    std::u16string out;
    for (size_t i = 0; i < name.size(); ++i) {
        if (name[i] == '-' && i + 1 < name.size()) {
            // The character after a "-" is taken without being examined as a dash itself, so
            // "a--b" becomes "a-b". A leading dash counts too: "-moz-x" becomes "MozX".
            char16_t c = name[++i];
            out.push_back(c >= 'a' && c <= 'z' ? char16_t(c - 32) : c);
        } else {
            out.push_back(name[i]);
        }
    }
    return out;
}

// Keeps a reference to the text, which must outlive the reader.
class Reader {
public:
    explicit Reader(const std::u16string& t) : t_(t), n_(t.size()) {}

    bool read(std::vector<CssStyle>* styles) {
        while (pos_ < n_) {
            // The selector list.
            std::vector<size_t> rule;
            for (;;) {
                skip();
                size_t start = pos_;
                while (pos_ < n_ && !isBlank(t_[pos_]) && t_[pos_] != ',' && t_[pos_] != '{')
                    ++pos_;
                // Only blanks or comments may remain here; a name cut off by the end of the text
                // is an error.
                if (pos_ >= n_)
                    return start == pos_ && !error_;
                if (rule.size() == 16)
                    return false;
                std::u16string name = t_.substr(start, pos_ - start);
                for (char16_t& c : name)
                    c = lowerAscii(c);
                // Indices rather than pointers, since push_back may move the styles. A repeated
                // selector gets a new entry.
                rule.push_back(styles->size());
                styles->push_back({std::move(name), {}});
                skip();
                if (pos_ >= n_)
                    return !error_;
                char16_t c = t_[pos_++];
                if (c == ',') {
                    if (pos_ >= n_)
                        return !error_;
                    continue;
                }
                if (c == '{')
                    break;
                // A selector is one word: in "p a {" the "a" after the blank lands here and fails
                // the text.
                return false;
            }
            // The declaration block.
            if (pos_ >= n_)
                return !error_;
            while (pos_ < n_ && t_[pos_] != '}') {
                if (!declaration(styles, rule)) {
                    error_ = true;
                    break;
                }
            }
            if (error_)
                return false;
            if (pos_ < n_ && t_[pos_] == '}')
                ++pos_;
        }
        return !error_;
    }

private:
    // Blanks, and comments each followed directly by a blank.
    void skip() {
        // Goes on after a comment only if a blank follows, so of two adjoining comments the second
        // is not skipped. An unclosed comment runs to the end of the text.
        for (;;) {
            while (pos_ < n_ && isBlank(t_[pos_]))
                ++pos_;
            if (pos_ + 1 < n_ && t_[pos_] == '/' && t_[pos_ + 1] == '*') {
                size_t end = t_.find(u"*/", pos_ + 2);
                pos_ = end == std::u16string::npos ? n_ : end + 2;
                if (pos_ < n_ && isBlank(t_[pos_]))
                    continue;
            }
            return;
        }
    }

    // Reads one "name: value" and leaves the cursor after the blanks that follow, so that read()
    // can see a closing "}" directly. False means the text ended too early or the colon was
    // missing.
    bool declaration(std::vector<CssStyle>* styles, const std::vector<size_t>& rule) {
        while (pos_ < n_ && isBlank(t_[pos_]))
            ++pos_;
        if (pos_ >= n_)
            return false;
        size_t nameStart = pos_;
        while (pos_ < n_ && !isBlank(t_[pos_]) && t_[pos_] != ':')
            ++pos_;
        skip();
        if (pos_ >= n_ || t_[pos_] != ':')
            return false;
        // Line ends count as blanks here, so a value may start on the line after its colon.
        size_t colon = pos_++;
        skip();
        if (pos_ >= n_)
            return false;
        size_t valueStart = pos_;
        while (pos_ < n_ && t_[pos_] != ';' && t_[pos_] != '}' && t_[pos_] != 10 && t_[pos_] != 13)
            ++pos_;
        if (pos_ >= n_)
            return false;
        // Blanks and comments between the name and the colon stay in it.
        std::u16string property = camelCase(t_.substr(nameStart, colon - nameStart));
        // The value keeps its trailing blanks. "margin-left : 4px;" gives the property "marginLeft
        // ", blank included, and the value "4px".
        std::u16string value = t_.substr(valueStart, pos_ - valueStart);
        for (size_t index : rule)
            (*styles)[index].declarations.emplace_back(property, value);
        // A "}" is left for read() to consume, and a line end goes with the blanks below.
        if (t_[pos_] == ';')
            ++pos_;
        skip();
        return true;
    }

    const std::u16string& t_;
    size_t n_;
    size_t pos_ = 0;
    bool error_ = false;
};

}  // namespace

bool readCss(const std::u16string& text, std::vector<CssStyle>* styles) {
    styles->clear();
    if (text.empty())
        return true;
    Reader reader(text);
    if (!reader.read(styles)) {
        // Drops the styles read before the error, so the caller gets all or none.
        styles->clear();
        return false;
    }
    return true;
}

std::u16string cssFontFamily(const std::u16string& list, QuotedNameTail tail) {
    std::u16string out;
    size_t pos = 0, n = list.size();
    // Puts the comma before each name but the first, so skipped empty names leave no stray commas.
    // Quoted generic names are translated as well.
    auto append = [&](const std::u16string& name) {
        if (name.empty())
            return;
        if (!out.empty())
            out.push_back(',');
        if (equalsNoCase(name, "sans-serif"))
            out += u"_sans";
        else if (equalsNoCase(name, "serif"))
            out += u"_serif";
        else if (equalsNoCase(name, "mono"))
            out += u"_typewriter";
        else
            out += name;
    };
    while (pos < n) {
        while (pos < n && isBlank(list[pos]))
            ++pos;
        if (pos >= n)
            break;
        if (list[pos] == '"') {
            size_t end = list.find('"', pos + 1);
            std::u16string name = list.substr(pos + 1, (end == std::u16string::npos ? n : end) - pos - 1);
            pos = end == std::u16string::npos ? n : end + 1;
            while (pos < n && isBlank(list[pos]))
                ++pos;
            // After "A" B, C the list stops at B: Keep gives "A" and Drop gives an empty list.
            bool listEnds = pos < n && list[pos] != ',';
            if (!listEnds || tail == QuotedNameTail::Keep)
                append(name);
            if (listEnds)
                break;  // the names read so far are the answer
            ++pos;
            continue;
        }
        // A bare name runs up to the comma with its trailing blanks, so "serif , x" keeps "serif "
        // and does not become "_serif".
        size_t end = list.find(',', pos);
        append(list.substr(pos, (end == std::u16string::npos ? n : end) - pos));
        pos = end == std::u16string::npos ? n : end + 1;
    }
    return out;
}

// Short forms are not expanded: "#fff" gives 0x000FFF. A result of 0 can mean black or unreadable
// text.
uint32_t cssColor(const std::u16string& text) {
    if (text.empty() || text[0] != '#')
        return 0;
    uint32_t value = 0;
    size_t pos = 1;
    for (int digits = 0; digits < 6 && pos < text.size(); ++digits, ++pos) {
        char16_t c = text[pos];
        uint32_t d = c >= '0' && c <= '9' ? c - '0' : (c | 32) >= 'a' && (c | 32) <= 'f' ? (c | 32) - 'a' + 10 : 16;
        if (d == 16)
            break;
        value = value << 4 | d;
    }
    while (pos < text.size() && isBlank(text[pos]))
        ++pos;
    // A seventh digit or any other leftover character makes the whole colour 0.
    return pos == text.size() ? value : 0;
}

}  // namespace tuvo

/*
 * Turns the text of a movie description into a flat list of directives, one for each line that
 * holds words. readInto cuts the text into lines, a LineReader splits each line into words, and
 * the first word becomes the keyword. An include line is replaced by the directives of the named
 * file through a recursive call, and a stack of open files catches a file that includes itself.
 * Words keep their place in the source, which DescriptionError puts in front of its message. The
 * Directive methods scan the stored words again on each query.
 */
#include "tools/moviec/Description.h"

#include <algorithm>
#include <cstring>

#include "tools/abc/AbcFile.h"

namespace tuvo::moviec {

namespace {

std::string place(const SourceLocation& where) {
    return where.file + ":" + std::to_string(where.line) + ":" + std::to_string(where.column);
}

// Expects a value up to 0x10FFFF, which quoted() checks first. U+20AC takes the three-byte branch:
// 0xE0 | 2, 0x80 | 2 and 0x80 | 0x2C give E2 82 AC.
void appendUtf8(std::string& out, uint32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | c >> 6);
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | c >> 12);
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | c >> 18);
        out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Reads the words of one line.
class LineReader {
public:
    LineReader(const std::string& line, const std::string& file, int lineNumber)
        : line_(line), file_(file), lineNumber_(lineNumber) {}

    std::vector<Word> words() {
        std::vector<Word> out;
        while (true) {
            skipSpace();
            // The end test has to come first, because startsComment reads the character at at_. An
            // empty list means that the next word is the line's first.
            if (at_ >= line_.size() || startsComment(out.empty()))
                break;
            out.push_back(word());
        }
        return out;
    }

private:
    // Held by reference, so the line and the file name must outlive the reader.
    const std::string& line_;
    const std::string& file_;
    int lineNumber_;
    size_t at_ = 0;

    // Columns count bytes from 1, so a character of two bytes in UTF-8 moves the column by two.
    SourceLocation here() const { return {file_, lineNumber_, static_cast<int>(at_) + 1}; }

    void skipSpace() {
        while (at_ < line_.size() && (line_[at_] == ' ' || line_[at_] == '\t' || line_[at_] == '\r'))
            ++at_;
    }

    // A comment begins with '#' as the line's first word, or with '#' and a
    // blank (a colour is '#' and hexadecimal digits).
    bool startsComment(bool firstWord) const {
        if (line_[at_] != '#')
            return false;
        if (firstWord)
            return true;
        return at_ + 1 >= line_.size() || line_[at_ + 1] == ' ' || line_[at_ + 1] == '\t';
    }

    static bool endsBare(char c) { return c == ' ' || c == '\t' || c == '\r'; }

    // Reads one word starting at a character that is not blank. The result is a quoted string, a
    // bare word, or an attribute with its key split off, as in size=12 with key "size" and text
    // "12".
    Word word() {
        Word w;
        w.where = here();
        if (line_[at_] == '"') {
            w.text = quoted();
            w.quoted = true;
            return w;
        }
        size_t start = at_;
        // A bare word; `key=` followed by a bare or quoted value makes an
        // attribute. Parentheses keep what they hold in one word.
        int depth = 0;
        while (at_ < line_.size() && (depth > 0 || !endsBare(line_[at_]))) {
            char c = line_[at_];
            if (c == '(')
                ++depth;
            else if (c == ')')
                --depth;
            else if (c == '"' && depth > 0) {
                // Called only to step over the string, so that a blank or parenthesis in it does
                // not count. Its result is dropped; the word keeps the quotes and escapes as they
                // were typed.
                quoted();
                continue;
            }
            // Only the first '=' outside parentheses splits, and only with something before it:
            // a=b=c has the key "a" and the text "b=c", while =x stays a bare word.
            if (c == '=' && depth == 0 && w.key.empty() && at_ > start) {
                w.key = line_.substr(start, at_ - start);
                ++at_;
                if (at_ < line_.size() && line_[at_] == '"') {
                    w.text = quoted();
                    w.quoted = true;
                    if (at_ < line_.size() && !endsBare(line_[at_]))
                        throw DescriptionError(here(), "expected a blank after the quoted value of '" + w.key + "'");
                    return w;
                }
                start = at_;
                continue;
            }
            ++at_;
        }
        if (depth != 0)
            throw DescriptionError(here(), "expected ')' before the end of the line");
        w.text = line_.substr(start, at_ - start);
        // A blank straight after '=' ends the word, so it lands here too. An explicitly empty
        // value has to be written as key="", which returned above.
        if (!w.key.empty() && w.text.empty())
            throw DescriptionError(here(), "expected a value after '" + w.key + "='");
        return w;
    }

    // A quoted string starting at the opening quote; returns its text with
    // the escapes \" \\ \n \t and \u{HEX} resolved.
    std::string quoted() {
        // Remembered because a missing closing quote is noticed only at the end of the line, while
        // the error should point to where the string began.
        SourceLocation open = here();
        ++at_;
        std::string out;
        while (true) {
            if (at_ >= line_.size())
                throw DescriptionError(open, "expected the closing '\"' of this string on the same line");
            char c = line_[at_++];
            if (c == '"')
                return out;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (at_ >= line_.size())
                throw DescriptionError(here(), "expected an escape after '\\'");
            char e = line_[at_++];
            switch (e) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case 'n': out += '\n'; break;
            case 't': out += '\t'; break;
            case 'r': out += '\r'; break;
            case 'u': {
                if (at_ >= line_.size() || line_[at_] != '{')
                    throw DescriptionError(here(), "expected '{' after '\\u'");
                size_t close = line_.find('}', at_);
                // A missing '}' becomes an empty string, so the check below reports it with the
                // other bad forms. The limit of six digits also keeps stoul within range.
                std::string hex = close == std::string::npos ? "" : line_.substr(at_ + 1, close - at_ - 1);
                if (hex.empty() || hex.size() > 6 || hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
                    throw DescriptionError(here(), "expected 1 to 6 hexadecimal digits and '}' after '\\u{'");
                uint32_t c32 = static_cast<uint32_t>(std::stoul(hex, nullptr, 16));
                // Surrogates are refused because they are not characters of their own and have no
                // valid UTF-8 form.
                if (c32 > 0x10FFFF || (c32 >= 0xD800 && c32 <= 0xDFFF))
                    throw DescriptionError(here(), "expected a Unicode scalar value in '\\u{...}'");
                appendUtf8(out, c32);
                at_ = close + 1;
                break;
            }
            default:
                // at_ is already past the escape letter, so at_ - 1 is the 1-based column of the
                // backslash: with the backslash at index 4, at_ is 6 and the column 5.
                throw DescriptionError({file_, lineNumber_, static_cast<int>(at_) - 1},
                                       std::string("expected one of \\\" \\\\ \\n \\t \\r \\u{...}, not '\\") + e + "'");
            }
        }
    }
};

}  // namespace

// The message reads like "a.movie:3:7: error: ..."; where keeps the same place for callers that
// need it apart from the text.
DescriptionError::DescriptionError(const SourceLocation& w, const std::string& what)
    : std::runtime_error(place(w) + ": error: " + what), where(w) {}

// Flags have no key either, so they are returned along with names and texts. The pointers lead
// into words and hold only while that vector is unchanged.
std::vector<const Word*> Directive::positional() const {
    std::vector<const Word*> out;
    for (const Word& w : words) {
        if (w.key.empty())
            out.push_back(&w);
    }
    return out;
}

// Returns null when the key is absent. A repeated key is an error at its second use, but only once
// some code asks for that key.
const Word* Directive::attribute(const std::string& key) const {
    const Word* found = nullptr;
    for (const Word& w : words) {
        if (w.key != key)
            continue;
        if (found)
            throw DescriptionError(w.where, "'" + key + "' is given twice");
        found = &w;
    }
    return found;
}

// For keys that may be repeated: returns them all in the order of the line, or an empty list.
std::vector<const Word*> Directive::attributes(const std::string& key) const {
    std::vector<const Word*> out;
    for (const Word& w : words) {
        if (w.key == key)
            out.push_back(&w);
    }
    return out;
}

// A quoted word does not count, so a text that happens to read "border" does not switch the border
// on.
bool Directive::hasFlag(const std::string& flag) const {
    for (const Word& w : words) {
        if (w.key.empty() && !w.quoted && w.text == flag)
            return true;
    }
    return false;
}

// Throws at the first attribute whose key is not listed. Words without a key are passed over, so
// names and flags are not checked here.
void Directive::allowOnly(std::initializer_list<const char*> keys) const {
    for (const Word& w : words) {
        if (w.key.empty())
            continue;
        if (std::any_of(keys.begin(), keys.end(), [&](const char* k) { return w.key == k; }))
            continue;
        std::string list;
        for (const char* k : keys)
            list += std::string(list.empty() ? "" : ", ") + k + "=";
        throw DescriptionError(w.where, "'" + w.key + "=' is not an attribute of '" + keyword + "'" +
                                            (list.empty() ? "" : "; expected one of " + list));
    }
}

namespace {

// The path of an included file: relative to the file that names it.
std::string includedPath(const std::string& path, const std::string& from) {
    // From "a/main.movie", the name "part.movie" becomes "a/part.movie". An absolute path stays as
    // it is, and so does a name in a file whose own path has no slash.
    if (path.empty() || path[0] == '/')
        return path;
    size_t slash = from.rfind('/');
    return slash == std::string::npos ? path : from.substr(0, slash + 1) + path;
}

// Declared ahead because readIncluded and readInto call each other.
void readInto(const std::string& text, const std::string& file, std::vector<Directive>& out,
              std::vector<std::string>& open, std::vector<std::string>* included);

// `include "part.movie"`: the named file's directives take the line's place.
void readIncluded(const Directive& d, std::vector<Directive>& out, std::vector<std::string>& open,
                  std::vector<std::string>* included) {
    std::vector<const Word*> names = d.positional();
    // The two counts together demand exactly one word and no attribute beside it.
    if (names.size() != 1 || d.words.size() != 1)
        throw DescriptionError(d.where, "expected the file to include, one name after 'include'");
    std::string path = includedPath(names[0]->text, d.where.file);
    // Only files still being read are in open, so including one file twice in a row is allowed and
    // repeats its directives.
    if (std::find(open.begin(), open.end(), path) != open.end())
        throw DescriptionError(names[0]->where, "'" + names[0]->text + "' includes itself");
    std::string text, why;
    if (!abc::readWholeFile(path, text, &why))
        throw DescriptionError(names[0]->where, "cannot read the included file " + why);
    // Recorded after a successful read and before the file's own includes, so a file precedes
    // those it names. The top file is not in the list.
    if (included)
        included->push_back(path);
    readInto(text, path, out, open, included);
}

void readInto(const std::string& text, const std::string& file, std::vector<Directive>& out,
              std::vector<std::string>& open, std::vector<std::string>* included) {
    open.push_back(file);
    size_t start = 0;
    int lineNumber = 0;
    // With <= an empty text still passes once, as one empty line without words. The break below
    // ends the loop after the last line, whether or not it ends in a newline.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        ++lineNumber;
        LineReader reader(line, file, lineNumber);
        std::vector<Word> words = reader.words();
        if (!words.empty()) {
            Word first = words.front();
            if (!first.key.empty() || first.quoted)
                throw DescriptionError(first.where, "expected a directive keyword at the start of the line");
            Directive d;
            d.keyword = first.text;
            d.where = first.where;
            // The keyword is left out of words, so positional()[0] is the first unkeyed word after
            // it.
            d.words.assign(words.begin() + 1, words.end());
            if (d.keyword == "include")
                readIncluded(d, out, open, included);
            else
                out.push_back(std::move(d));
        }
        if (end == text.size())
            break;
        start = end + 1;
    }
    // Taken off again so that the including file can name this one once more.
    open.pop_back();
}

}  // namespace

// Starts with an empty stack of open files for each call. included may be null when the caller
// does not need the list of files.
std::vector<Directive> readDescription(const std::string& text, const std::string& file,
                                       std::vector<std::string>* included) {
    std::vector<Directive> out;
    std::vector<std::string> open;
    readInto(text, file, out, open, included);
    return out;
}

}  // namespace tuvo::moviec

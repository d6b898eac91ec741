// The lines of a movie description (see FORMAT.md): each line a directive,
// a keyword followed by positional words, quoted strings and key=value
// attributes. Errors name the file, line and column and what was expected.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace tuvo::moviec {

struct SourceLocation {
    std::string file;
    int line = 0;
    int column = 0;
};

// A description error: "file:line:column: error: what".
class DescriptionError : public std::runtime_error {
public:
    DescriptionError(const SourceLocation& where, const std::string& what);
    SourceLocation where;
};

// One word of a directive: a bare word, a quoted string (escapes resolved)
// or a key=value attribute (the value bare or quoted).
struct Word {
    std::string text;  // the word, the string, or the attribute's value
    std::string key;   // empty unless an attribute
    bool quoted = false;
    SourceLocation where;
};

struct Directive {
    std::string keyword;
    SourceLocation where;
    std::vector<Word> words;  // after the keyword, in order

    // Positional words (not attributes), in order.
    std::vector<const Word*> positional() const;
    // The attribute of this key, or null; an attribute given twice is an
    // error unless `repeatable`.
    const Word* attribute(const std::string& key) const;
    std::vector<const Word*> attributes(const std::string& key) const;
    bool hasFlag(const std::string& word) const;  // a bare positional word
    // Fails on any attribute not in the list.
    void allowOnly(std::initializer_list<const char*> keys) const;
};

// Splits a description into directives (blank and comment lines dropped).
// A line `include "part.movie"` stands for the directives of that file
// (named relative to the file that includes it); the files included are
// appended to `included` when given.
std::vector<Directive> readDescription(const std::string& text, const std::string& file,
                                       std::vector<std::string>* included = nullptr);

}  // namespace tuvo::moviec

// The text dump of laid-out lines (TextBlock.dump, TextLine.dump): an
// XML-like description written by replaying each line's glyph program, for
// debugging. Values in layout units are written in pixels with exactly 11
// decimals (a 1/2048 fraction is exact in 11 digits).
#pragma once

#include <cstdint>
#include <string>

namespace tuvo {

class TextLineObject;

class TextDumpWriter {
public:
    static constexpr const char* kHeader = "<?xml version='1.0' encoding='UTF-8'?>\n";
    // The line element of one line, at the given indentation level.
    void writeLine(TextLineObject* line, int32_t level);
    std::string& text() { return out_; }

    // " name='1.50000000000'" for 3072 layout units.
    static std::string fixed(const char* name, int64_t units);

private:
    friend struct TextDumpCallbacks;
    void open(const char* tag);  // indented "<tag"
    void close(const char* tag);  // indented "</tag>\n"
    void newline() { out_ += ">\n"; }
    void integer(const char* name, int64_t value);
    void flag(const char* name, bool value);
    void rotation(const char* name, int32_t code);
    void turn(int32_t x, int32_t y, int32_t* outX, int32_t* outY) const;

    std::string out_;
    int32_t level_ = 0;
    int32_t rotation_ = 0;
    int32_t x_ = 0, y_ = 0;
    int32_t savedX_ = 0, savedY_ = 0, savedRotation_ = 0;
};

}  // namespace tuvo

#pragma once

#include "player/image/jpegxr/JxrMemoryStream.h"
#include "player/image/jpegxr/JxrPixelFormatTable.h"

#include <cstdint>

namespace tuvo {

// One tag of an image file directory. Values that fit in four bytes stay in
// `value` as stored; larger ones are loaded into memory the entry owns.
struct JxrDirectoryEntry {
    uint16_t tag;
    uint16_t type;
    uint32_t count;
    bool owned;
    uint32_t value;
    uint8_t* values; // owned values in file byte order converted element by element
};

// The little-endian, TIFF-like JPEG XR file: directories of tags that locate
// the image codestream (and an optional alpha codestream). Reads from memory
// and writes a one-image file into a growable stream. Knows nothing of the
// codestream inside.
class JxrContainer {
public:
    static constexpr int kMaxDirectories = 64;

    static JxrContainer* create();
    static void destroy(JxrContainer* container);

    int32_t readFromMemory(const uint8_t* data, int32_t length);
    int32_t errorCode() const { return error_; }
    int32_t imageCount();

    int pixelFormat(int image);
    uint32_t width(int image) { return numericTag(image, 0xBC80, TagPresence::Required); }
    uint32_t height(int image) { return numericTag(image, 0xBC81, TagPresence::Required); }
    uint32_t imageOffset(int image) { return numericTag(image, 0xBCC0, TagPresence::Required); }
    uint32_t imageByteCount(int image) { return numericTag(image, 0xBCC1, TagPresence::Required); }
    uint32_t alphaOffset(int image) { return numericTag(image, 0xBCC2, TagPresence::Optional); }
    uint32_t alphaByteCount(int image) { return numericTag(image, 0xBCC3, TagPresence::Optional); }
    uint8_t imageBandPresence(int image) { return bandPresence(image, 0xBCC4); }
    uint8_t alphaBandPresence(int image) { return bandPresence(image, 0xBCC5); }

    // Writing a file of one image: beginWrite, addImage, setPixelFormat,
    // setImageSize, writeDirectory, append the codestream to stream(), finishImage.
    void beginWrite();
    void addImage();
    void setPixelFormat(int index);
    int pixelFormatIndex();
    void setImageSize(uint32_t width, uint32_t height) { if (!error_) { writeWidth_ = width; writeHeight_ = height; } }
    void setAlphaEntries(bool flag) { if (!error_) alphaEntries_ = flag; }
    void setReservedFlag(uint8_t value) { if (!error_) reservedFlag_ = value; }
    void writeDirectory();
    void finishImage();
    JxrMemoryStream& stream() { return stream_; }
    const uint8_t* fileData() const { return stream_.data(); }
    int32_t fileLength() const { return stream_.length(); }

private:
    JxrContainer() = default;
    ~JxrContainer();
    int32_t fail(int32_t error) { if (!error_) error_ = error; return error_; }
    int32_t readDirectory(JxrMemoryStream& in, int number, uint32_t* nextOffset);
    const JxrDirectoryEntry* findEntry(int image, uint16_t tag) const;
    enum class TagPresence : uint8_t { Required, Optional };
    uint32_t numericTag(int image, uint16_t tag, TagPresence presence);
    uint8_t bandPresence(int image, uint16_t tag);
    void writeUInt16(uint32_t value);
    void writeUInt32(uint32_t value);

    int32_t imageCount_ = 0;
    uint32_t entryCounts_[kMaxDirectories] = {};
    JxrDirectoryEntry* entries_[kMaxDirectories] = {};
    JxrMemoryStream stream_;
    uint32_t startPosition_ = 0;
    uint32_t nextDirectoryField_ = 0;
    uint32_t byteCountField_ = 0;
    uint32_t imageOffset_ = 0;
    uint32_t alphaByteCountField_ = 0;
    uint32_t alphaOffsetField_ = 0;
    uint32_t endPosition_ = 0;
    uint8_t reservedFlag_ = 0;
    uint32_t writeWidth_ = 0;
    uint32_t writeHeight_ = 0;
    uint8_t writeGuid_[JxrPixelFormatTable::kGuidSize] = {};
    bool alphaEntries_ = false;
    int32_t error_ = 0;
};

} // namespace tuvo

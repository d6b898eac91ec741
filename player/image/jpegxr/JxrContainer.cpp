/*
 * Reads a little-endian chain of tag directories from memory and writes a file holding a single
 * directory. Reading validates the whole chain first and copies values too large for their entry;
 * the tag getters then search those tables and never touch the input again. Writing lays down the
 * header and a directory with placeholder fields, lets the caller append the codestream to the
 * shared stream, and finally seeks back to patch the placeholders. Both directions share one
 * sticky error: the first failure is kept, and most later calls then do nothing or return a
 * neutral value.
 */
#include "player/image/jpegxr/JxrContainer.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace tuvo {

namespace {

constexpr uint8_t kSignature[4] = {0x49, 0x49, 0xBC, 0x01};

// Element size of a value type (TIFF numbering); 0 for types never loaded.
uint32_t elementSize(uint16_t type)
{
    switch (type) {
    case 1: case 2: case 6: case 7: return 1;
    case 3: case 8: return 2;
    case 4: case 9: case 11: return 4;
    case 5: case 10: case 12: return 8;
    default: return 0;
    }
}

// Whether the values of an entry live inside its four-byte value field.
bool fitsInField(uint16_t type, uint32_t count)
{
    switch (type) {
    case 1: case 2: case 6: case 7: return count <= 4;
    case 3: case 8: return count <= 2;
    case 4: case 9: case 11: return count <= 1;
    case 5: case 10: case 12: return false;
    default: return true;
    }
}

// Assembles n bytes, least significant first, whatever the host's byte order. The bytes 0x08 0x01
// with n = 2 give 0x0108. n must not exceed 4.
uint32_t readLE(const uint8_t* p, int n)
{
    uint32_t v = 0;
    for (int i = n - 1; i >= 0; i--)
        v = (v << 8) | p[i];
    return v;
}

} // namespace

JxrContainer* JxrContainer::create()
{
    // Returns null when memory runs out. The destructor is private, so a container has to be
    // released through destroy.
    return new (std::nothrow) JxrContainer();
}

void JxrContainer::destroy(JxrContainer* container)
{
    delete container;
}

JxrContainer::~JxrContainer()
{
    // Goes through every slot rather than imageCount_, so a directory that failed halfway through
    // reading is released too.
    for (int d = 0; d < kMaxDirectories; d++) {
        if (!entries_[d])
            continue;
        for (uint32_t i = 0; i < entryCounts_[d]; i++)
            if (entries_[d][i].owned)
                std::free(entries_[d][i].values);
        std::free(entries_[d]);
    }
}

int32_t JxrContainer::readFromMemory(const uint8_t* data, int32_t length)
{
    error_ = 0;
    JxrMemoryStream in(data, length);
    uint8_t header[4];
    if (in.read(header, 4) < 4 || std::memcmp(header, kSignature, 4) != 0)
        return fail(kJxrBadSignature);
    uint8_t word[4];
    if (in.read(word, 4) < 4)
        return fail(kJxrTruncated);
    uint32_t offset = readLE(word, 4);
    imageCount_ = 0;
    while (offset != 0) {
        if (offset >= static_cast<uint32_t>(length))
            return fail(kJxrUnsupported);
        // At most 63 directories are accepted. This also ends a chain whose offsets loop back on
        // themselves.
        if (imageCount_ >= kMaxDirectories - 1)
            return fail(kJxrUnsupported);
        imageCount_++;
        if (offset & 1)
            return fail(kJxrUnsupported);
        if (in.seek(offset, 0) != static_cast<int32_t>(offset))
            return fail(kJxrTruncated);
        uint32_t next = 0;
        int32_t result = readDirectory(in, imageCount_ - 1, &next);
        if (result < 0)
            return fail(result);
        offset = next;
    }
    return 0;
}

// Works in two passes: it first reads the fixed 12-byte entries and the link to the next
// directory, which lie together, and then seeks to the values stored elsewhere. The caller must
// seek to *nextOffset itself, because the second pass moves the stream.
int32_t JxrContainer::readDirectory(JxrMemoryStream& in, int number, uint32_t* nextOffset)
{
    if (number < 0 || number >= kMaxDirectories)
        return kJxrRangeError;
    uint8_t buffer[12];
    if (in.read(buffer, 2) < 2)
        return kJxrTruncated;
    uint32_t count = readLE(buffer, 2);
    if (count == 0)
        return kJxrOutOfMemory;
    auto* table = static_cast<JxrDirectoryEntry*>(std::calloc(count, sizeof(JxrDirectoryEntry)));
    if (!table)
        return kJxrOutOfMemory;
    // The table is stored in the container before it is filled, so the destructor frees it on any
    // early return. calloc leaves `owned` false in entries not yet reached.
    entries_[number] = table;
    entryCounts_[number] = count;
    int alphaTally = 0;
    uint32_t previousTag = 0;
    for (uint32_t i = 0; i < count; i++) {
        if (in.read(buffer, 12) < 12) {
            entryCounts_[number] = i;
            return kJxrTruncated;
        }
        JxrDirectoryEntry& e = table[i];
        e.tag = static_cast<uint16_t>(readLE(buffer, 2));
        e.type = static_cast<uint16_t>(readLE(buffer + 2, 2));
        e.count = readLE(buffer + 4, 4);
        e.value = readLE(buffer + 8, 4);
        if (e.type == 7 && e.tag != 0x8773 && e.tag != 0xEA1C)
            return kJxrUnsupported;
        // Tags must rise strictly, which rules out duplicates and, since the comparison starts
        // from 0, also tag 0.
        if (e.tag <= previousTag)
            return kJxrUnsupported;
        previousTag = e.tag;
        if (e.tag == 0xBCC2) alphaTally += 1;
        if (e.tag == 0xBCC3) alphaTally += 2;
        if (e.tag == 0xBCC5) alphaTally += 4;
    }
    // Each of the three alpha tags adds its own bit. Accepted are none (0), the first two (1 + 2 =
    // 3) or all three (7); for example 0xBCC2 alone gives 1 and is refused.
    if (alphaTally != 0 && alphaTally != 3 && alphaTally != 7)
        return kJxrUnsupported;
    if (in.read(buffer, 4) < 4)
        return kJxrUnsupported;
    *nextOffset = readLE(buffer, 4);
    for (uint32_t i = 0; i < count; i++) {
        JxrDirectoryEntry& e = table[i];
        uint32_t size = elementSize(e.type);
        if (size == 0)
            continue;
        if (!fitsInField(e.type, e.count)) {
            if (e.value & 1)
                return kJxrUnsupported;
            if (in.seek(e.value, 0) != static_cast<int32_t>(e.value) || e.value >= static_cast<uint32_t>(in.length()))
                return kJxrTruncated;
            uint64_t bytes = static_cast<uint64_t>(e.count) * size;
            // A count of 0 reaches this point for the eight-byte types, which never fit in the
            // field. The upper limit keeps the size within a signed 32-bit length.
            if (bytes == 0 || bytes > 0x7fffffffull)
                return kJxrOutOfMemory;
            // The claimed size is checked against the bytes left before memory is allocated, so a
            // huge count in a small file costs nothing.
            if (bytes > static_cast<uint64_t>(in.length() - in.position()))
                return kJxrTruncated;
            auto* values = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(bytes)));
            if (!values)
                return kJxrOutOfMemory;
            e.values = values;
            e.owned = true;
            // Values are kept in the host's byte order, element by element.
            uint32_t step = (e.type == 5 || e.type == 10 || e.type == 12) ? 4 : size;
            for (uint64_t at = 0; at < bytes; at += step) {
                uint8_t element[4];
                if (in.read(element, static_cast<int32_t>(step)) < static_cast<int32_t>(step))
                    return kJxrTruncated;
                uint32_t v = readLE(element, static_cast<int>(step));
                std::memcpy(values + at, &v, step == 4 ? 4 : step);
                // The copy above takes the first bytes of a 32-bit value, which are the low ones
                // only on a little-endian host. Narrowing first gives the right bytes on any host.
                if (step == 2) { uint16_t s = static_cast<uint16_t>(v); std::memcpy(values + at, &s, 2); }
                if (step == 1) values[at] = static_cast<uint8_t>(v);
            }
        }
        // Text with two zero bytes in a row is refused, wherever it is stored. With a count of 4,
        // the pairs 0-1, 1-2 and 2-3 are examined.
        if (e.type == 2 && e.count >= 2) {
            const uint8_t* text = e.owned ? e.values : reinterpret_cast<const uint8_t*>(&e.value);
            for (uint32_t k = 0; k + 1 < e.count; k++)
                if (text[k] == 0 && text[k + 1] == 0)
                    return kJxrUnsupported;
        }
    }
    return 0;
}

int32_t JxrContainer::imageCount()
{
    if (error_)
        return error_;
    if (imageCount_ < kMaxDirectories)
        return imageCount_;
    return fail(kJxrUnsupported);
}

const JxrDirectoryEntry* JxrContainer::findEntry(int image, uint16_t tag) const
{
    for (uint32_t i = 0; i < entryCounts_[image]; i++)
        if (entries_[image][i].tag == tag)
            return &entries_[image][i];
    return nullptr;
}

int JxrContainer::pixelFormat(int image)
{
    if (error_)
        return JxrPixelFormatTable::kNoMatch;
    if (image < 0 || image >= imageCount_) {
        fail(kJxrRangeError);
        return JxrPixelFormatTable::kNoMatch;
    }
    const JxrDirectoryEntry* e = findEntry(image, 0xBC01);
    // Requiring an owned value of 16 elements guarantees that `values` points to at least 16 bytes
    // for the lookup.
    if (!e || e->count != 16 || !e->owned) {
        fail(kJxrUnsupported);
        return JxrPixelFormatTable::kNoMatch;
    }
    int index = JxrPixelFormatTable::find(e->values);
    if (index == JxrPixelFormatTable::kNoMatch)
        fail(kJxrUnsupported);
    return index;
}

// Returns 0 both for an absent optional tag and on failure; only errorCode() tells them apart. An
// absent required tag sets the error.
uint32_t JxrContainer::numericTag(int image, uint16_t tag, TagPresence presence)
{
    if (error_)
        return 0;
    if (image < 0 || image >= imageCount_) {
        fail(kJxrRangeError);
        return 0;
    }
    const JxrDirectoryEntry* e = findEntry(image, tag);
    if (!e) {
        if (presence == TagPresence::Required)
            fail(kJxrUnsupported);
        return 0;
    }
    if (e->count != 1 || (e->type != 1 && e->type != 3 && e->type != 4)) {
        fail(kJxrUnsupported);
        return 0;
    }
    // Narrow types use just the low bytes of the field, and the rest may hold anything: type 3
    // with 0x12345678 yields 0x5678.
    if (e->type == 1)
        return e->value & 0xFF;
    if (e->type == 3)
        return e->value & 0xFFFF;
    return e->value;
}

// An absent tag gives 255 without setting the error. Other failures also come back as a byte, so
// callers need errorCode() to tell them from a real value.
uint8_t JxrContainer::bandPresence(int image, uint16_t tag)
{
    if (error_)
        return static_cast<uint8_t>(error_);
    if (image < 0 || image >= imageCount_) {
        fail(kJxrRangeError);
        return 255;
    }
    const JxrDirectoryEntry* e = findEntry(image, tag);
    if (!e)
        return 255;
    if (e->count != 1 || e->type != 1) {
        fail(kJxrUnsupported);
        return 251;
    }
    return static_cast<uint8_t>(e->value & 0xFF);
}

void JxrContainer::writeUInt16(uint32_t value)
{
    uint8_t b[2] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
    if (stream_.write(b, 2) != 2)
        fail(kJxrOutOfMemory);
}

void JxrContainer::writeUInt32(uint32_t value)
{
    uint8_t b[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                    static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
    if (stream_.write(b, 4) != 4)
        fail(kJxrOutOfMemory);
}

void JxrContainer::beginWrite()
{
    if (error_)
        return;
    alphaEntries_ = false;
    nextDirectoryField_ = byteCountField_ = alphaByteCountField_ = alphaOffsetField_ = 0;
    startPosition_ = static_cast<uint32_t>(stream_.position());
    // The last four bytes are the offset of the first directory, 8, which puts it directly behind
    // this header.
    static constexpr uint8_t header[8] = {0x49, 0x49, 0xBC, 0x01, 0x08, 0x00, 0x00, 0x00};
    if (stream_.write(header, 8) != 8)
        fail(kJxrOutOfMemory);
}

void JxrContainer::addImage()
{
    if (error_)
        return;
    if (imageCount_ != 0) {
        fail(kJxrUnsupported);
        return;
    }
    imageCount_ = 1;
}

void JxrContainer::setPixelFormat(int index)
{
    if (error_)
        return;
    if (index < 0 || index >= JxrPixelFormatTable::kCount) {
        fail(kJxrUnsupported);
        return;
    }
    JxrPixelFormatTable::guid(index, writeGuid_);
}

int JxrContainer::pixelFormatIndex()
{
    int index = JxrPixelFormatTable::find(writeGuid_);
    if (index == JxrPixelFormatTable::kNoMatch)
        fail(kJxrUnsupported);
    return index;
}

// Needs the pixel format, size and alpha choice set beforehand, as their values are written here.
// Entries go out in rising tag order, which readDirectory insists on.
void JxrContainer::writeDirectory()
{
    if (error_)
        return;
    if (imageCount_ != 1) {
        fail(kJxrUnsupported);
        return;
    }
    uint32_t n = alphaEntries_ ? 7 : 5;
    // The codestream begins after 8 header bytes, 2 for the count, 12 per entry, 4 for the next
    // link and 16 for the pixel format. Five entries give 90, seven give 114.
    imageOffset_ = 12 * n + 30;
    writeUInt16(n);
    auto entry = [&](uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
        writeUInt16(tag);
        writeUInt16(type);
        writeUInt32(count);
        writeUInt32(value);
    };
    // Sixteen bytes do not fit in the entry, so it holds their offset: 8 + 2 + 12 * n + 4, or 74
    // for five entries. It is even, as the reader demands.
    entry(0xBC01, 1, 16, 12 * n + 14);
    entry(0xBC80, 4, 1, writeWidth_);
    entry(0xBC81, 4, 1, writeHeight_);
    entry(0xBCC0, 4, 1, imageOffset_);
    // Offset of the value field of the fifth entry: 8 + 2 + 4 * 12 + 8 = 66. finishImage replaces
    // the zero written there.
    byteCountField_ = 12 * 4 + 18;
    entry(0xBCC1, 4, 1, 0);
    if (alphaEntries_) {
        alphaOffsetField_ = 12 * 5 + 18;
        entry(0xBCC2, 4, 1, 0);
        alphaByteCountField_ = 12 * 6 + 18;
        entry(0xBCC3, 4, 1, 0);
    }
    nextDirectoryField_ = static_cast<uint32_t>(stream_.position());
    // A zero link ends the chain for readFromMemory.
    writeUInt32(0);
    if (stream_.write(writeGuid_, 16) != 16)
        fail(kJxrOutOfMemory);
}

void JxrContainer::finishImage()
{
    if (error_)
        return;
    // Rounds the end up to an even offset, since readers refuse odd ones: 101 becomes 102, while
    // 100 stays 100.
    uint32_t end = (static_cast<uint32_t>(stream_.position()) + 1) & ~1u;
    // Nothing was appended after the directory, so there is no image to describe.
    if (end <= imageOffset_) {
        fail(kJxrUnsupported);
        return;
    }
    stream_.seek(startPosition_ + byteCountField_, 0);
    writeUInt32(end - imageOffset_);
    if (alphaEntries_) {
        stream_.seek(startPosition_ + alphaOffsetField_, 0);
        writeUInt32(end);
    }
    if (stream_.seek(startPosition_ + end, 0) != static_cast<int32_t>(startPosition_ + end))
        fail(kJxrOutOfMemory);
    endPosition_ = end;
}

} // namespace tuvo

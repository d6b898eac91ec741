/*
 * Exercises a JPEG XR container and its pixel format table purely in memory. Hand-built byte
 * vectors go in through readFromMemory, while files made by the write calls are checked byte by
 * byte or read back through a second container. Writing follows one order: beginWrite, addImage,
 * format and size, writeDirectory, the codestream, then finishImage. A failed getter affects later
 * getters on the same container, so errorCode is checked before any call that is meant to fail.
 */
#include "player/image/jpegxr/JxrContainer.h"
#include "player/image/jpegxr/JxrPixelFormatTable.h"

#include <gtest/gtest.h>

#include <vector>

namespace tuvo {
namespace {

// Only the top byte needs the cast: shifted as a plain int, a value of 0x80 or more would run into
// the sign bit.
uint32_t le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }

// One 12-byte directory entry. The last field holds either the value itself or, when the data
// takes more than four bytes, its offset in the file.
struct Tag {
    uint16_t tag, type;
    uint32_t count, value;
};

// A file with one directory at offset 8 holding the given entries; values
// that do not fit their field are appended after the directory.
std::vector<uint8_t> fileWith(const std::vector<Tag>& tags, const uint8_t* signature = nullptr)
{
    static const uint8_t kDefault[4] = {0x49, 0x49, 0xBC, 0x01};
    const uint8_t* sig = signature ? signature : kDefault;
    std::vector<uint8_t> f(sig, sig + 4);
    // Both helpers write little-endian and drop the bits above their width, so 0xBC01 goes out as
    // 01 BC.
    auto put16 = [&](uint32_t v) { f.push_back(uint8_t(v)); f.push_back(uint8_t(v >> 8)); };
    auto put32 = [&](uint32_t v) { put16(v & 0xFFFF); put16(v >> 16); };
    put32(8);
    put16(static_cast<uint32_t>(tags.size()));
    for (const Tag& t : tags) {
        put16(t.tag);
        put16(t.type);
        put32(t.count);
        put32(t.value);
    }
    // A next-directory offset of 0 ends the chain.
    put32(0);
    return f;
}

std::vector<uint8_t> validFile()
{
    // Tags must ascend for the reader to accept them. The first value is a placeholder, because
    // the position of the 16 GUID bytes is known only once the directory has been built.
    std::vector<uint8_t> f = fileWith({{0xBC01, 1, 16, 0}, {0xBC80, 3, 1, 100}, {0xBC81, 4, 1, 50},
                                       {0xBCC0, 4, 1, 200}, {0xBCC1, 4, 1, 10}});
    uint32_t guidAt = static_cast<uint32_t>(f.size());
    // Patches the value field of entry 0: 8 header bytes, 2 count bytes and 8 bytes into the entry
    // give byte 18. The GUID lands at 8 + 2 + 5 * 12 + 4 = 74, so two bytes are enough.
    f[8 + 2 + 8] = uint8_t(guidAt);
    f[8 + 2 + 9] = uint8_t(guidAt >> 8);
    uint8_t guid[16];
    JxrPixelFormatTable::guid(17, guid);
    f.insert(f.end(), guid, guid + 16);
    // The image entries claim 10 bytes at offset 200, so padding to 220 keeps that range inside
    // the file.
    f.resize(220, 0);
    return f;
}

TEST(JxrContainer, WritesTheOneImageFileByteForByte)
{
    JxrContainer* c = JxrContainer::create();
    c->beginWrite();
    c->addImage();
    c->setPixelFormat(1);
    c->setImageSize(100, 50);
    c->writeDirectory();
    ASSERT_EQ(c->errorCode(), 0);
    // The directory ends at 8 + 2 + 5 * 12 + 4 = 74 and the GUID takes 16 bytes more, so the image
    // starts at 90.
    ASSERT_EQ(c->fileLength(), 90);
    const uint8_t* d = c->fileData();
    const uint8_t header[8] = {0x49, 0x49, 0xBC, 0x01, 0x08, 0x00, 0x00, 0x00};
    EXPECT_EQ(std::vector<uint8_t>(d, d + 8), std::vector<uint8_t>(header, header + 8));
    EXPECT_EQ(d[8] | (d[9] << 8), 5);
    const uint32_t tags[5] = {0xBC01, 0xBC80, 0xBC81, 0xBCC0, 0xBCC1};
    // The GUID offset, width, height, image offset and byte count. The count is still 0 here, as
    // the codestream has not been written.
    const uint32_t values[5] = {74, 100, 50, 90, 0};
    for (int i = 0; i < 5; i++) {
        const uint8_t* e = d + 10 + 12 * i;
        EXPECT_EQ(uint32_t(e[0] | (e[1] << 8)), tags[i]);
        EXPECT_EQ(le32(e + 8), values[i]);
    }
    EXPECT_EQ(le32(d + 70), 0u);
    uint8_t guid[16];
    JxrPixelFormatTable::guid(1, guid);
    EXPECT_EQ(std::vector<uint8_t>(d + 74, d + 90), std::vector<uint8_t>(guid, guid + 16));
    std::vector<uint8_t> codestream(1001, 0x5A);
    ASSERT_EQ(c->stream().write(codestream.data(), 1001), 1001);
    c->finishImage();
    ASSERT_EQ(c->errorCode(), 0);
    EXPECT_EQ(c->fileLength(), 1093);
    // finishImage fills in the byte count, with the odd 1001 recorded as 1002. The data pointer is
    // fetched again because d was taken before the stream grew.
    EXPECT_EQ(le32(c->fileData() + 10 + 12 * 4 + 8), 1002u);
    // A second image and a second directory are refused.
    c->addImage();
    EXPECT_EQ(c->errorCode(), kJxrUnsupported);
    JxrContainer::destroy(c);
}

TEST(JxrContainer, ReadsWhatItWrote)
{
    JxrContainer* w = JxrContainer::create();
    w->beginWrite();
    w->addImage();
    w->setPixelFormat(48);
    w->setImageSize(7, 9);
    w->writeDirectory();
    uint8_t bytes[4] = {1, 2, 3, 4};
    w->stream().write(bytes, 4);
    w->finishImage();
    JxrContainer* r = JxrContainer::create();
    ASSERT_EQ(r->readFromMemory(w->fileData(), w->fileLength()), 0);
    EXPECT_EQ(r->imageCount(), 1);
    EXPECT_EQ(r->pixelFormat(0), 48);
    EXPECT_EQ(r->width(0), 7u);
    EXPECT_EQ(r->height(0), 9u);
    EXPECT_EQ(r->imageOffset(0), 90u);
    EXPECT_EQ(r->imageByteCount(0), 4u);
    // The writer added no alpha entries; asking for them gives 0 and leaves no error, and the
    // missing band presence likewise reads as 255.
    EXPECT_EQ(r->alphaOffset(0), 0u);
    EXPECT_EQ(r->errorCode(), 0);
    EXPECT_EQ(r->imageBandPresence(0), 255);
    // Index 1 is past the only image. This comes last because it sets the error code that the
    // checks above need to be 0.
    EXPECT_EQ(r->width(1), 0u);
    EXPECT_EQ(r->errorCode(), kJxrRangeError);
    // The reader goes first, so the writer's bytes stay valid for as long as the reader exists.
    JxrContainer::destroy(r);
    JxrContainer::destroy(w);
}

TEST(JxrContainer, RefusesMalformedFiles)
{
    const uint8_t bigEndian[4] = {0x4D, 0x4D, 0x00, 0xBC};
    const uint8_t version2[4] = {0x49, 0x49, 0xBC, 0x02};
    // Each file is meant to fail for one reason, and the error must be both returned and kept. The
    // odd offset 21 also runs past the end of its 26-byte file, yet kJxrUnsupported is expected,
    // so parity has to be tested before range.
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        int32_t error;
    } cases[] = {
        {"big-endian", fileWith({{0xBC80, 4, 1, 1}}, bigEndian), kJxrBadSignature},
        {"version 2", fileWith({{0xBC80, 4, 1, 1}}, version2), kJxrBadSignature},
        {"too short", {0x49, 0x49}, kJxrBadSignature},
        {"no directory offset", {0x49, 0x49, 0xBC, 0x01, 8}, kJxrTruncated},
        {"tags out of order", fileWith({{0xBC80, 4, 1, 1}, {0xBC01, 1, 4, 0}}), kJxrUnsupported},
        {"alpha offset without byte count", fileWith({{0xBCC2, 4, 1, 1}, {0xBCC5, 1, 1, 0}}), kJxrUnsupported},
        {"undefined type on another tag", fileWith({{0xBC80, 7, 1, 1}}), kJxrUnsupported},
        {"empty directory", fileWith({}), kJxrOutOfMemory},
        {"value beyond the data", fileWith({{0xBC01, 1, 16, 4000}}), kJxrTruncated},
        {"odd value offset", fileWith({{0xBC01, 1, 16, 21}}), kJxrUnsupported},
    };
    for (const Case& c : cases) {
        JxrContainer* r = JxrContainer::create();
        EXPECT_EQ(r->readFromMemory(c.file.data(), static_cast<int32_t>(c.file.size())), c.error) << c.what;
        EXPECT_EQ(r->errorCode(), c.error) << c.what;
        JxrContainer::destroy(r);
    }
}

TEST(JxrContainer, GettersCheckTheFormOfTheirTags)
{
    std::vector<uint8_t> f = validFile();
    JxrContainer* r = JxrContainer::create();
    ASSERT_EQ(r->readFromMemory(f.data(), static_cast<int32_t>(f.size())), 0);
    EXPECT_EQ(r->pixelFormat(0), 17);
    EXPECT_EQ(r->width(0), 100u); // stored as SHORT
    EXPECT_EQ(r->alphaByteCount(0), 0u);
    EXPECT_EQ(r->errorCode(), 0);
    JxrContainer::destroy(r);

    // Two LONG values need 8 bytes, so the value field is read as offset 0. The padding keeps that
    // data in range: reading succeeds, and only the width getter rejects the count of 2.
    std::vector<uint8_t> twoWidths = fileWith({{0xBC80, 4, 2, 0}});
    twoWidths.resize(64, 0);
    r = JxrContainer::create();
    ASSERT_EQ(r->readFromMemory(twoWidths.data(), static_cast<int32_t>(twoWidths.size())), 0);
    EXPECT_EQ(r->width(0), 0u);
    EXPECT_EQ(r->errorCode(), kJxrUnsupported);
    JxrContainer::destroy(r);

    std::vector<uint8_t> unknown = validFile();
    unknown[unknown.size() - 220 + 0] = unknown[0]; // keep the signature
    size_t guidAt = 8 + 2 + 12 * 5 + 4;
    // Changes the last GUID byte so that it matches no table entry. The directory itself stays
    // well formed, so the failure shows up in pixelFormat and not in readFromMemory.
    unknown[guidAt + 15] = 0x57;
    r = JxrContainer::create();
    ASSERT_EQ(r->readFromMemory(unknown.data(), static_cast<int32_t>(unknown.size())), 0);
    EXPECT_EQ(r->pixelFormat(0), JxrPixelFormatTable::kNoMatch);
    EXPECT_EQ(r->errorCode(), kJxrUnsupported);
    // The file does hold a width of 100, but the error left by pixelFormat makes this getter
    // return 0.
    EXPECT_EQ(r->width(0), 0u);
    JxrContainer::destroy(r);
}

TEST(JxrContainer, ReadsAtMostSixtyThreeDirectories)
{
    for (int count : {63, 64}) {
        std::vector<uint8_t> f = {0x49, 0x49, 0xBC, 0x01, 8, 0, 0, 0};
        for (int i = 0; i < count; i++) {
            // Every directory is 18 bytes (count, one entry, next offset), so the following one
            // starts 18 past the current end: 8, 26, 44 and so on. The last gets 0 to end the
            // chain.
            uint32_t next = i + 1 < count ? static_cast<uint32_t>(f.size() + 18) : 0;
            // The width is the directory's own index, which lets width(62) prove that the last
            // directory was reached. Offsets go up to 8 + 63 * 18 = 1142 and so need two bytes.
            const uint8_t directory[18] = {1, 0, 0x80, 0xBC, 4, 0, 1, 0, 0, 0, uint8_t(i), 0, 0, 0,
                                           uint8_t(next), uint8_t(next >> 8), 0, 0};
            f.insert(f.end(), directory, directory + 18);
        }
        JxrContainer* r = JxrContainer::create();
        int32_t result = r->readFromMemory(f.data(), static_cast<int32_t>(f.size()));
        if (count == 63) {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(r->imageCount(), 63);
            EXPECT_EQ(r->width(62), 62u);
        } else {
            EXPECT_EQ(result, kJxrUnsupported);
            // After a failed read the count getter hands back the error code instead of a number
            // of images.
            EXPECT_EQ(r->imageCount(), kJxrUnsupported);
        }
        JxrContainer::destroy(r);
    }
}

TEST(JxrPixelFormatTable, FindsEveryEntryAndNothingElse)
{
    uint8_t guid[16];
    for (int i = 0; i < JxrPixelFormatTable::kCount; i++) {
        JxrPixelFormatTable::guid(i, guid);
        // Getting the same index back also proves the entries distinct, since of two equal GUIDs
        // at least one would be found under the wrong index.
        EXPECT_EQ(JxrPixelFormatTable::find(guid), i);
    }
    JxrPixelFormatTable::guid(0, guid);
    guid[15] = 0x57;
    EXPECT_EQ(JxrPixelFormatTable::find(guid), JxrPixelFormatTable::kNoMatch);
    EXPECT_EQ(JxrPixelFormatTable::entry(17).colorFormat, kJxrRgb);
    EXPECT_TRUE(JxrPixelFormatTable::entry(17).alpha);
    EXPECT_EQ(JxrPixelFormatTable::entry(54).bitDepth, kJxrBd1White1);
}

} // namespace
} // namespace tuvo

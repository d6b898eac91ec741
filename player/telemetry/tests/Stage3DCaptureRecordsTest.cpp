// The Stage3D capture records on a telemetry session: their bytes decoded
// by the python reader of tools/telemetry (an AMF3 decoder written apart
// from the writer). A record type names its traits once in a stream and
// refers to them afterwards; identities beyond 28 bits go as doubles; a
// texture upload wider than its level sends the level's top-left texels.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/linux/port/PlatformClock.h"
#include "player/telemetry/Stage3DCaptureRecords.h"
#include "player/telemetry/TelemetrySession.h"
#include "player/telemetry/tests/KeptTelemetryTransport.h"
#include "player/telemetry/tests/TelemetryListenerPeer.h"

namespace tuvo {
namespace {

// Writes capture records through a real session into a transport that keeps the bytes, then
// compares what the python reader makes of them with expected JSON text. The session's own clock
// stands at 1000 µs and the platform's clock is virtual, so the time of the run has no part in the
// results. A test writes its records first and then calls records(), which flushes and decodes the
// whole stream; occurrences() searches the raw bytes instead, for what decoding hides. The stream
// is decoded from its start, since later records refer to names given earlier.
uint64_t captureMicros() { return 1000; }

class Stage3DCaptureRecords : public ::testing::Test {
protected:
    void SetUp() override {
        // The virtual clock is in place before the session is made, so the session starts out on
        // it.
        setPlatformClock(&clock);
        session = std::make_unique<TelemetrySession>(&transport, captureMicros);
        session->writeHeader();
        header = transport.out.size();
    }
    // The session goes first, while the transport and the clock it was using are still there. Then
    // the platform lets go of the clock, which is a member and dies with the fixture.
    void TearDown() override {
        session.reset();
        setPlatformClock(nullptr);
    }
    // The records after the three of the header.
    std::vector<std::string> records() {
        session->flush();
        std::vector<std::string> all = testing::decodeTelemetry(transport.out);
        // A failed EXPECT does not leave the function, so the next line checks the size again:
        // with fewer than three records, begin() + 3 would lie past the end.
        EXPECT_GE(all.size(), 3u);
        return all.size() < 3 ? std::vector<std::string>() : std::vector<std::string>(all.begin() + 3, all.end());
    }
    // How often the bytes hold text after the header.
    size_t occurrences(const std::string& text) {
        session->flush();
        size_t n = 0;
        auto at = transport.out.begin() + long(header);
        while ((at = std::search(at, transport.out.end(), text.begin(), text.end())) != transport.out.end()) {
            ++n;
            // One byte on from the start of the match, not past its end: the same match is not
            // found twice, and overlapping ones would count.
            ++at;
        }
        return n;
    }

    VirtualClock clock{1.7e12};
    testing::KeptTelemetryTransport transport;
    std::unique_ptr<TelemetrySession> session;
    size_t header = 0;
};

// The value goes in as it stands, so it has to be JSON already, with a string's quotes included.
std::string metric(const std::string& label, const std::string& value) {
    return "{\"$class\": \".value\", \"name\": \"" + label + "\", \"value\": " + value + "}";
}

TEST_F(Stage3DCaptureRecords, TraitsGoOnceAndMembersInTheirKinds) {
    // The values are given in the call's order: red, green, blue, alpha, depth, stencil, mask. The
    // reader sorts the keys, which is why the expected text below begins with alpha.
    writeStage3DCapture(session.get(), Stage3DCall::Clear, {0.5, 0.25, 1.0, 1.0, 1.0, 255u, 7u});
    writeStage3DCapture(session.get(), Stage3DCall::Clear, {0.0, 0.0, 0.0, 1.0, 0.5, 0u, 1u});
    // 0x10000000 is 268435456, the first value past AMF3's largest integer; 0x0FFFFFFF in the next
    // call is 268435455, the last that still fits. The pair pins both sides of the change to a
    // double.
    writeStage3DCapture(session.get(), Stage3DCall::SetTextureAt, {3, uint64_t(0x10000000)});
    writeStage3DCapture(session.get(), Stage3DCall::SetTextureAt, {4, uint64_t(0x0FFFFFFF)});
    writeStage3DCapture(session.get(), Stage3DCall::ConfigureBackBuffer, {64, 48, 2, true});
    writeStage3DCapture(session.get(), Stage3DCall::Present, {});
    // The bytes of the float 1.0, little-endian. They are expected back as the same four bytes,
    // not turned into a number.
    const uint8_t constants[4] = {0, 0, 0x80, 0x3f};
    writeStage3DCapture(session.get(), Stage3DCall::SetProgramConstants,
                        {1, 0u, Stage3DCaptureValue::ofBytes(constants, 4), 1u});
    const uint8_t doubles[8] = {0, 0, 0, 0, 0, 0, 0xf0, 0x3f};  // 1.0, little-endian
    writeStage3DCapture(session.get(), Stage3DCall::SetProgramConstantsDouble,
                        {0, 2u, Stage3DCaptureValue::ofBytes(doubles, 8), 1u});
    std::vector<std::string> r = records();
    // An ASSERT, because the lines below index r up to 7.
    ASSERT_EQ(r.size(), 8u);
    EXPECT_EQ(r[0], metric(".3d.as.Context3D.clear",
                           "{\"$class\": \"Context3D_clear\", \"alpha\": 1.0, \"blue\": 1.0, \"depth\": 1.0, "
                           "\"green\": 0.25, \"mask\": 7, \"red\": 0.5, \"stencil\": 255}"));
    EXPECT_EQ(r[1], metric(".3d.as.Context3D.clear",
                           "{\"$class\": \"Context3D_clear\", \"alpha\": 1.0, \"blue\": 0.0, \"depth\": 0.5, "
                           "\"green\": 0.0, \"mask\": 1, \"red\": 0.0, \"stencil\": 0}"));
    // Past 28 bits an identity is a double.
    EXPECT_EQ(r[2], metric(".3d.as.Context3D.setTextureAt",
                           "{\"$class\": \"Context3D_setTextureAt\", \"sampler\": 3, \"textureId\": 268435456.0}"));
    EXPECT_EQ(r[3], metric(".3d.as.Context3D.setTextureAt",
                           "{\"$class\": \"Context3D_setTextureAt\", \"sampler\": 4, \"textureId\": 268435455}"));
    EXPECT_EQ(r[4], metric(".3d.as.Context3D.configureBackBuffer",
                           "{\"$class\": \"Context3D_configureBackBuffer\", \"antialias\": 2, \"depthstencil\": true, "
                           "\"height\": 48, \"width\": 64}"));
    EXPECT_EQ(r[5], metric(".3d.as.Context3D.present", "{\"$class\": \"Context3D_present\"}"));
    EXPECT_EQ(r[6], metric(".3d.as.Context3D.setProgramConstants",
                           "{\"$class\": \"Context3D_setProgramConstants\", \"data\": {\"bytes\": \"0000803f\"}, "
                           "\"firstRegister\": 0, \"numRegisters\": 1, \"programType\": 1}"));
    EXPECT_EQ(r[7], metric(".3d.as.Context3D.setProgramConstantsDouble",
                           "{\"$class\": \"Context3D_setProgramConstantsDouble\", \"data\": {\"bytes\": "
                           "\"000000000000f03f\"}, \"firstRegister\": 2, \"numRegisters\": 1, \"programType\": 0}"));
    // The first record named its class and members (7 members: U29 7 x 16
    // + 3), the second referred to them.
    std::string traits = std::string("\x73\x1f", 2) + "Context3D_clear";
    // The second byte, 0x1f, is the class name's length of 15 doubled plus 1, which marks a string
    // written out rather than a reference to an earlier one.
    EXPECT_EQ(occurrences(traits), 1u);
    // The metric's own name has a dot between Context3D and clear, so it does not match here; only
    // the class name with its underscore does.
    EXPECT_EQ(occurrences("Context3D_clear"), 1u);
    // Member names work the same way: 0x0f is 7 x 2 + 1 for the seven letters of "stencil". The
    // second record has the member too but does not spell it again.
    EXPECT_EQ(occurrences("\x0fstencil"), 1u);
}

// Every record type has a name "Class_call" and its label ".3d.as.Class.call".
TEST_F(Stage3DCaptureRecords, EveryRecordGoesUnderItsLabel) {
    // No values are given, even for calls that have members: the record still has to appear, under
    // its label and class.
    for (uint32_t i = 0; i < uint32_t(Stage3DCall::Count); ++i)
        writeStage3DCapture(session.get(), Stage3DCall(i), {});
    std::vector<std::string> r = records();
    ASSERT_EQ(r.size(), size_t(Stage3DCall::Count));
    for (uint32_t i = 0; i < uint32_t(Stage3DCall::Count); ++i) {
        std::string name = stage3DCaptureName(Stage3DCall(i));
        std::string label = ".3d.as." + name.substr(0, name.find('_')) + "." + name.substr(name.find('_') + 1);
        // rfind from position 0 finds the text only at the very start, so this is a prefix test.
        // The members after the class name differ from call to call and are left out of it.
        EXPECT_EQ(r[i].rfind("{\"$class\": \".value\", \"name\": \"" + label + "\", \"value\": {\"$class\": \"" +
                                 name + "\"",
                             0),
                  0u)
            << r[i];
    }
}

// A 512 x 512 source into level 1 of a 512 x 512 texture sends the level's
// 256 rows of 256 texels and says so; a source no wider than the level is
// sent as it is; block data sends a quarter of its rows' bytes.
TEST_F(Stage3DCaptureRecords, TextureUploadsWiderThanTheirLevelAreCropped) {
    std::vector<uint8_t> source(512 * 512 * 4);
    // The i / 2048 adds the row's number. Without it all rows would be alike, as 2048 x 7 is a
    // multiple of 256, and a crop taken from the wrong rows would pass.
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = uint8_t(i * 7 + i / 2048);
    Stage3DTextureUploadCapture upload;
    upload.textureId = 9;
    upload.data = source.data();
    upload.rowBytes = 2048;
    upload.width = upload.height = 512;
    // The level sizes below are those of level 0. At level 1 the 512 is halved to 256, so a source
    // row of 2048 bytes is cut to 256 x 4 = 1024.
    upload.mipLevel = 1;
    upload.levelWidth = upload.levelHeight = 512;
    writeStage3DTextureUpload(session.get(), Stage3DCall::TextureUpload, upload);
    // The same upload is changed and used again; the source and the level sizes stay. Now 2 x 2
    // texels go into a level 512 wide, so all 16 bytes are sent.
    upload.mipLevel = 0;
    upload.width = upload.height = 2;
    upload.rowBytes = 8;
    writeStage3DTextureUpload(session.get(), Stage3DCall::CubeTextureUpload, upload);
    // Format 6 is block data here: 8 rows count as 8 / 4 = 2, and 2 bytes for each make 4 bytes in
    // all.
    upload.sourceFormat = 6;
    upload.height = 8;
    upload.rowBytes = 2;
    writeStage3DTextureUpload(session.get(), Stage3DCall::TextureUpload, upload);
    std::vector<std::string> r = records();
    ASSERT_EQ(r.size(), 3u);
    std::string hex;
    const char* digits = "0123456789abcdef";
    // The rows are still 2048 bytes apart in the source, though only the first 1024 of each are
    // expected.
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256 * 4; ++x) {
            uint8_t b = source[size_t(y) * 2048 + size_t(x)];
            hex += digits[b >> 4];
            hex += digits[b & 15];
        }
    EXPECT_EQ(r[0], metric(".3d.as.Texture3D.upload",
                           "{\"$class\": \"Texture3D_upload\", \"inverted\": false, \"miplevel\": 1, "
                           "\"srcbytesperline\": 1024, \"srccompressedformat\": 0, \"srcdata\": {\"bytes\": \"" + hex +
                               "\"}, \"srcformat\": 1, \"srch\": 256, \"srcw\": 256, \"textureId\": 9}"));
    std::string small;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 8; ++x) {
            uint8_t b = source[size_t(y) * 8 + size_t(x)];
            small += digits[b >> 4];
            small += digits[b & 15];
        }
    EXPECT_EQ(r[1], metric(".3d.as.CubeTexture3D.upload",
                           "{\"$class\": \"CubeTexture3D_upload\", \"inverted\": false, \"miplevel\": 0, \"side\": 0, "
                           "\"srcbytesperline\": 8, \"srccompressedformat\": 0, \"srcdata\": {\"bytes\": \"" + small +
                               "\"}, \"srcformat\": 1, \"srch\": 2, \"srcw\": 2, \"textureId\": 9}"));
    // Four bytes are eight hex digits, and they are the first ones of small, as both uploads read
    // from the start of the source. The closing quote in the searched text makes sure that no more
    // bytes follow.
    EXPECT_NE(r[2].find("\"srcdata\": {\"bytes\": \"" + small.substr(0, 8) + "\"}"), std::string::npos) << r[2];
}

}  // namespace
}  // namespace tuvo

// Flow metadata and message framing of an RTMFP NetConnection, with the
// bytes of the wire form.
#include <gtest/gtest.h>

#include "player/net/rtmfp/RtmfpCertificate.h"
#include "player/net/rtmfp/RtmfpStreamMetadata.h"

namespace tuvo {
namespace {

// A round trip per case: encode, compare the hex, decode those same bytes. In the stream forms the
// byte after "TC" holds options: 04 announces a stream id, 05 adds the receive intent. Numbers
// take seven bits a byte, high bit set on all but the last, so 300 = 2 * 128 + 44 becomes 82 2c.
TEST(RtmfpStreamMetadata, WireForms) {
  struct Case {
    const char* name;
    RtmfpFlowMetadata metadata;
    const char* hex;
  } cases[] = {
      {"connection flow", {RtmfpFlowMetadata::kStream, 0, false, false}, "544300"},
      {"stream 3", {RtmfpFlowMetadata::kStream, 3, true, false}, "54430403"},
      {"stream 300 as received", {RtmfpFlowMetadata::kStream, 300, true, true}, "544305822c"},
      {"group channel", {RtmfpFlowMetadata::kGroupChannel, 0, false, false}, "4743"},
      {"fetch channel", {RtmfpFlowMetadata::kGroupFetch, 0, false, false}, "4643"},
      {"data channel", {RtmfpFlowMetadata::kGroupData, 0, false, false}, "4644"},
      {"group flow 129", {RtmfpFlowMetadata::kGroupFlow, 129, false, false}, "47528101"},
  };
  for (const Case& c : cases) {
    RtmfpBytes bytes;
    ASSERT_TRUE(c.metadata.encode(bytes)) << c.name;
    EXPECT_EQ(rtmfpHex(bytes), c.hex) << c.name;
    auto back = RtmfpFlowMetadata::decode(bytes);
    // Ends the test here, since the checks below dereference the result.
    ASSERT_TRUE(back) << c.name;
    EXPECT_EQ(back->kind, c.metadata.kind) << c.name;
    // Kinds that carry no number must decode to 0.
    EXPECT_EQ(back->number, c.metadata.number) << c.name;
    EXPECT_EQ(back->receiveIntent, c.metadata.receiveIntent) << c.name;
  }
}

// In the cut-off stream id, 0x81 has its high bit set, which promises another byte that never
// comes.
TEST(RtmfpStreamMetadata, RefusedForms) {
  struct Case {
    const char* name;
    RtmfpBytes bytes;
  } cases[] = {
      {"one byte", {'T'}},       {"TC without options", {'T', 'C'}}, {"stream id cut off", {'T', 'C', 0x04, 0x81}},
      {"GR without number", {'G', 'R'}}, {"unknown", {'X', 'Y', 0}},
  };
  for (const Case& c : cases) EXPECT_FALSE(RtmfpFlowMetadata::decode(c.bytes)) << c.name;
  // The same two bytes decode in WireForms, where the second argument is left at its default.
  EXPECT_FALSE(RtmfpFlowMetadata::decode(RtmfpBytes{'G', 'C'}, false));
  RtmfpStreamMetadataCodec codec;
  EXPECT_TRUE(codec.accepts(RtmfpBytes{'T', 'C', 0}));
  EXPECT_FALSE(codec.isGroupFlow(RtmfpBytes{'T', 'C', 0}));
  EXPECT_TRUE(codec.isGroupFlow(RtmfpBytes{'G', 'R', 5}));
  EXPECT_FALSE(codec.accepts(RtmfpBytes{'z', 'z'}));
}

TEST(RtmfpStreamMetadata, MessagesAndUserControl) {
  // Big-endian fields: event 0x0029, then 0x00015f90 = 90000 and 0x00007530 = 30000.
  RtmfpBytes payload = {0x00, 0x29, 0x00, 0x01, 0x5f, 0x90, 0x00, 0x00, 0x75, 0x30};
  RtmfpFlowMessage message{4, 0x01020304, payload};
  RtmfpBytes bytes;
  message.encode(bytes);
  // One type byte, four timestamp bytes, then the payload with no length field.
  EXPECT_EQ(rtmfpHex(bytes), "0401020304" + rtmfpHex(payload));
  auto back = RtmfpFlowMessage::decode(bytes);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->timestamp, 0x01020304u);
  auto control = RtmfpUserControl::decode(*back);
  ASSERT_TRUE(control);
  EXPECT_EQ(control->event, RtmfpUserControl::kSetKeepalive);
  EXPECT_EQ(control->first, 90000u);
  EXPECT_EQ(control->second, 30000u);
  // One byte short of the five-byte header.
  EXPECT_FALSE(RtmfpFlowMessage::decode(RtmfpBytes{1, 2, 3, 4}));
  // Another event, or another message type, is not the host's.
  // (A message's payload is a view: its bytes must outlive it.)
  const RtmfpBytes pingPayload = {0x00, 0x06, 0, 0, 0, 1, 0, 0, 0, 0};
  RtmfpFlowMessage ping{4, 0, pingPayload};
  EXPECT_FALSE(RtmfpUserControl::decode(ping));
  // The payload that decoded above, so only the type can cause the refusal.
  RtmfpFlowMessage audio{8, 0, payload};
  EXPECT_FALSE(RtmfpUserControl::decode(audio));
}

}  // namespace
}  // namespace tuvo

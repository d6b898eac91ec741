// The LocalConnection mailbox block, byte for byte: the listener list's
// entries and their sandbox rules, the room left in the block, the pending
// message's target name, posting (free, busy, nobody listening, another
// protocol), expiry, a block another process left broken, the owner tags
// of entries, and the form a block must have to be read.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "player/net/localconnection/LocalMailboxBlock.h"

namespace tuvo {
namespace {

// Each test starts on a block that initialize() has just written over filler, so a field it left
// out would still read 0xEE and show up in the checks.
class MailboxBlock : public ::testing::Test {
protected:
    void SetUp() override { block.initialize(); }
    // The listener list as text, strings joined by '|'.
    std::string list() const {
        // Fields are strings of the list like names are, so they come out as items of their own.
        // An empty string ends the list, and so does the block's last byte.
        std::string s;
        size_t at = kMailboxListenerOffset;
        while (at < kMailboxBlockSize && bytes[at]) {
            std::string one(reinterpret_cast<const char*>(&bytes[at]));
            s += (s.empty() ? "" : "|") + one;
            at += one.size() + 1;
        }
        return s;
    }
    // An AMF0 string value.
    static std::vector<uint8_t> amfString(const std::string& s) {
        // Marker 2, then the length in two bytes, high byte first: "_two" becomes 2, 0, 4, '_',
        // 't', 'w', 'o'. Two bytes hold lengths up to 65535.
        std::vector<uint8_t> v = {2, uint8_t(s.size() >> 8), uint8_t(s.size())};
        v.insert(v.end(), s.begin(), s.end());
        return v;
    }
    // Must stay declared before block, which is built from bytes.data(); members are constructed
    // in the order they are declared.
    std::vector<uint8_t> bytes = std::vector<uint8_t>(kMailboxBlockSize, 0xEE);
    LocalMailboxBlock block{bytes.data()};
};

TEST_F(MailboxBlock, TheFirstUserSetsTheBlockUp) {
    uint32_t words[4];
    std::memcpy(words, bytes.data(), 16);
    EXPECT_EQ(words[0], 1u);
    EXPECT_EQ(words[1], 1u);
    EXPECT_EQ(words[2], 0u);
    EXPECT_EQ(words[3], 0u);
    EXPECT_EQ(bytes[kMailboxListenerOffset], 0);
    EXPECT_TRUE(block.isSetUp());
    // The first byte belongs to the first marker word, so this one change is enough for the block
    // to count as not set up.
    bytes[0] = 2;
    EXPECT_FALSE(block.isSetUp());
}

TEST_F(MailboxBlock, AListenerIsItsNameItsVersionAndItsSandbox) {
    ASSERT_TRUE(block.addListener("localhost:chat", 5, 5, '3'));
    ASSERT_TRUE(block.addListener("_shared", 0, 0, '3'));
    // The sandbox is stored one higher than it is passed: 5 is written as "::6" and 0 as "::1".
    // The protocol version '3' keeps its digit, and listenerVersion() gives it back as the number
    // 3.
    EXPECT_EQ(list(), "localhost:chat|::3|::6|_shared|::3|::1");
    // Names compare without regard to case but must match whole: "localhost:chat2" does not find
    // "localhost:chat".
    EXPECT_EQ(block.listenerVersion("LOCALHOST:Chat", 5), 3);
    EXPECT_EQ(block.listenerVersion("localhost:chat2", 5), 0);
    EXPECT_TRUE(block.removeListener("LocalHost:CHAT", 5));
    EXPECT_EQ(list(), "_shared|::3|::1");
    EXPECT_FALSE(block.removeListener("localhost:chat", 5));
    // Removal goes by the sandbox rules, not by equality: the entry was added under 0, and asking
    // with 3 still finds it.
    EXPECT_TRUE(block.removeListener("_shared", 3));
    EXPECT_EQ(list(), "");
}

struct SandboxCase {
    const char* name;
    int32_t held;
    int32_t asked;
    bool conflicts;
};

// GoogleTest picks this up by its name and argument type; without it a failing case would be
// printed as raw bytes.
void PrintTo(const SandboxCase& c, std::ostream* os) { *os << c.name; }

// Deriving from the fixture as well gives the parameterised tests the same prepared block and
// list().
class MailboxSandboxes : public MailboxBlock, public ::testing::WithParamInterface<SandboxCase> {};

TEST_P(MailboxSandboxes, TwoListenersOfOneNameMeetOnlyAcrossTheFileSide) {
    const SandboxCase& c = GetParam();
    ASSERT_TRUE(block.addListener("_x", c.held, c.held, '3'));
    // The lookup and a second add have to agree: where listenerVersion() finds the held entry,
    // addListener() refuses the name, and where it finds nothing, both entries may stand side by
    // side. "_X" against "_x" shows that the conflict ignores case too.
    EXPECT_EQ(block.listenerVersion("_x", c.asked) != 0, c.conflicts);
    EXPECT_EQ(!block.addListener("_X", c.asked, c.asked, '3'), c.conflicts);
}

// Sandbox 1 is one side; 0, 2 and 5 are on the other, so 2 held and 1 asked do not meet, while 2
// and 0 do. Sandbox 3 meets 1 in both orders. The names become parts of the test names, so they
// must be unique and hold letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Types, MailboxSandboxes,
    ::testing::Values(SandboxCase{"RemoteAndRemote", 0, 0, true}, SandboxCase{"RemoteAndFile", 0, 1, false},
                      SandboxCase{"FileAndRemote", 1, 0, false}, SandboxCase{"FileAndFile", 1, 1, true},
                      SandboxCase{"NetworkAndFile", 2, 1, false}, SandboxCase{"NetworkAndRemote", 2, 0, true},
                      SandboxCase{"TrustedAndFile", 3, 1, true}, SandboxCase{"FileAndTrusted", 1, 3, true},
                      SandboxCase{"ApplicationAndRemote", 5, 0, true}),
    [](const ::testing::TestParamInfo<SandboxCase>& info) { return std::string(info.param.name); });

TEST_F(MailboxBlock, AnEntryWithoutFieldsMatchesEveryLookupAsVersionOne) {
    // "_old" is followed directly by another name, not by a "::" field. The literal's own closing
    // NUL comes after the written one and is the empty string that ends the list, which is why
    // sizeof is copied whole.
    const char old[] = "_old\0_new\0::3\0::1\0";
    std::memcpy(&bytes[kMailboxListenerOffset], old, sizeof old);
    EXPECT_EQ(block.listenerVersion("_old", 1), 1);
    EXPECT_EQ(block.listenerVersion("_new", 0), 3);
    // "_new" has its fields, so its sandbox counts: stored "::1" means 0, which 1 does not meet.
    // The entry before it gets no such check.
    EXPECT_EQ(block.listenerVersion("_new", 1), 0);
    // With no fields to skip, removal must take just the name and leave the following entry whole.
    EXPECT_TRUE(block.removeListener("_old", 0));
    EXPECT_EQ(list(), "_new|::3|::1");
}

TEST_F(MailboxBlock, ListingFiltersByPrefixAndSuffixAndLeavesOutColonNames) {
    for (const char* n : {"localhost:alpha", "localhost:beta", "_alphas", "a:hidden"})
        ASSERT_TRUE(block.addListener(n, 0, 0, '3'));
    // Four names were added but three are listed: "a:hidden" has a colon and is left out, while
    // the two "localhost:" names are kept although they have one as well.
    EXPECT_EQ(block.listListeners("", "").size(), 3u);
    EXPECT_EQ(block.listListeners("LOCALHOST:", ""), (std::vector<std::string>{"localhost:alpha", "localhost:beta"}));
    // The suffix ignores case as the prefix does. "_alphas" ends in 's', so "A" passes over it.
    EXPECT_EQ(block.listListeners("", "A"), (std::vector<std::string>{"localhost:alpha", "localhost:beta"}));
    EXPECT_EQ(block.listListeners("_", "s"), (std::vector<std::string>{"_alphas"}));
}

TEST_F(MailboxBlock, AnEntryThatWouldEndPastTheBlockIsRefused) {
    // Counting backwards, the name takes room - 10 bytes, its NUL 1, the fields 8 and the list's
    // end 1, which is exactly room. One more letter would push the end past the block.
    size_t room = kMailboxBlockSize - kMailboxListenerOffset;
    // An entry takes its name and NUL, the two fields (4 bytes each), and
    // the list's end follows it.
    std::string big(room - 1 - 8 - 1, 'n');
    EXPECT_FALSE(block.addListener(big + "x", 0, 0, '3'));
    EXPECT_EQ(list(), "");
    EXPECT_TRUE(block.addListener(big, 0, 0, '3'));
    // The list's end sits on the block's very last byte, so the longest name that fits leaves
    // nothing unused.
    EXPECT_EQ(bytes[kMailboxBlockSize - 1], 0);
    // Refused for want of room, not for a conflict, since the name is a different one. The same
    // call succeeds once the big entry is removed.
    EXPECT_FALSE(block.addListener("_y", 1, 1, '3'));
    EXPECT_TRUE(block.removeListener(big, 0));
    EXPECT_TRUE(block.addListener("_y", 1, 1, '3'));
}

TEST_F(MailboxBlock, AListWithoutItsEndStopsAtTheBlock) {
    ASSERT_TRUE(block.addListener("_kept", 0, 0, '3'));
    // "_kept" with its NUL takes 6 bytes and the two fields 4 each, so the end stands 14 bytes
    // into the list.
    size_t tail = kMailboxListenerOffset + 14;  // the list's end
    // From here to the last byte there is no NUL, so a scan that looked for one without checking
    // the block's size would run out of the buffer.
    std::memset(&bytes[tail], 'z', kMailboxBlockSize - tail);
    EXPECT_EQ(block.listenerVersion("_kept", 0), 3);
    EXPECT_EQ(block.listenerVersion("zzz", 3), 0);
    EXPECT_EQ(block.listListeners("", ""), std::vector<std::string>{"_kept"});
    // The broken tail is no entry: a new one takes its place.
    EXPECT_TRUE(block.addListener("_a", 0, 0, '3'));
    EXPECT_EQ(list(), "_kept|::3|::1|_a|::3|::1");
}

TEST_F(MailboxBlock, PostingTellsWhetherSomebodyListens) {
    ASSERT_TRUE(block.addListener("_there", 0, 0, '3'));
    std::vector<uint8_t> toNobody = amfString("_nobody");
    // The arguments after the size are the sender's SWF version, its protocol version, its sandbox
    // and the time of posting. With no listener of that name, nothing stays pending.
    EXPECT_EQ(block.postMessage(toNobody.data(), toNobody.size(), 51, 3, 0, 7), PostResult::Refused);
    size_t length;
    block.message(&length);
    EXPECT_EQ(length, 0u);

    std::vector<uint8_t> m = amfString("_THERE");
    // One byte behind the name makes the message longer than its target string, so the comparison
    // below covers the whole message and targetName() has to stop where the name ends.
    m.push_back(5);
    EXPECT_EQ(block.postMessage(m.data(), m.size(), 51, 3, 0, 7), PostResult::Posted);
    const uint8_t* pending = block.message(&length);
    EXPECT_EQ(std::vector<uint8_t>(pending, pending + length), m);
    std::string target;
    EXPECT_TRUE(block.targetName(&target, 1024));
    // The target keeps the sender's spelling, although it was matched against "_there" without
    // regard to case.
    EXPECT_EQ(target, "_THERE");
    EXPECT_FALSE(block.targetName(&target, 6)) << "a name as long as the buffer matches nothing";
    // A listener is there, but the earlier message is still pending; the slot holds one message
    // until it is cleared or expires.
    EXPECT_EQ(block.postMessage(m.data(), m.size(), 51, 3, 0, 8), PostResult::Busy);
    block.clearMessage();

    // A listener of another protocol: refused for SWF 9 and later, and
    // cleared from SWF 11.
    ASSERT_TRUE(block.addListener("_two", 0, 0, '2'));
    std::vector<uint8_t> two = amfString("_two");
    // Refused does not mean that the block is empty: at version 10 the bytes stay pending, so the
    // test has to clear them or the next post would find the slot busy.
    EXPECT_EQ(block.postMessage(two.data(), two.size(), 10, 3, 0, 7), PostResult::Refused);
    block.message(&length);
    EXPECT_EQ(length, two.size());
    block.clearMessage();
    // From 11 on the refusal also empties the slot, which is why the post after it needs no
    // clearMessage() first.
    EXPECT_EQ(block.postMessage(two.data(), two.size(), 11, 3, 0, 7), PostResult::Refused);
    block.message(&length);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(block.postMessage(two.data(), two.size(), 8, 3, 0, 7), PostResult::Posted);
}

TEST_F(MailboxBlock, AMessageNobodyTakesExpiresWithItsListeners) {
    ASSERT_TRUE(block.addListener("_gone", 0, 0, '3'));
    // The second "_gone" is accepted because sandboxes 0 and 1 do not meet. Expiry goes by name
    // alone, so both entries go, though the message was posted from sandbox 0.
    ASSERT_TRUE(block.addListener("_gone", 1, 1, '3'));
    ASSERT_TRUE(block.addListener("_stays", 0, 0, '3'));
    std::vector<uint8_t> m = amfString("_gone");
    ASSERT_EQ(block.postMessage(m.data(), m.size(), 51, 3, 0, 0xFFFFFF00u), PostResult::Posted);
    // The limit itself is still in time; one tick more expires the message. The posting time lies
    // 256 ticks before the 32-bit clock returns to zero, so the age has to be taken as an unsigned
    // difference.
    EXPECT_FALSE(block.expireMessage(0xFFFFFF00u + kMailboxExpiry));
    // The clock wraps.
    EXPECT_TRUE(block.expireMessage(0xFFFFFF00u + kMailboxExpiry + 1));
    EXPECT_EQ(list(), "_stays|::3|::1");
    size_t length;
    block.message(&length);
    EXPECT_EQ(length, 0u);
}

TEST_F(MailboxBlock, LengthsAnotherProcessWroteAreBounded) {
    // Bytes 12 to 15 hold the message length. One above the maximum is read as no message at all,
    // not cut down to the maximum.
    uint32_t huge = kMailboxMaxMessage + 1;
    std::memcpy(&bytes[12], &huge, 4);
    size_t length;
    block.message(&length);
    EXPECT_EQ(length, 0u);
    std::string target;
    EXPECT_FALSE(block.targetName(&target, 1024));
    // A name whose length runs past the message.
    std::vector<uint8_t> m = {2, 0, 40, 'a', 'b'};
    // The name claims 40 bytes, but only 2 of the message's 5 are left after the marker and
    // length, so there is no target.
    std::memcpy(&bytes[kMailboxMessageOffset], m.data(), m.size());
    uint32_t five = 5;
    std::memcpy(&bytes[12], &five, 4);
    EXPECT_FALSE(block.targetName(&target, 1024));
    // The long string form.
    std::vector<uint8_t> l = {12, 0, 0, 0, 2, '_', 'q'};
    // Marker 12 has a four-byte length, so the name starts at byte 5 and the message takes 1 + 4 +
    // 2 = 7 bytes.
    std::memcpy(&bytes[kMailboxMessageOffset], l.data(), l.size());
    uint32_t seven = 7;
    std::memcpy(&bytes[12], &seven, 4);
    EXPECT_TRUE(block.targetName(&target, 1024));
    EXPECT_EQ(target, "_q");
}

// An entry of a player of this system carries its process's owner tag:
// its own entry is found by it, and the entries of owners that have gone
// are dropped together.
TEST_F(MailboxBlock, AnEntryCarriesItsOwnersTag) {
    ASSERT_TRUE(block.addListener("_mine", 0, 0, '3', 12345));
    ASSERT_TRUE(block.addListener("_theirs", 1, 1, '3', 777));
    // Added without an owner, this entry gets no "::@" field and is still well formed, so tagged
    // and untagged entries can share a list.
    ASSERT_TRUE(block.addListener("_old", 0, 0, '3'));
    EXPECT_EQ(list(), "_mine|::3|::1|::@12345|_theirs|::3|::2|::@777|_old|::3|::1");
    EXPECT_TRUE(block.readable());
    EXPECT_TRUE(block.hasListener("_MINE", 0, 12345));
    EXPECT_FALSE(block.hasListener("_mine", 0, 777));
    EXPECT_FALSE(block.hasListener("_mine", 1, 12345));
    // A lookup for the version names no owner and finds tagged entries like others; the tag
    // matters to hasListener() and to a removal that passes one.
    EXPECT_EQ(block.listenerVersion("_theirs", 1), 3);
    EXPECT_FALSE(block.removeListener("_mine", 0, 777));
    // Two are dropped: the entry of 777 and the untagged one, which is put to the test as well.
    EXPECT_EQ(block.removeListenersOf([](uint32_t owner) { return owner != 12345; }), 2u);
    EXPECT_EQ(list(), "_mine|::3|::1|::@12345");
    EXPECT_TRUE(block.removeListener("_mine", 0, 12345));
    EXPECT_EQ(list(), "");
}

// A list of thousands of entries (another process may write one) whose
// owners have gone, among some that live, is dropped in one pass: the
// living entries keep their order and the list its end.
TEST_F(MailboxBlock, ThousandsOfEntriesOfGoneOwnersAreDroppedTogether) {
    int added = 0;
    // Adding goes on until the block is full. Numbers 0, 10, 20 and so on belong to owner 1; the
    // rest get 2 + added, which is never 1, so each has an owner of its own.
    for (; block.addListener("_n" + std::to_string(added), 0, 0, '3', uint32_t(added % 10 == 0 ? 1 : 2 + added));
         ++added) {
    }
    ASSERT_GT(added, 1000);
    // The survivors are a tenth, rounded up: with 1001 entries, numbers 0 to 1000 leave 101 living
    // and 900 dropped.
    EXPECT_EQ(block.removeListenersOf([](uint32_t owner) { return owner != 1; }), size_t(added - (added + 9) / 10));
    std::string expected;
    for (int i = 0; i < added; i += 10)
        expected += (expected.empty() ? "" : "|") + ("_n" + std::to_string(i)) + "|::3|::1|::@1";
    EXPECT_EQ(list(), expected);
    EXPECT_TRUE(block.readable());
    // The list was full before, so this succeeds only if the dropped entries' room was really
    // given back.
    EXPECT_TRUE(block.addListener("_after", 0, 0, '3', 1));
    EXPECT_EQ(block.listenerVersion("_after", 0), 3);
}

// A message nobody takes expires with every entry of its target, however
// many another process wrote, in one pass; the others stay in order.
TEST_F(MailboxBlock, AnExpiryDropsThousandsOfEntriesOfItsTarget) {
    size_t at = kMailboxListenerOffset;
    int entries = 0;
    // An entry takes 14 bytes and starts more than 40 before the block's end, so the closing zero
    // written after the loop still fits.
    for (; at + 40 < kMailboxBlockSize; ++entries) {
        // The entries are written by hand because addListener() would refuse a second one of the
        // same name and sandbox. The NULs are added as single characters, since a literal with one
        // inside would be cut there. Every third entry, from the first on, is "_kept".
        std::string e = std::string(entries % 3 ? "_gone" : "_kept") + '\0' + "::3" + '\0' + "::1" + '\0';
        std::memcpy(&bytes[at], e.data(), e.size());
        at += e.size();
    }
    bytes[at] = 0;
    ASSERT_GT(entries, 1500);
    ASSERT_TRUE(block.readable());
    std::vector<uint8_t> m = amfString("_gone");
    ASSERT_EQ(block.postMessage(m.data(), m.size(), 51, 3, 0, 100), PostResult::Posted);
    EXPECT_TRUE(block.expireMessage(100 + kMailboxExpiry + 1));
    EXPECT_EQ(block.listenerVersion("_gone", 3), 0);
    std::string expected;
    for (int i = 0; i < entries; i += 3)
        expected += std::string(expected.empty() ? "" : "|") + "_kept|::3|::1";
    EXPECT_EQ(list(), expected);
    EXPECT_TRUE(block.readable());
}

struct Breakage {
    const char* name;
    void (*apply)(std::vector<uint8_t>& bytes);
};

// Copies by the string's size, so NULs inside the text go along; the callers build it with an
// explicit length for the same reason.
void putText(std::vector<uint8_t>& bytes, size_t at, const std::string& text) {
    std::memcpy(&bytes[at], text.data(), text.size());
}

// Each entry spoils one thing in a block that was readable, apart from the last, which overwrites
// everything. "MessageLength" sets the second byte of the length word, turning 0 into 0xA100, or
// 41216.
const Breakage kBreakages[] = {
    {"Marker", [](std::vector<uint8_t>& b) { b[0] = 7; }},
    {"MarkerPair", [](std::vector<uint8_t>& b) { b[4] = 0; }},
    {"MessageLength", [](std::vector<uint8_t>& b) { b[13] = 0xA1; }},
    {"ListWithoutEnd",
     [](std::vector<uint8_t>& b) { std::memset(&b[kMailboxListenerOffset], 'z', kMailboxBlockSize - kMailboxListenerOffset); }},
    {"VersionThatIsNoDigit", [](std::vector<uint8_t>& b) { putText(b, kMailboxListenerOffset, std::string("_a\0::x\0::1\0", 12)); }},
    {"OneFieldOnly", [](std::vector<uint8_t>& b) { putText(b, kMailboxListenerOffset, std::string("_a\0::3\0\0", 8)); }},
    {"OwnerThatIsNoNumber", [](std::vector<uint8_t>& b) {
         // The 20 bytes are 3 for the name, 4 for each field, 7 for the tag with its NUL, and 2
         // zeros that end the list. Only the 'x' in the tag is wrong.
         putText(b, kMailboxListenerOffset, std::string("_a\0::3\0::1\0::@12x\0\0", 20));
     }},
    {"RandomBytes", [](std::vector<uint8_t>& b) {
         // A fixed seed gives the same bytes on every run. It must not be zero, because shifts and
         // exclusive-ors of zero stay zero.
         uint32_t x = 2463534242u;
         for (uint8_t& c : b) {
             x ^= x << 13, x ^= x >> 17, x ^= x << 5;
             c = uint8_t(x);
         }
     }},
};

class MailboxBreakage : public MailboxBlock, public ::testing::WithParamInterface<Breakage> {};

TEST_P(MailboxBreakage, IsNoBlockToRead) {
    ASSERT_TRUE(block.addListener("_kept", 0, 0, '3', 5));
    // Checked before the damage, so that the failure below can come from nothing but the breakage.
    ASSERT_TRUE(block.readable());
    GetParam().apply(bytes);
    EXPECT_FALSE(block.readable());
    // Setting the block up again is enough to recover from any of these cases, random bytes
    // included.
    block.initialize();
    EXPECT_TRUE(block.readable());
}

INSTANTIATE_TEST_SUITE_P(Cases, MailboxBreakage, ::testing::ValuesIn(kBreakages),
                         [](const ::testing::TestParamInfo<Breakage>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tuvo

// GroupSpecifier's text forms: the option records of every flag, the
// version option, names in UTF-8, the IPv4 and IPv6 multicast address
// readings and their errors, bootstrap peers, the salted password digests
// (checked against python's hashlib), the random uniqueness tag, and the
// texts read back by the peer-to-peer library's specifier parser (group
// ids, flags, addresses, and the authorizations checked against their
// digests).
#include <gtest/gtest.h>

#include <string>

#include "player/api/net/tests/ScriptSocketTestHost.h"
#include "player/net/rtmfp/RtmfpCertificate.h"
#include "player/net/rtmfp/RtmfpGroupSpecifier.h"

namespace tuvo {
namespace {

using testing::Lines;

class GroupSpecifierScript : public testing::NetScriptHost {};

// The name doubles as the name of the generated test, so it has to be unique in the table and made
// of letters, digits or underscores. The script goes inside the brackets of a trace call, so it
// must be an expression. Cases with several steps join them with commas inside their own brackets,
// and the last value is the one traced; without those brackets trace would print every step.
struct TextCase {
    const char* name;
    const char* script;  // ends in an expression whose value is traced
    const char* expected;
};

// The script host supplies app(), and WithParamInterface supplies the table row that GetParam()
// returns.
class GroupSpecifierText : public testing::NetScriptHost, public ::testing::WithParamInterface<TextCase> {};

// Each case starts from a specifier g with the name 'a' and version 2. Setting the version here
// keeps texts made from g free of the default. Cases that build their own GroupSpecifier do depend
// on it: they cut off eight characters with substr(8), which is exactly "G:027f02".
TEST_P(GroupSpecifierText, ReadsAsThePartsGiveIt) {
    const TextCase& c = GetParam();
    // A thrown error is traced as its name, a colon and its message, so a case can expect a
    // failure like any other text. "RangeError:" with nothing after the colon means an empty
    // message.
    EXPECT_EQ(app(std::string("var g:GroupSpecifier = new GroupSpecifier('a'); g.minGroupspecVersion = 2;\n") +
                  "try { trace(" + c.script + "); } catch (e:Error) { trace(e.name + ':' + e.message); }\n"),
              (Lines{c.expected}));
}

// An option is a length, a type and a value in hex, with the type counted in the length: 020e61 is
// length 2, type 0e and the letter 'a'. A length over 127 takes two bytes: 200 letters and the
// type make 201, which is 1 * 128 + 73, written 8149. Options follow their type and not the order
// of the assignments, so multicast (0101) precedes posting (0103), and the flag 011b follows the
// name. An IPv4 address with its port has length 1 + 4 + 2 = 7, and port 30000 is 7530; a source
// adds 4 more. For IPv6 the lengths are 19 (13) and 35 (23).
const TextCase kTextCases[] = {
    {"OneLetterName", "g.groupspecWithoutAuthorizations()", "G:027f02020e6100"},
    {"RoutingAndPosting", "(g.routingEnabled = true, g.postingEnabled = true, g.groupspecWithoutAuthorizations())",
     "G:027f0201000103020e6100"},
    {"VersionOne", "(g.routingEnabled = g.postingEnabled = true, g.minGroupspecVersion = 1, g.toString())",
     "G:01000103020e6100"},
    {"VersionZeroReadsOne", "(g.minGroupspecVersion = 0, g.minGroupspecVersion + ' ' + (g.minGroupspecVersion = -5, "
                            "g.minGroupspecVersion))",
     "1 1"},
    {"VersionThree", "(g.minGroupspecVersion = 3, g.toString())", "G:027f03020e6100"},
    {"EveryFlagInItsPlace",
     "(g.ipMulticastMemberUpdatesEnabled = g.peerToPeerDisabled = g.serverChannelEnabled = g.objectReplicationEnabled = "
     "g.multicastEnabled = g.postingEnabled = g.routingEnabled = true, g.toString())",
     "G:027f020100010101020103010c010d020e61011b00"},
    {"FlagsReadBack",
     "(g.multicastEnabled = true, g.serverChannelEnabled = true, g.serverChannelEnabled = false, "
     "[g.routingEnabled, g.multicastEnabled, g.serverChannelEnabled, g.toString()].join(' '))",
     "false true false G:027f020101020e6100"},
    {"NameInUtf8", "new GroupSpecifier('\\u00e9t\\u00e9').toString().substr(8)", "060ec3a974c3a900"},
    {"LongNameTakesATwoByteLength", "(new GroupSpecifier(new Array(201).join('x'))).toString().substr(8, 6)", "81490e"},
    {"EmptyName", "new GroupSpecifier('')", "ArgumentError:Name can not be empty"},
    {"NullName", "new GroupSpecifier(null)", "ArgumentError:Name can not be empty"},
    {"Ipv4WithItsPort", "(g.addIPMulticastAddress('224.0.0.255:30000'), g.toString())", "G:027f02020e6100070ae00000ff7530"},
    {"Ipv4AndAPort", "GroupSpecifier.encodeIPMulticastAddressSpec('224.0.0.255', 30000)", "070ae00000ff7530"},
    {"Ipv4InBrackets", "GroupSpecifier.encodeIPMulticastAddressSpec('[224.0.0.255]:30000')", "070ae00000ff7530"},
    {"Ipv4WithASource", "GroupSpecifier.encodeIPMulticastAddressSpec('239.1.2.3', 30000, '10.0.0.1')",
     "0b0aef01020375300a000001"},
    {"Ipv6InBrackets", "GroupSpecifier.encodeIPMulticastAddressSpec('[FF02::1]:30000')",
     "130aff0200000000000000000000000000017530"},
    {"Ipv6AndAPort", "GroupSpecifier.encodeIPMulticastAddressSpec('ff0e::1:2', 1935)",
     "130aff0e0000000000000000000000010002078f"},
    {"Ipv6WithASource", "GroupSpecifier.encodeIPMulticastAddressSpec('ff3e::8000:1', 5000, 'fe80::1')",
     "230aff3e00000000000000000000800000011388fe800000000000000000000000000001"},
    {"MappedIpv4", "GroupSpecifier.encodeIPMulticastAddressSpec('::ffff:1.2.3.4', 5)",
     "130a00000000000000000000ffff010203040005"},
    {"SixGroupsAndADottedQuad", "GroupSpecifier.encodeIPMulticastAddressSpec('1:2:3:4:5:6:1.2.3.4', 5)",
     "130a000100020003000400050006010203040005"},
    {"TwoDoubleColons", "GroupSpecifier.encodeIPMulticastAddressSpec('ff02::1::2', 5)",
     "ArgumentError:Invalid address"},
    {"Ipv6WithoutAPort", "GroupSpecifier.encodeIPMulticastAddressSpec('ff02::1')", "ArgumentError:Invalid address"},
    {"Ipv6PortTooLarge", "GroupSpecifier.encodeIPMulticastAddressSpec('ff02::1', 65536)", "ArgumentError:Invalid address"},
    {"Ipv4OctetTooLarge", "GroupSpecifier.encodeIPMulticastAddressSpec('224.0.0.256:5')", "RangeError:"},
    {"NotAnAddress", "GroupSpecifier.encodeIPMulticastAddressSpec('nowhere', 5)", "ArgumentError:Invalid address"},
    {"AFailedAddressChangesNothing", "(function():String { try { g.addIPMulticastAddress('nowhere'); } catch (e:*) {} "
                                     "return g.toString(); })()",
     "G:027f02020e6100"},
    {"BootstrapPeers", "(g.addBootstrapPeer('abcd'), g.addBootstrapPeer('0123'), g.toString())",
     "G:027f02020e6100030babcd030b0123"},
    {"AddressesBeforePeers", "(g.addBootstrapPeer('ab'), g.addIPMulticastAddress('224.0.0.1:1000'), g.toString())",
     "G:027f02020e6100070ae000000103e8020bab"},
    {"BootstrapPeerSpec", "GroupSpecifier.encodeBootstrapPeerIDSpec('abcd')", "030babcd"},
    {"EmptyAuthorizations",
     "GroupSpecifier.encodePublishAuthorization('') + ' ' + GroupSpecifier.encodePostingAuthorization('')", "0115 0117"},
    {"Authorizations", "GroupSpecifier.encodePublishAuthorization('pw') + ' ' + GroupSpecifier.encodePostingAuthorization('pw')",
     "03157077 03177077"},
    {"MaxVersion", "GroupSpecifier.maxSupportedGroupspecVersion", "2"},
};

// The generator uses the row's name in place of an index, so a failing test names its case.
INSTANTIATE_TEST_SUITE_P(Cases, GroupSpecifierText, ::testing::ValuesIn(kTextCases),
                         [](const ::testing::TestParamInfo<TextCase>& info) { return std::string(info.param.name); });

// The salted digests: python's hashlib gives the digest the option must
// carry after the salt; the authorizations stay out of toString.
TEST_F(GroupSpecifierScript, PasswordsAreSaltedDigestsAndTheirAuthorizationsStayOutOfToString) {
    // The publish password has a salt and a letter outside ASCII, the posting password neither, so
    // one text shows both digest forms and the use of UTF-8. The last trace runs after both
    // passwords are taken away again, once with null and once with an empty string.
    Lines lines = app(
        "var g:GroupSpecifier = new GroupSpecifier('room'); g.minGroupspecVersion = 2; g.multicastEnabled = true;\n"
        "g.setPublishPassword('s\\u00e9cret', 'salt');\n"
        "g.setPostingPassword('post');\n"
        "trace(g.groupspecWithoutAuthorizations());\n"
        "trace(g.authorizations());\n"
        "trace(g.toString() == g.groupspecWithoutAuthorizations(),\n"
        "      g.groupspecWithAuthorizations() == g.groupspecWithoutAuthorizations() + g.authorizations());\n"
        "g.setPublishPassword(null); g.setPostingPassword('');\n"
        "trace(g.authorizations() == '', g.toString());\n");
    ASSERT_EQ(lines.size(), 4u);
    // With a salt the value is the salt in hex followed by the digest of salt and password
    // together, in that order; without one it is the digest alone. The third line gives the
    // passwords themselves in hex for the authorizations. Python splits its input at white space,
    // so none of the three words may contain a space. The C++ literal is broken after \xa9 because
    // the 'c' that follows would otherwise be read as another hex digit.
    Lines digests = testing::runPython(
        "import hashlib,sys\n"
        "salt, pub, post = sys.stdin.buffer.read().decode().split()\n"
        "print(salt.encode().hex() + hashlib.sha256(salt.encode() + pub.encode()).hexdigest())\n"
        "print(hashlib.sha256(post.encode()).hexdigest())\n"
        "print(pub.encode().hex(), post.encode().hex())\n",
        "salt s\xc3\xa9" "cret post");
    ASSERT_EQ(digests.size(), 3u);
    std::string publishValue = digests[0], postingValue = digests[1];
    // Option 0x05: length 1 + 4 + 32 = 37 (0x25); option 0x07: 33 (0x21).
    EXPECT_EQ(lines[0], "G:027f020101" + ("2505" + publishValue) + ("2107" + postingValue) + "050e726f6f6d00");
    // The third line holds two hex words; the part before the space is the publish password and
    // the part after it the posting password.
    std::string pub = digests[2].substr(0, digests[2].find(' ')), post = digests[2].substr(digests[2].find(' ') + 1);
    // The publish password has six characters but seven bytes in UTF-8, so its length is 1 + 7 =
    // 08. For "post" it is 1 + 4 = 05.
    EXPECT_EQ(lines[1], "0815" + pub + "0517" + post);
    EXPECT_EQ(lines[2], "true true");
    // Null and an empty string both clear a password: its digest and its authorization disappear,
    // while the multicast flag and the name stay.
    EXPECT_EQ(lines[3], "true G:027f020101050e726f6f6d00");
}

TEST_F(GroupSpecifierScript, MakeUniqueAddsThirtyTwoRandomBytes) {
    // Version 1 writes no version option, so the text starts with the name. The tag is another
    // option of type 0e after it, with length 1 + 32 = 33 (21). In characters that is 2 for "G:",
    // 6 for the name, 4 for the tag's length and type, 64 for its bytes and 2 for the closing 00:
    // 78. Calling makeUnique again must give a different text.
    Lines lines = app(
        "var g:GroupSpecifier = new GroupSpecifier('a'); g.minGroupspecVersion = 1;\n"
        "g.makeUnique(); var one:String = g.toString(); g.makeUnique(); var two:String = g.toString();\n"
        "trace(one.substr(0, 12), one.length, one.substr(-2), /^G:020e61210e[0-9a-f]{64}00$/.test(one), one != two);\n");
    EXPECT_EQ(lines, (Lines{"G:020e61210e 78 00 true true"}));
}

TEST_F(GroupSpecifierScript, TheVersionFollowsTheCallersSwfVersion) {
    // The version is left unset here on purpose of the check: what is read is the default that the
    // constructor chose.
    Lines lines = app("trace(new GroupSpecifier('a').minGroupspecVersion);\n");
    ASSERT_EQ(lines.size(), 1u);
    // Application content here is of a recent SWF version.
    EXPECT_EQ(lines[0], "2");
}

// What the class writes, the library reads: flags, version, addresses and
// peers after the canonical part, and authorizations that match their
// digests (and one that does not).
TEST_F(GroupSpecifierScript, TheLibrarysParserReadsTheTextBack) {
    // Three texts come out of this script: the full one, one with the authorization of a wrong
    // password added at its end, and one from a second specifier with the same name, flags,
    // passwords and salt but no addresses or peers. The salt must be the same in both, since it is
    // part of the publish option and a different one would give a different group.
    Lines lines = app(
        "var g:GroupSpecifier = new GroupSpecifier('room');\n"
        "g.minGroupspecVersion = 2; g.multicastEnabled = g.postingEnabled = g.routingEnabled = true;\n"
        "g.setPublishPassword('pub', 'pepper'); g.setPostingPassword('post');\n"
        "g.addIPMulticastAddress('239.1.2.3:30000'); g.addIPMulticastAddress('[ff02::1]:30001');\n"
        "g.addBootstrapPeer('00112233');\n"
        "trace(g.groupspecWithAuthorizations());\n"
        "trace(g.groupspecWithoutAuthorizations() + GroupSpecifier.encodePublishAuthorization('wrong'));\n"
        "var plain:GroupSpecifier = new GroupSpecifier('room');\n"
        "plain.minGroupspecVersion = 2; plain.multicastEnabled = plain.postingEnabled = plain.routingEnabled = true;\n"
        "plain.setPublishPassword('pub', 'pepper'); plain.setPostingPassword('post');\n"
        "trace(plain.groupspecWithAuthorizations());\n");
    ASSERT_EQ(lines.size(), 3u);
    // The parser's result is tested before it is used, and the text is printed if it could not be
    // read.
    auto spec = RtmfpGroupSpecifier::parseGroupSpecifier(lines[0]);
    ASSERT_TRUE(spec) << lines[0];
    EXPECT_EQ(spec->version, 2u);
    EXPECT_TRUE(spec->routing && spec->multicast && spec->posting);
    EXPECT_FALSE(spec->objectReplication || spec->serverChannel || spec->peerToPeerDisabled);
    // Both passwords are set, so these two hold because the authorizations in the text match the
    // digests.
    EXPECT_TRUE(spec->mayPublish());
    EXPECT_TRUE(spec->mayPost());
    ASSERT_EQ(spec->multicastAddresses.size(), 2u);
    // Addresses keep the order in which they were added, and an IPv6 address has brackets around
    // it to set off the port.
    EXPECT_EQ(spec->multicastAddresses[0].address.toText(), "239.1.2.3:30000");
    EXPECT_EQ(spec->multicastAddresses[1].address.toText(), "[ff02::1]:30001");
    ASSERT_EQ(spec->bootstrapPeers.size(), 1u);
    // The peer id's hex text is the option's value: its bytes.
    EXPECT_EQ(rtmfpHex(spec->bootstrapPeers[0]), "00112233");
    // A wrong password's authorization does not match the digest.
    auto wrong = RtmfpGroupSpecifier::parseGroupSpecifier(lines[1]);
    ASSERT_TRUE(wrong);
    // The text still parses. A wrong authorization takes away the right to publish, not the group.
    EXPECT_FALSE(wrong->mayPublish());
    // Addresses and peers do not change the group.
    auto plain = RtmfpGroupSpecifier::parseGroupSpecifier(lines[2]);
    ASSERT_TRUE(plain);
    // The key and the canonical text have to be equal although one text carries addresses and a
    // peer; otherwise members given different peers to start from would end up in different
    // groups.
    EXPECT_EQ(plain->groupKey(), spec->groupKey());
    EXPECT_EQ(plain->canonicalText, spec->canonicalText);
}

}  // namespace
}  // namespace tuvo

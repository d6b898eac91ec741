/*
 * Checks the strings of the VM, from creation out of Latin-1, UTF-16 and UTF-8 through appending,
 * substrings, search, hashing, number parsing and case mapping to survival of garbage collections.
 * A string holds 8-bit or 16-bit units, and several strings can share one buffer: the master owns
 * it, and dependent strings made by appends or substrings point into it. Many tests therefore
 * check old strings again after making new ones. Expected values come from small tables, from
 * std::string and std::u16string doing the same work, and from data files. Strings that must
 * outlive later allocations go through keep.
 */
#include <cmath>
#include <cstring>
#include <map>
#include <random>
#include <sstream>

#include "vm/core/String.h"
#include "vm/core/UtfConversions.h"
#include "vm/core/tests/CoreTestSupport.h"
#include "tools/tests/TestData.h"

namespace tuvo::test {
namespace {

// Narrowest takes 8 bits when the text fits, Require8Bit gives null when it does not, and
// Force16Bit widens even plain ASCII.
constexpr WidthRequest kAny = WidthRequest::Narrowest;
constexpr WidthRequest k8Only = WidthRequest::Require8Bit;
constexpr WidthRequest k16 = WidthRequest::Force16Bit;

class StringTest : public CoreTest {
protected:
    // The poison switch is static and outlives the fixture's core. Resetting it here also covers a
    // test that stops early at a failed ASSERT, which would otherwise leave later tests running
    // with poisoning on.
    void TearDown() override {
        String::setPoisonStrings(false);
        CoreTest::TearDown();
    }
};

// ---- creation ----

TEST_F(StringTest, Latin1Creation) {
    String* s = latin1("hello");
    EXPECT_EQ(s->length(), 5);
    EXPECT_TRUE(s->is8Bit());
    EXPECT_TRUE(s->isDynamic());
    EXPECT_TRUE(s->equalsLatin1("hello"));
    // Empty text, a null pointer and a single ASCII character give constants owned by the core, so
    // these lines compare pointers instead of text.
    EXPECT_EQ(String::createLatin1(core.get(), ""), core->emptyString());
    EXPECT_EQ(String::createLatin1(core.get(), nullptr), core->emptyString());
    EXPECT_EQ(String::createLatin1(core.get(), "a"), core->charString('a'));
    // A one-character string above 0x7F is no constant.
    String* e = String::createLatin1(core.get(), "\xE9", 1);
    EXPECT_NE(e, nullptr);
    EXPECT_EQ(e->charAt(0), 0xE9u);
    static const char kText[] = "static text";
    String* st = String::createLatin1(core.get(), kText, -1, WidthRequest::Narrowest, StringStorage::Static);
    // The flags equal the kind alone: createLatin1 does not record that this text is ASCII, while
    // createUTF8 sets kAscii for static ASCII text.
    EXPECT_EQ(st->flags(), String::kKindStatic);
    // Static storage keeps the caller's pointer instead of copying, so the bytes must stay in
    // place as long as the string uses them.
    EXPECT_EQ(st->chars8(), reinterpret_cast<const uint8_t*>(kText));
    // Widening maps each byte to the unit of the same number, so 0xE9 becomes U+00E9.
    String* wide = String::createLatin1(core.get(), "\xE9x", 2, WidthRequest::Force16Bit);
    EXPECT_FALSE(wide->is8Bit());
    EXPECT_EQ(unitsOf(wide), std::u16string(u"\u00e9x"));
}

// Strict decoding refuses only a high surrogate with no low one behind it. Lenient decoding keeps
// such a unit as it is, and a lone low surrogate passes even when strict.
TEST_F(StringTest, UTF16CreationChoosesWidth) {
    struct Case {
        std::u16string units;
        WidthRequest widthRequest;
        bool strict;
        int width;  // -1: null result
    } cases[] = {
        {u"abc", kAny, false, 0},
        {u"\u00ff\u00e9", kAny, false, 0},  // U+00FF from UTF-16 stays 8-bit
        {u"\u0100", kAny, false, 1},
        {u"\u0100", k8Only, false, -1},
        {u"abc", k16, false, 1},
        {u"\xd83d\xde00", kAny, true, 1},   // a valid pair
        {u"\xd83d\xde00", k8Only, false, -1},
        {u"\xd83d", kAny, true, -1},        // unpaired at the end
        {u"\xd83dx", kAny, true, -1},       // unpaired before another unit
        {u"\xd83dx", kAny, false, 1},
        {u"\xde00", kAny, true, 1},         // a lone low surrogate only needs 16 bits
    };
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(i++);
        String* s = String::createUTF16(core.get(), c.units.data(), static_cast<int32_t>(c.units.size()),
                                        c.widthRequest, StringStorage::Copied,
                                        c.strict ? TextDecoding::Strict : TextDecoding::Lenient);
        // A width of -1 in the table stands for a refused creation; the remaining checks would
        // read through a null pointer.
        if (c.width < 0) {
            EXPECT_EQ(s, nullptr);
            continue;
        }
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->width(), c.width);
        EXPECT_EQ(unitsOf(s), c.units);
    }
    // createUTF16 notes whether the text is ASCII while it reads it, so the answer is known
    // without a later scan.
    String* ascii = utf16(u"plain");
    EXPECT_TRUE(ascii->isAscii());
    EXPECT_FALSE(utf16(u"pl\u00e4in")->isAscii());
    static const char16_t kUnits[] = u"\u03b1\u03b2";
    // A length of -1 means the text ends at its zero unit, which is why the length below is 2.
    String* st = String::createUTF16(core.get(), kUnits, -1, WidthRequest::Narrowest, StringStorage::Static);
    EXPECT_EQ(st->flags(), String::kKindStatic | String::kWide);
    EXPECT_EQ(st->length(), 2);
}

// Lenient decoding turns a byte that starts no valid sequence into the unit of the same value: C0
// 80 gives the two units U+00C0 and U+0080. Strict decoding refuses the whole text. The 8-bit
// limit differs from UTF-16 input in one place: U+00FF decoded from UTF-8 makes a 16-bit string.
TEST_F(StringTest, UTF8CreationWidthsAndRejections) {
    struct Case {
        std::string bytes;
        WidthRequest widthRequest;
        bool strict;
        std::u16string expected;
        int width;  // -1: null result
    } cases[] = {
        {"\xC3\xBF", kAny, false, u"\u00ff", 1},            // U+00FF from UTF-8 is 16-bit
        {"\xC3\xA9", kAny, false, u"\u00e9", 0},
        {"\x80", kAny, false, u"\u0080", 0},                 // lenient: the byte itself
        {"\x80", kAny, true, u"", -1},
        {"a\xE2\x82\xAC", kAny, true, u"a\u20ac", 1},
        {"a\xE2\x82\xAC", k8Only, true, u"", -1},               // needs 16 bits
        {"\xF0\x9F\x98\x80", kAny, true, u"\xd83d\xde00", 1},
        {"\xED\xA0\x80", kAny, true, u"", -1},               // encoded surrogate: strict rejects
        {"\xED\xA0\x80", kAny, false, u"\xd800", 1},         // lenient: the surrogate itself
        {"\xF4\x90\x80\x80", kAny, true, u"", -1},           // above U+10FFFF
        {"\xF8\x88\x80\x80\x80", kAny, true, u"", -1},
        {"\xC0\x80", kAny, true, u"", -1},                   // overlong
        {"\xC0\x80", kAny, false, u"\u00c0\u0080", 0},
        {"\xE2\x82", kAny, false, u"\u00e2\u0082", 0},       // truncated
        {"\xF0\x9F\x98", kAny, true, u"", -1},
        {"ab", k16, true, u"ab", 1},
        {"", kAny, true, u"", 0},
    };
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(i++);
        String* s = utf8(c.bytes, c.widthRequest, c.strict ? TextDecoding::Strict : TextDecoding::Lenient);
        if (c.width < 0) {
            EXPECT_EQ(s, nullptr);
            continue;
        }
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->width(), c.width);
        EXPECT_EQ(printable(unitsOf(s)), printable(c.expected));
    }
    // A single ASCII character and empty text reach the same core constants here as through
    // createLatin1.
    EXPECT_EQ(utf8("x"), core->charString('x'));
    EXPECT_EQ(utf8(""), core->emptyString());
    static const char kAscii[] = "static ascii";
    String* st =
        String::createUTF8(core.get(), reinterpret_cast<const uint8_t*>(kAscii), -1, WidthRequest::Narrowest, StringStorage::Static, TextDecoding::Strict);
    EXPECT_EQ(st->flags(), String::kKindStatic | String::kAscii);
}

// Every result of the strict and lenient decoders agrees with
// createUTF8 over random byte strings: the counting pass and the decoding pass
// read the same characters.
TEST_F(StringTest, UTF8CreationAgreesWithDecoder) {
    // The fixed seed makes a failing round repeat on the next run. The multiplication wraps at 32
    // bits, and bits 16 to 23 are used because the low bits of such a generator repeat after a
    // short cycle.
    uint32_t seed = 12345;
    auto next = [&] {
        seed = seed * 1103515245 + 12345;
        return (seed >> 16) & 0xFF;
    };
    static const uint8_t kPieces[] = {0x41, 0x80, 0xBF, 0xC2, 0xC3, 0xDF, 0xE0, 0xED, 0xEF, 0xF0, 0xF4, 0xF8, 0xA0, 0x9F};
    for (int round = 0; round < 2000; round++) {
        std::string bytes;
        // This gives 1 to 8 pieces, so empty text is not drawn here; the table in the test above
        // covers it.
        int n = 1 + next() % 8;
        for (int k = 0; k < n; k++)
            bytes.push_back(static_cast<char>(kPieces[next() % sizeof kPieces]));
        for (TextDecoding decoding : {TextDecoding::Lenient, TextDecoding::Strict}) {
            SCOPED_TRACE(testing::Message() << round << (decoding == TextDecoding::Strict ? " strict" : " lenient"));
            const auto* b = reinterpret_cast<const uint8_t*>(bytes.data());
            // With no destination the decoder only counts: it returns the number of units needed,
            // or a negative number if strict decoding refuses the bytes.
            int64_t count = utf8ToUtf16(b, bytes.size(), nullptr, 0, decoding);
            // Asking for 16 bits takes the choice of width out of this comparison, so a null
            // result can only mean that the bytes were refused.
            String* s = utf8(bytes, k16, decoding);
            if (count < 0) {
                EXPECT_EQ(s, nullptr);
                continue;
            }
            ASSERT_NE(s, nullptr);
            // The buffer has exactly the counted size, so a second pass that read other characters
            // than the first would show up as different units.
            std::u16string units(static_cast<size_t>(count), u'\0');
            utf8ToUtf16(b, bytes.size(), units.data(), units.size(), decoding);
            EXPECT_EQ(unitsOf(s), units);
            // The width chosen for -1 holds the same units.
            String* any = utf8(bytes, kAny, decoding);
            // Narrowest can pick either width and so cannot fail on it; once the 16-bit string
            // exists, this one must too.
            ASSERT_NE(any, nullptr);
            EXPECT_EQ(unitsOf(any), units);
        }
    }
}

TEST_F(StringTest, UTF8RoundTrip) {
    const std::u16string texts[] = {u"plain", u"caf\u00e9", u"\u00ff", u"\u20ac\u03b1", u"x\xd83d\xde00y", u""};
    for (const std::u16string& t : texts) {
        SCOPED_TRACE(printable(t));
        // The first call has no destination and returns the byte count; the second fills a buffer
        // of that size. For the empty text the count is 0 and the result is the empty string
        // again.
        int64_t n = utf16ToUtf8(t.data(), t.size(), nullptr, 0);
        std::string bytes(static_cast<size_t>(n), '\0');
        utf16ToUtf8(t.data(), t.size(), reinterpret_cast<uint8_t*>(bytes.data()), bytes.size());
        String* s = utf8(bytes, kAny, TextDecoding::Strict);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(unitsOf(s), t);
    }
}

TEST_F(StringTest, CopyToCore) {
    // The second core shares the collector but has its own constants. Copying "q" therefore has to
    // give that core's character string, or pointer comparisons against its constants would fail.
    StringCore other(gc);
    String* a = utf16(u"\u03b1bc");
    String* b = String::copyToCore(a, &other);
    EXPECT_NE(a, b);
    EXPECT_TRUE(a->equals(b));
    EXPECT_EQ(b->width(), 1);
    String* c = String::copyToCore(latin1("xyz"), &other);
    EXPECT_TRUE(c->equalsLatin1("xyz"));
    EXPECT_EQ(String::copyToCore(latin1("q"), &other), other.charString('q'));
}

// ---- appending ----

TEST_F(StringTest, AppendInPlaceKeepsEveryStringOnTheBuffer) {
    String* abc = latin1("abc");
    // The two appends below need one unit of room each. Without spare room they would copy, and
    // the master checks would fail for the wrong reason.
    ASSERT_GT(abc->spare(), 2u);
    // With a null string argument, the characters come from the pointer, count and width that
    // follow it.
    String* abcd = String::appendChars(core.get(), abc, nullptr, "d", 1, kWidth8);
    EXPECT_TRUE(abcd->isDependent());
    EXPECT_EQ(abcd->master(), abc);
    EXPECT_TRUE(abcd->equalsLatin1("abcd"));
    String* abcde = String::appendChars(core.get(), abcd, nullptr, "e", 1, kWidth8);
    // The master is abc and not abcd: dependents hang directly from the string that owns the
    // buffer and do not form chains.
    EXPECT_EQ(abcde->master(), abc);
    EXPECT_TRUE(abcde->equalsLatin1("abcde"));
    // abc's used tail is no longer empty: appending to it copies.
    String* abcx = String::appendChars(core.get(), abc, nullptr, "x", 1, kWidth8);
    EXPECT_NE(abcx->master(), abc);
    EXPECT_TRUE(abcx->equalsLatin1("abcx"));
    // The older strings are read again because a wrong in-place write would damage them and not
    // the new string.
    EXPECT_TRUE(abc->equalsLatin1("abc"));
    EXPECT_TRUE(abcd->equalsLatin1("abcd"));
    EXPECT_TRUE(abcde->equalsLatin1("abcde"));
    // abcd no longer ends the buffer's used part either.
    String* abcdy = String::appendChars(core.get(), abcd, nullptr, "y", 1, kWidth8);
    EXPECT_NE(abcdy->master(), abc);
    EXPECT_TRUE(abcdy->equalsLatin1("abcdy"));
    EXPECT_TRUE(abcde->equalsLatin1("abcde"));
}

// An 8-bit buffer cannot take a Greek letter, so the result gets a 16-bit buffer of its own
// instead of becoming dependent. The ASCII flag is dropped by joining even when both halves are
// ASCII, so a clear flag means "not known" and not "contains other characters".
TEST_F(StringTest, AppendWidensAndClearsAscii) {
    String* a = utf16(u"ab");
    EXPECT_TRUE(a->isAscii());
    String* wide = String::concatStrings(core.get(), a, utf16(u"\u03b1"));
    EXPECT_EQ(wide->width(), 1);
    EXPECT_FALSE(wide->isDependent());
    EXPECT_EQ(unitsOf(wide), std::u16string(u"ab\u03b1"));
    String* c = String::concatStrings(core.get(), utf16(u"xy"), utf16(u"zw"));
    EXPECT_FALSE(c->isAscii());
    // 8-bit characters appended to a 16-bit string are widened in place.
    String* w2 = String::appendString(core.get(), wide, latin1("\xE9q"));
    EXPECT_EQ(unitsOf(w2), std::u16string(u"ab\u03b1\u00e9q"));
}

// Joining with null or empty text returns the other string itself, with no copy. One character
// added to the empty string gives the core's constant for it.
TEST_F(StringTest, ConcatenationRules) {
    String* x = latin1("xyz");
    EXPECT_EQ(String::concatStrings(core.get(), nullptr, x), x);
    EXPECT_EQ(String::concatStrings(core.get(), core->emptyString(), x), x);
    EXPECT_EQ(String::appendString(core.get(), x, nullptr), x);
    EXPECT_EQ(String::appendString(core.get(), x, core->emptyString()), x);
    EXPECT_EQ(String::appendChars(core.get(), core->emptyString(), nullptr, "k", 1, kWidth8), core->charString('k'));
}

// A loop of appends against std::u16string, mixing widths, with every
// intermediate string checked at the end.
TEST_F(StringTest, AppendLoopMatchesReference) {
    std::vector<String*> built;
    std::vector<std::u16string> expected;
    String* s = core->emptyString();
    std::u16string ref;
    for (int i = 0; i < 600; i++) {
        std::u16string piece;
        // The first 16-bit piece comes at i = 50. Until then the string is 8-bit and grows by
        // short runs and Latin-1 pieces; from then on it stays 16-bit and the narrow pieces are
        // widened into it.
        if (i % 97 == 50)
            piece = u"\u03a9";
        else if (i % 7 == 3)
            piece = u"\u00e9t\u00e9";
        else
            piece = std::u16string(1 + i % 5, static_cast<char16_t>('a' + i % 26));
        String* p = utf16(piece);
        s = String::concatStrings(core.get(), s, p);
        ref += piece;
        // The intermediate strings are kept because many share a buffer with later ones, and they
        // are read again only after the loop.
        built.push_back(keep(s));
        expected.push_back(ref);
        if (i % 50 == 0) {
            // Branch off an older string: never disturbs the later ones.
            String* branch = String::concatStrings(core.get(), built[i / 2], utf16(u"#"));
            // At i = 100 this appends to the string from round 50. Later text already follows that
            // one, so the append has to copy.
            EXPECT_EQ(unitsOf(branch), expected[i / 2] + u"#");
        }
    }
    // Checking at the end catches an append that wrote over the text of an earlier string in the
    // same buffer.
    for (size_t i = 0; i < built.size(); i++)
        ASSERT_EQ(unitsOf(built[i]), expected[i]) << i;
}

// A string one owner keeps to itself grows in place while its buffer has
// room behind it, and refuses (changing nothing) when another string on the
// buffer ends at or after it, when the buffer is full, when the characters
// are wider, and for strings whose characters it does not own.
TEST_F(StringTest, AppendInPlaceOnlyBehindTheLastString) {
    String* own = String::create(core->gc(), "abcd", 4, kWidth8, AsciiContent::AllAscii, 16);
    ASSERT_FALSE(own->isDependent());
    EXPECT_TRUE(own->isAscii());
    // The room is read back, not taken to be 16, as the block may hold more than was asked for.
    uint32_t spare = own->spare();
    // The appends below use five units before the fill: "ef", "g" and "hi". More than four free
    // units are needed for them to stay in this buffer.
    ASSERT_GT(spare, 4u);
    EXPECT_TRUE(own->appendInPlace("ef", 2, kWidth8));
    EXPECT_TRUE(own->equalsLatin1("abcdef"));
    EXPECT_EQ(own->spare(), spare - 2);
    EXPECT_FALSE(own->isAscii());  // what was known of the old text is dropped
    EXPECT_FALSE(own->appendInPlace(u"\u03b1", 1, kWidth16));  // wider: a new string is needed
    EXPECT_TRUE(own->equalsLatin1("abcdef"));
    // A dependent string on the buffer's end grows; its master does not move.
    String* dep = String::appendChars(core.get(), own, nullptr, "g", 1, kWidth8);
    ASSERT_EQ(dep->master(), own);
    EXPECT_TRUE(dep->appendInPlace("hi", 2, kWidth8));
    EXPECT_TRUE(dep->equalsLatin1("abcdefghi"));
    EXPECT_TRUE(own->equalsLatin1("abcdef"));
    // own no longer ends the used part: it must not write over dep's text.
    EXPECT_FALSE(own->appendInPlace("X", 1, kWidth8));
    EXPECT_TRUE(dep->equalsLatin1("abcdefghi"));
    // A substring in the middle cannot grow either.
    String* mid = dep->substring(core.get(), 2, 5);
    EXPECT_FALSE(mid->appendInPlace("Y", 1, kWidth8));
    EXPECT_TRUE(dep->equalsLatin1("abcdefghi"));
    // Filling the room exactly, then one more.
    uint32_t room = dep->master()->spare();
    std::string fill(room, 'z');
    EXPECT_TRUE(dep->appendInPlace(fill.data(), int32_t(room), kWidth8));
    // dep held nine units before the fill, so its length is now 9 plus the whole room, and a
    // single further unit has to be refused.
    EXPECT_EQ(dep->length(), int32_t(9 + room));
    EXPECT_FALSE(dep->appendInPlace("!", 1, kWidth8));
    // Characters the string does not own.
    String* lit = String::createLatin1(core.get(), "static text", -1, WidthRequest::Narrowest, StringStorage::Static);
    EXPECT_FALSE(lit->appendInPlace("?", 1, kWidth8));
    EXPECT_TRUE(lit->equalsLatin1("static text"));
    // 16-bit text takes 8-bit characters.
    String* wide = String::concatStrings(core.get(), utf16(u"\u03b1"), utf16(u"\u03b2"));
    EXPECT_TRUE(wide->appendInPlace("k", 1, kWidth8));
    EXPECT_EQ(unitsOf(wide), std::u16string(u"\u03b1\u03b2k"));
    // Turning poisoning on also stops in-place growth of a string made before, although the same
    // call worked one step earlier.
    String::setPoisonStrings(true);
    EXPECT_FALSE(wide->appendInPlace("m", 1, kWidth8));
}

// With poisoning on, appends and substrings copy their characters. Sharing a buffer would make one
// string's memory depend on another's.
TEST_F(StringTest, PoisonedStringsNeverShareBuffers) {
    String::setPoisonStrings(true);
    String* abc = latin1("abcdef");
    EXPECT_EQ(abc->kind(), String::kKindPoisoned);
    String* abcd = String::appendChars(core.get(), abc, nullptr, "g", 1, kWidth8);
    EXPECT_FALSE(abcd->isDependent());
    String* sub = abc->substring(core.get(), 1, 4);
    EXPECT_FALSE(sub->isDependent());
    EXPECT_TRUE(sub->equalsLatin1("bcd"));
}

// ---- substrings ----

TEST_F(StringTest, SubstringSharesTheMaster) {
    String* s = latin1("hello world");
    s->keepAlive();
    // The end is exclusive. The full range returns s itself, a range whose end is not after its
    // start gives the empty constant without swapping the two, and a single ASCII unit gives the
    // core's character string.
    EXPECT_EQ(s->substring(core.get(), 0, 11), s);
    EXPECT_EQ(s->substring(core.get(), 5, 5), core->emptyString());
    EXPECT_EQ(s->substring(core.get(), 7, 3), core->emptyString());
    EXPECT_EQ(s->substring(core.get(), 4, 5), core->charString('o'));
    String* world = s->substring(core.get(), 6, 11);
    EXPECT_EQ(world->master(), s);
    // The offsets count from world, so units 1 to 3 of "world" are units 7 to 9 of s, and the new
    // string points there directly.
    String* orl = world->substring(core.get(), 1, 4);
    EXPECT_EQ(orl->master(), s);  // never a dependent master
    EXPECT_TRUE(orl->equalsLatin1("orl"));
    String* wide = utf16(u"\u03b1\u03b2\u03b3\u03b4");
    String* mid = wide->substring(core.get(), 1, 3);
    EXPECT_EQ(unitsOf(mid), std::u16string(u"\u03b2\u03b3"));
}

TEST_F(StringTest, SubstringTakesAsciiFromItsSourceNotTheMaster) {
    String* m = utf16(u"abc");
    ASSERT_TRUE(m->isAscii());
    // In place: é lands behind the master's own characters.
    String* grown = String::appendChars(core.get(), m, nullptr, "\xE9", 1, kWidth8);
    ASSERT_EQ(grown->master(), m);
    // The tail is "bc" plus the accented letter. Its master abc is still flagged ASCII, so taking
    // the flag from the master would be wrong; it has to come from grown.
    String* tail = grown->substring(core.get(), 1, 4);
    EXPECT_FALSE(tail->isAscii());
    EXPECT_TRUE(m->substring(core.get(), 1, 3)->isAscii());
}

TEST_F(StringTest, MakeDynamicAndDetach) {
    String* s = latin1("a master string long enough for a short name to be detached from it");
    String* sub = s->substring(core.get(), 2, 6);
    // Copying out a four-unit name lets the long master be collected; otherwise a short interned
    // name would keep the whole buffer alive.
    sub->detachInterned();  // far shorter than its master
    EXPECT_TRUE(sub->isDynamic());
    EXPECT_TRUE(sub->equalsLatin1("mast"));
    String* near = s->substring(core.get(), 1, s->length());
    // This substring covers all but one unit of its master. A copy would save next to nothing, so
    // it stays dependent.
    near->detachInterned();
    EXPECT_TRUE(near->isDependent());
    static char bytes[] = "pool bytes";
    String* st = String::createLatin1(core.get(), bytes, -1, WidthRequest::Narrowest, StringStorage::Static);
    static char elsewhere[4];
    // Only a string whose characters lie in the given range is copied out. This buffer does not
    // hold them, so the string stays static.
    st->detachFromRange(elsewhere, sizeof elsewhere);
    EXPECT_TRUE(st->isStatic());
    st->detachFromRange(bytes, sizeof bytes);
    EXPECT_TRUE(st->isDynamic());
    // Overwriting the old bytes proves that the string now reads its own copy. An owner of static
    // text has to detach strings like this before its bytes change or go away.
    bytes[0] = 'X';
    EXPECT_TRUE(st->equalsLatin1("pool bytes"));
    // A null range matches any string that does not own its characters, so this dependent gets a
    // buffer of its own and lets go of its master.
    near->detachFromRange(nullptr, 0);
    EXPECT_TRUE(near->isDynamic());
    EXPECT_EQ(near->master(), nullptr);
    EXPECT_EQ(near->length(), s->length() - 1);
}

// ---- comparison and search ----

TEST_F(StringTest, Compare) {
    // The sign tells how the other text stands to abd: "abc" is less, so the result is -1. A
    // length of 0 means up to the end, and 3 cuts "abde" down to an equal "abd". A start at or
    // past the end compares as empty text and gives -1, not an error.
    String* abd = latin1("abd");
    struct Case {
        const char* other;
        int32_t start, length, expected;
    } cases[] = {
        {"abc", 0, 0, -1},   // 'c' - 'd'
        {"abd", 0, 0, 0},
        {"ab", 0, 0, -1},    // shorter
        {"abde", 0, 0, 1},   // longer
        {"abde", 0, 3, 0},
        {"xabd", 1, 0, 0},
        {"xabd", 4, 0, -1},  // start at the end
        {"xabd", 9, 0, -1},
        {"b", 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.other);
        EXPECT_EQ(abd->compare(latin1(c.other), c.start, c.length), c.expected);
    }
    EXPECT_EQ(abd->compare(abd, 0, 0), 0);
}

TEST_F(StringTest, Equality) {
    // Equality goes by units, so a Latin-1 string equals a UTF-16 one with the same text whatever
    // width either is stored in.
    EXPECT_TRUE(latin1("\xE9t\xE9")->equals(utf16(u"\u00e9t\u00e9")));
    EXPECT_TRUE(utf16(u"\u00e9t\u00e9")->equals(String::createLatin1(core.get(), "\xE9t\xE9", 3, WidthRequest::Force16Bit)));
    EXPECT_FALSE(latin1("ab")->equals(latin1("abc")));
    // Two nulls are equal, but a null and a string are not; this form takes null on either side.
    EXPECT_TRUE(String::equalsNullable(nullptr, nullptr));
    EXPECT_FALSE(String::equalsNullable(latin1("a"), nullptr));
    EXPECT_TRUE(utf16(u"\u03b1z")->equalsUTF16(u"\u03b1z", 2));
    EXPECT_FALSE(latin1("xy")->equalsLatin1("xyz"));
}

TEST_F(StringTest, TableAgainstNode) {
    auto rows = readTable(tuvo::test::testDataPath("TUVO_CORE_TEST_DATA") + "/string-ops.tsv");
    // The lower bound on the row count keeps a cut-off or empty file from passing with nothing
    // compared.
    ASSERT_GT(rows.size(), 1000u);
    // The same texts come back in many rows, so both forms of a text are made once and kept for
    // the whole test.
    std::map<std::u16string, std::pair<String*, String*>> strings;
    auto both = [&](const std::u16string& t) {
        auto it = strings.find(t);
        if (it != strings.end())
            return it->second;
        // The text itself, and the same text as a dependent string inside a
        // longer one.
        String* plain = keep(utf16(t));
        String* outer = utf16(u"<<" + t + u">>");
        // For the text "abc" this takes units 2 to 4 of "<<abc>>". The brackets are there to be
        // found if an operation reads past the window. Empty and one-character texts may come back
        // as core constants instead of dependents.
        String* dependent = keep(outer->substring(core.get(), 2, 2 + static_cast<int32_t>(t.size())));
        strings[t] = {plain, dependent};
        return strings[t];
    };
    for (const auto& r : rows) {
        // The columns are the operation, the text, two arguments and the expected result. For the
        // searches the first argument is the text to look for; for the others both are numbers.
        ASSERT_EQ(r.size(), 5u);
        const std::string& op = r[0];
        std::u16string text = unescape(r[1]);
        auto [plain, dependent] = both(text);
        for (String* s : {plain, dependent}) {
            SCOPED_TRACE(testing::Message() << op << " " << r[1] << " " << r[2] << " " << r[3]);
            if (op == "indexOf" || op == "lastIndexOf") {
                String* sub = both(unescape(r[2])).first;
                int32_t expected = std::stoi(r[4]);
                // A dash in the start column means that the call is made without a start, which
                // tests the default argument.
                if (op == "indexOf")
                    EXPECT_EQ(r[3] == "-" ? s->indexOf(sub) : s->indexOf(sub, std::stoi(r[3])), expected);
                else
                    EXPECT_EQ(s->lastIndexOf(sub, std::stoi(r[3])), expected);
            } else {
                int32_t a = std::stoi(r[2]), b = std::stoi(r[3]);
                String* result = op == "substring" ? s->substring(core.get(), a, b)
                                 : op == "substr"  ? s->substr(core.get(), a, b)
                                                   : s->slice(core.get(), a, b);
                EXPECT_EQ(printable(unitsOf(result)), printable(unescape(r[4])));
            }
        }
    }
}

TEST_F(StringTest, SearchHelpers) {
    // The units are numbered 0 to 11, with the comma at 5 and "World" at 7 to 11. The last two
    // arguments of indexOfLatin1 are the start and the exclusive end of the window. An end of 100
    // is cut to the length, while an end of 11 leaves the final d outside and hides the word.
    String* s = latin1("Hello, World");
    EXPECT_EQ(s->indexOfLatin1("o", -1, 0, 100), 4);
    EXPECT_EQ(s->indexOfLatin1("o", -1, 5, 100), 8);
    EXPECT_EQ(s->indexOfLatin1("World", -1, 0, 11), -1);  // window too short
    // Empty text is found at the start of the window as long as the window holds at least one
    // unit.
    EXPECT_EQ(s->indexOfLatin1("", 0, 3, 5), 3);
    EXPECT_EQ(s->indexOfLatin1("", 0, 5, 5), -1);        // empty window
    EXPECT_EQ(s->indexOfChar(','), 5);
    EXPECT_EQ(s->indexOfChar('H', 1), -1);
    EXPECT_EQ(s->indexOfChar('d', 0, 11), -1);
    EXPECT_TRUE(s->matchesLatin1At("World", -1, 7));
    // The text would need one unit more than the string has left, which is a plain mismatch and
    // must not read past the end.
    EXPECT_FALSE(s->matchesLatin1At("Worlds", -1, 7));
    EXPECT_FALSE(s->matchesLatin1At("", 0, 12));
    // A negative position counts as 0, so "Hell" matches at the front.
    EXPECT_TRUE(s->matchesLatin1At("Hell", -1, -3));
    EXPECT_TRUE(s->matchesLatin1AtIgnoreCase("hELLO", -1, 0));
    EXPECT_FALSE(s->matchesLatin1AtIgnoreCase("hELLa", -1, 0));
    EXPECT_TRUE(latin1(" \t\r\n")->isXmlWhitespace());
    EXPECT_TRUE(core->emptyString()->isXmlWhitespace());
    EXPECT_FALSE(latin1(" x ")->isXmlWhitespace());
    EXPECT_EQ(latin1("abc")->indexOf(nullptr), -1);
    // A negative start finds nothing, not even a match at index 0.
    EXPECT_EQ(latin1("abc")->lastIndexOf(latin1("a"), -1), -1);
}

// ---- hashing ----

TEST_F(StringTest, HashFormsAgree) {
    // The hash depends on the text and not on how it is stored, so equal strings of different
    // width land in the same place in a hash table. The texts include numbers and one longer than
    // sixteen units.
    const char* texts[] = {"", "0", "7", "42", "4294967295", "hello", "a much longer text than sixteen units"};
    for (const char* t : texts) {
        SCOPED_TRACE(t);
        uint32_t h = String::hashLatin1(t, -1);
        EXPECT_EQ(latin1(t)->hash(), h);
        std::u16string wide(t, t + std::strlen(t));
        EXPECT_EQ(String::hashUTF16(wide.data(), static_cast<int32_t>(wide.size())), h);
        EXPECT_EQ(String::createLatin1(core.get(), t, -1, WidthRequest::Force16Bit)->hash(), h);
    }
    // hashUint has to give the hash of the decimal text, so that a number can be looked up under
    // its name without building the string.
    for (uint32_t v : {0u, 1u, 9u, 10u, 12345u, 4294967295u})
        EXPECT_EQ(String::hashUint(v), String::hashLatin1(std::to_string(v).c_str(), -1)) << v;
    // The step itself: h = (h >> 28) ^ (h << 4) ^ c, arithmetic shift.
    uint32_t h = 0;
    // After "a" h is 0x61, and "b" makes it 0x610 ^ 0x62 = 0x672. The top bits are zero until
    // seven characters are in, so the fold first matters at the eighth; the ten characters here
    // are enough to reach it.
    for (char c : std::string("abcdefghij"))
        h = static_cast<uint32_t>(static_cast<int32_t>(h) >> 28) ^ (h << 4) ^ static_cast<uint8_t>(c);
    EXPECT_EQ(String::hashLatin1("abcdefghij", -1), h);
    // The byte is taken as unsigned. Sign extension would give 0xFFFFFFE9 here, and a different
    // hash from the 16-bit form of the same text.
    EXPECT_EQ(String::hashLatin1("\xE9", 1), 0xE9u);
}

// ---- names ----

// 8-bit searches against std::string::find and rfind over texts of a small alphabet
// (many near matches) and every length up to past a few 16-unit blocks:
// needles at the very ends, overlapping and unmatched, from every start, in
// a text that is a window into a longer string and in a copy of its own.
TEST_F(StringTest, IndexOfAgreesWithFindAcrossBlocks) {
    std::mt19937 random(11);
    for (int round = 0; round < 3000; ++round) {
        int length = int(random() % 70);
        std::string text;
        // Odd rounds draw from all four characters, even ones only from the first two, which are
        // both a. Even rounds thus search runs of a single letter, where matches overlap at nearly
        // every position.
        for (int i = 0; i < length; ++i)
            text += "aab\xe9"[random() % (round % 2 ? 4 : 2)];
        // The text is framed by other letters from the needles. A search that reads past the
        // window's end can complete a match with the "ab" behind it, which the copy without a
        // frame would not show.
        std::string padded = "bb" + text + "ab";
        String* whole = latin1(padded.c_str());
        String* window = whole->substring(core.get(), 2, 2 + length);
        String* own = latin1(text.c_str());
        for (int tries = 0; tries < 6; ++tries) {
            int n = 1 + int(random() % 20);
            std::string needle;
            // Half of the needles are cut from the text, so they do occur in it. Near the end
            // substr returns fewer than n characters, which puts needles right at the end. The
            // rest are random and often do not occur.
            if (tries < 3 && length > 0) {
                int from = int(random() % uint32_t(length));
                needle = text.substr(size_t(from), size_t(n));
            } else {
                for (int i = 0; i < n; ++i)
                    needle += "ab"[random() % 2];
            }
            String* sub = latin1(needle.c_str());
            // The start runs to one past the length, so both searches also get a start behind the
            // last unit. The forward one finds nothing there; the backward one begins at the last
            // place where the needle fits.
            for (int start = 0; start <= length + 1; ++start) {
                size_t at = text.find(needle, size_t(std::min(start, length)));
                int32_t expected = at == std::string::npos ? -1 : int32_t(at);
                ASSERT_EQ(window->indexOf(sub, start), expected) << text << " / " << needle << " from " << start;
                ASSERT_EQ(own->indexOf(sub, start), expected) << text << " / " << needle << " from " << start;
                at = text.rfind(needle, size_t(start));
                expected = at == std::string::npos ? -1 : int32_t(at);
                ASSERT_EQ(window->lastIndexOf(sub, start), expected) << text << " / " << needle << " back from " << start;
            }
            // std::string has no negative start to compare with, so this case is checked on its
            // own.
            ASSERT_EQ(own->lastIndexOf(sub, -1), -1);
        }
    }
}

// An index is plain decimal text without sign or leading zero, up to 4294967294; one more is no
// longer an index. The small-integer form ends earlier, at 268435455, which is 2^28 - 1, so
// 268435456 is an index without being a small integer.
TEST_F(StringTest, IndexAndSmallIntNames) {
    struct Case {
        const char* text;
        bool index;
        bool smallInt;
        uint32_t value;
    } cases[] = {
        {"0", true, true, 0},
        {"01", false, false, 0},
        {"-1", false, false, 0},
        {"+1", false, false, 0},
        {"", false, false, 0},
        {"4294967294", true, false, 4294967294u},
        {"4294967295", false, false, 0},
        {"268435455", true, true, 268435455},
        {"268435456", true, false, 268435456},
        {"12345678901", false, false, 0},
        {"12a", false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Both answers are cached in the string, so each order gets its own string: the first
        // question must not leave a cache that makes the second one wrong.
        for (int order = 0; order < 2; order++) {
            String* s = String::createLatin1(core.get(), c.text, -1, WidthRequest::Narrowest, StringStorage::Static);
            if (s == core->emptyString() || s->length() == 1)
                s = String::createLatin1(core.get(), c.text, -1, WidthRequest::Force16Bit);  // a fresh string, not a constant
            for (int round = 0; round < 2; round++) {  // the second round reads the caches
                uint32_t v = 0;
                if (order == 0) {
                    EXPECT_EQ(s->parseIndex(v), c.index);
                    // The word 0 means "no small integer". It cannot be mistaken for the number
                    // zero, whose word is 6.
                    EXPECT_EQ(s->toSmallIntValue(), c.smallInt ? uintToValue(c.value) : 0);
                } else {
                    EXPECT_EQ(s->toSmallIntValue(), c.smallInt ? uintToValue(c.value) : 0);
                    EXPECT_EQ(s->parseIndex(v), c.index);
                }
                // v carries a number only when the text is an index, so it is not looked at
                // otherwise.
                if (c.index) {
                    EXPECT_EQ(v, c.value);
                }
            }
        }
    }
}

// ---- numbers ----

TEST_F(StringTest, ToNumber) {
    // Some rules here differ from what one might expect. An exponent sign with no digits is
    // refused, while "1e" reads as 1. U+3000 counts as whitespace but U+00A0 does not, and
    // "Infinity" needs its capital. The twenty-digit number must round to the nearest double.
    struct Case {
        std::u16string text;
        double expected;
    } cases[] = {
        {u"", 0},
        {u"   ", 0},
        {u" 12 ", 12},
        {u"12px", NAN},
        {u"0x1A", 26},
        {u"1e", 1},
        {u"1e-", NAN},
        {u"Infinity", INFINITY},
        {u"-Infinity", -INFINITY},
        {u"infinity", NAN},
        {u"\u00a012", NAN},
        {u"\u300012", 12},
        {u"12345678901234567890", 12345678901234567168.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(printable(c.text));
        double d = utf16(c.text)->toNumber();
        // NaN is unequal to itself, so an expected NaN needs a branch of its own.
        if (std::isnan(c.expected))
            EXPECT_TRUE(std::isnan(d));
        else
            EXPECT_EQ(d, c.expected);
    }
    double out = 0;
    // In prefix mode the text after the number is ignored, but there must be a number at the
    // front; the return value tells the two cases apart.
    EXPECT_TRUE(latin1("3.14abc")->parseDecimal(out, ParseExtent::Prefix));
    EXPECT_EQ(out, 3.14);
    EXPECT_FALSE(latin1("abc")->parseDecimal(out, ParseExtent::Prefix));
    EXPECT_EQ(latin1("ff")->parseInteger(16, ParseExtent::WholeText), 255);
    // Radix 0 does not mean 16, so the hexadecimal letters are no digits here and the result is
    // NaN.
    EXPECT_TRUE(std::isnan(latin1("ff")->parseInteger(0, ParseExtent::WholeText)));
    // The result is the index of the first unit that is not whitespace, counted from the front of
    // the string, or the length if there is none.
    EXPECT_EQ(latin1("  x")->skipWhitespace(0), 2);
    EXPECT_EQ(latin1("   ")->skipWhitespace(1), 3);
}

// ---- case mapping ----

TEST_F(StringTest, CaseChangeEdgeCases) {
    String* ff = String::createLatin1(core.get(), "\xFF", 1);
    // The capital of U+00FF is U+0178, which does not fit 8 bits, so an 8-bit string can have a
    // 16-bit upper case.
    String* upper = ff->toUpperCase(core.get());
    EXPECT_EQ(upper->width(), 1);
    EXPECT_EQ(unitsOf(upper), std::u16string(u"\u0178"));
    String* micro = String::createLatin1(core.get(), "\xB5", 1);
    // 0xB5 is treated as having no capital, so the string itself is returned and not a copy.
    EXPECT_EQ(micro->toUpperCase(core.get()), micro);
    String* lowerInput = String::createLatin1(core.get(), "a\xFF", 2);
    // Text that is already lower case is returned as it is, even with 0xFF in it. Only when a unit
    // changes, as in the next case, is a new string made, and then 0xFF makes it 16-bit.
    EXPECT_EQ(lowerInput->toLowerCase(core.get()), lowerInput);
    String* mixed = String::createLatin1(core.get(), "A\xFF", 2);
    String* lowered = mixed->toLowerCase(core.get());
    EXPECT_EQ(lowered->width(), 1);  // 0xFF present: the result is 16-bit
    EXPECT_EQ(unitsOf(lowered), std::u16string(u"a\u00ff"));
    EXPECT_EQ(core->emptyString()->toUpperCase(core.get()), core->emptyString());
    EXPECT_EQ(unitsOf(latin1("Hello \xC9t\xE9")->toUpperCase(core.get())), std::u16string(u"HELLO \u00c9T\u00c9"));
    // The columns are the unit, its upper case and its lower case. Some mappings go only one way:
    // 0x03C2 becomes 0x03A3 in upper case, but is its own lower case. A surrogate such as 0xD800
    // maps to itself.
    struct Case {
        char16_t unit;
        char16_t upper, lower;
    } cases[] = {
        {0x0130, 0x0130, 0x0069}, {0x03F2, 0x03A3, 0x03F2}, {0x03F4, 0x03F4, 0x03B8},
        {0x10A0, 0x10A0, 0x10D0}, {0x10D0, 0x10D0, 0x10D0}, {0x2132, 0x2132, 0x2132},
        {0x13A0, 0x13A0, 0x13A0}, {0x03D8, 0x03D8, 0x03D9}, {0x03D9, 0x03D8, 0x03D9},
        {0x048A, 0x048A, 0x048B}, {0x04F7, 0x04F6, 0x04F7}, {0xD800, 0xD800, 0xD800},
        {0x03C2, 0x03A3, 0x03C2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.unit));
        EXPECT_EQ(toUpperCaseUnit(c.unit), c.upper);
        EXPECT_EQ(toLowerCaseUnit(c.unit), c.lower);
    }
}

// 8-bit ASCII text, flagged ASCII or not, changes case as its units map one
// by one (the unit maps are checked against the Unicode data below); text
// that needs no change is returned as it is.
TEST_F(StringTest, AsciiCaseChangeMatchesUnitMaps) {
    std::string all;
    for (int c = 1; c < 0x80; c++)
        all += char(c);
    // The characters @, [, ` and { stand directly beside the letter ranges, where a range test
    // that is off by one would change them.
    std::vector<std::string> texts = {all, "a", "Z", "@", "[", "`", "{", "name49", "NAME49", "mIxEd Case 123 ~"};
    for (int c = 0; c < 0x80; c++)
        texts.push_back(std::string("q") + char(c) + "Q");
    for (const std::string& text : texts) {
        for (bool flagged : {false, true}) {
            // The size is passed because one text has a zero byte between q and Q, and measuring
            // would stop there.
            String* s = String::createLatin1(core.get(), text.data(), int32_t(text.size()));
            if (flagged)
                s->markAscii();
            for (bool up : {true, false}) {
                SCOPED_TRACE(text + (flagged ? " flagged" : "") + (up ? " upper" : " lower"));
                std::u16string expected;
                for (char c : text)
                    expected += char16_t(up ? toUpperCaseUnit(uint8_t(c)) : toLowerCaseUnit(uint8_t(c)));
                String* changed = up ? s->toUpperCase(core.get()) : s->toLowerCase(core.get());
                EXPECT_EQ(unitsOf(changed), expected);
                EXPECT_EQ(changed->width(), 0);
                // The string itself comes back exactly when nothing changed: "name49" returns
                // itself for lower case and a new string for upper case.
                EXPECT_EQ(changed == s, expected == unitsOf(s));
            }
        }
    }
}

// The mappings against Debian's Unicode character database: every unit
// U+0000 to U+FFFF whose mapping both ends existed in Unicode 3.1
// (DerivedAge.txt) maps as UnicodeData.txt says; units whose current mapping
// names a later character have none; the listed 3.1 differences are checked
// above and skipped here.
TEST(CaseMappingTest, MatchesUnicodeData) {
    std::string dir = TUVO_UNICODE_DATA;
    std::ifstream ageFile(dir + "/DerivedAge.txt");
    std::ifstream dataFile(dir + "/UnicodeData.txt");
    ASSERT_TRUE(ageFile && dataFile) << "install unicode-data (scripts/install-deps)";
    // Units that the file does not list keep the age 9999 and so count as newer than 3.1.
    std::vector<int> age(0x10000, 9999);
    std::string line;
    while (std::getline(ageFile, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        unsigned lo, hi, major, minor;
        // A line names either a range or one code point. The range form is tried first; if it does
        // not match, the single form is read and the comma expression sets hi to lo, so both end
        // in the same loop.
        if (std::sscanf(line.c_str(), "%x..%x ; %u.%u", &lo, &hi, &major, &minor) == 4 ||
            (std::sscanf(line.c_str(), "%x ; %u.%u", &lo, &major, &minor) == 3 && (hi = lo, true))) {
            for (unsigned c = lo; c <= hi && c < 0x10000; c++)
                age[c] = static_cast<int>(major * 100 + minor);
        }
    }
    // Ages are stored as major * 100 + minor, so 3.1 is 301 and 3.2 is 302. The range test comes
    // first because code points above 0xFFFF would index past the table.
    auto old = [&](unsigned c) { return c < 0x10000 && age[c] <= 301; };
    std::vector<uint32_t> upper(0x10000), lower(0x10000);
    // A unit with no mapping in the data maps to itself, which is also what the functions return
    // for it.
    for (uint32_t c = 0; c < 0x10000; c++)
        upper[c] = lower[c] = c;
    while (std::getline(dataFile, line)) {
        std::vector<std::string> f;
        std::stringstream ss(line);
        std::string field;
        while (std::getline(ss, field, ';'))
            f.push_back(field);
        // getline gives no field behind a trailing semicolon, so the number of fields varies, and
        // it is checked before fields 12 and 13, the upper and lower case, are read.
        if (f.size() < 13)
            continue;
        unsigned c = std::stoul(f[0], nullptr, 16);
        if (!old(c))
            continue;
        // The target has to be old too; a mapping to a character added after 3.1 is dropped and
        // the unit keeps itself.
        if (!f[12].empty() && old(std::stoul(f[12], nullptr, 16)))
            upper[c] = std::stoul(f[12], nullptr, 16);
        if (f.size() > 13 && !f[13].empty() && old(std::stoul(f[13], nullptr, 16)))
            lower[c] = std::stoul(f[13], nullptr, 16);
    }
    // For these units the expected result differs from the data file: 0xB5 has no capital here,
    // and 0x3F2 maps to 0x3A3.
    auto deliberate = [](uint32_t c) {
        return c == 0xB5 || c == 0x3D8 || c == 0x3D9 || c == 0x48A || c == 0x48B || c == 0x4F6 || c == 0x4F7 ||
               c == 0x3F2 || (c >= 0x10A0 && c <= 0x10C5);
    };
    int checked = 0;
    for (uint32_t c = 0; c < 0x10000; c++) {
        if (deliberate(c))
            continue;
        ASSERT_EQ(toUpperCaseUnit(c), upper[c]) << std::hex << c;
        ASSERT_EQ(toLowerCaseUnit(c), lower[c]) << std::hex << c;
        // Only units that have a mapping are counted. Data that parsed to nothing would make all
        // units map to themselves, and the bound after the loop would then fail.
        if (upper[c] != c || lower[c] != c)
            checked++;
    }
    EXPECT_GT(checked, 1000);
}

}  // namespace
}  // namespace tuvo::test

namespace tuvo::test {
namespace {

// Strings reachable only through dependents survive collections and reaps:
// the dependent holds its master, a dynamic string its buffer.
__attribute__((noinline)) String* buildThroughDependents(StringCore* core) {
    // The text has 36 characters and the loop adds 400, moving to new buffers as the room runs
    // out. The pointers to these strings live only in this frame, so after the return just the
    // substring leads to its master.
    String* big = String::createLatin1(core, "0123456789abcdefghijklmnopqrstuvwxyz", -1, WidthRequest::Narrowest, StringStorage::Copied);
    String* grown = big;
    for (int i = 0; i < 200; i++)
        grown = String::appendChars(core, grown, nullptr, "+-", 2, kWidth8);
    return grown->substring(core, 30, 240);
}

// The volatile store keeps the compiler from dropping the garbage strings as unused.
String* volatile sink = nullptr;

// A short dynamic string is one collected item holding its characters; a
// longer one, or one made while poisoning, keeps its buffer apart. Either
// way the collector's live bytes grow by exactly what the string reports,
// and the spare room behind the characters takes appends in place up to the
// item's end.
TEST_F(StringTest, ShortStringsHoldTheirCharactersInTheirOwnItem) {
    struct Case {
        int32_t length;
        CharWidth width;
        int32_t extra;
        bool poison;
        bool inlineChars;
    };
    // Characters plus extra room may take 216 bytes inside the string's own item. 100 + 116 units
    // of 8 bits fit, and so do 108 units of 16 bits; one unit more in either case moves the
    // characters to a separate buffer. Poisoning separates them even at 20 bytes.
    const Case cases[] = {
        {0, kWidth8, 0, false, true},      {2, kWidth8, 0, false, true},     {7, kWidth16, 0, false, true},
        {100, kWidth8, 116, false, true},  {108, kWidth16, 0, false, true},  {216, kWidth8, 0, false, true},
        {217, kWidth8, 0, false, false},   {109, kWidth16, 0, false, false}, {100, kWidth8, 117, false, false},
        {5000, kWidth16, 0, false, false}, {20, kWidth8, 0, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.length << " units of width " << int(c.width) << ", extra " << c.extra
                                        << (c.poison ? ", poisoned" : ""));
        String::setPoisonStrings(c.poison);
        std::u16string units;
        for (int32_t i = 0; i < c.length; i++)
            units.push_back(char16_t(c.width ? 0x3B1 + i % 40 : 'a' + i % 26));
        std::string narrow(units.begin(), units.end());
        const void* source = c.width ? static_cast<const void*>(units.data()) : narrow.data();
        uint64_t before = gc->allocatedBytes();
        String* s = keep(String::create(gc, source, c.length, c.width, AsciiContent::Unknown, c.extra));
        // Comparing with the collector's own count catches a string that reports too little, such
        // as one that leaves out its separate buffer.
        EXPECT_EQ(gc->allocatedBytes() - before, s->bytesUsed());
        EXPECT_EQ(s->hasInlineChars(), c.inlineChars);
        // An inline string accounts for exactly its one block, while a separate buffer has to come
        // on top of that block.
        if (c.inlineChars)
            EXPECT_EQ(s->bytesUsed(), gcUsableSize(s));
        else
            EXPECT_GT(s->bytesUsed(), gcUsableSize(s));
        EXPECT_EQ(unitsOf(s), units);
        // Poisoned strings do not append in place, so the master check below would not hold for
        // them.
        if (c.poison || c.length == 0)
            continue;
        // Appends fill the spare room in place, then move to a new buffer.
        uint32_t room = s->spare();
        EXPECT_GE(room, uint32_t(c.extra));
        std::u16string grown = units;
        String* last = s;
        // The loop runs room + 1 times. The first appends stay on s; the last one, at i == room,
        // finds the buffer full and must give a string whose master is not s.
        for (uint32_t i = 0; i <= room; i++) {
            char16_t unit = char16_t('0' + i % 10);
            char narrowUnit = char(unit);
            last = String::appendChars(core.get(), last, nullptr, c.width ? static_cast<const void*>(&unit) : &narrowUnit,
                                       1, c.width);
            grown.push_back(unit);
            EXPECT_EQ(last->master() == s, i < room);
        }
        keep(last);
        // The collection shows that last holds its own characters and that s still has only its
        // first ones.
        gc->collect();
        EXPECT_EQ(unitsOf(last), grown);
        EXPECT_EQ(unitsOf(s), units);
    }
}

TEST_F(StringTest, MastersAndBuffersSurviveCollections) {
    String* sub = keep(buildThroughDependents(core.get()));
    ASSERT_TRUE(sub->isDependent());
    // Old pointers on the stack could keep the master alive by chance; once they are cleared, only
    // the dependent leads to it.
    clearStackBelow();
    for (int round = 0; round < 3; round++) {
        gc->collect();
        // Garbage in between, so that freed memory gets reused.
        for (int i = 0; i < 2000; i++)
            sink = String::createLatin1(core.get(), "garbage garbage garbage", -1, WidthRequest::Force16Bit);
    }
    // The substring starts at unit 30, the letter u, so six letters come first and the signs
    // follow. It ends at 240, which leaves 210 of these 406 characters.
    std::string expected = "uvwxyz";
    for (int i = 0; i < 200; i++)
        expected += "+-";
    expected = expected.substr(0, 210);
    std::u16string units = unitsOf(sub);
    EXPECT_EQ(std::string(units.begin(), units.end()), expected);
}

}  // namespace
}  // namespace tuvo::test

namespace tuvo::test {
namespace {

// An empty fixture that puts the test against the data file under a suite name of its own.
class Utf8StrictTable : public CoreTest {};

// Strict creation from UTF-8 against node's fatal decoder.
TEST_F(Utf8StrictTable, MatchesNode) {
    auto rows = readTable(tuvo::test::testDataPath("TUVO_CORE_TEST_DATA") + "/utf8-strict.tsv");
    // Together with the bound on accepted rows at the end, this makes sure that the file was read
    // and that it holds enough texts which decode, not just refusals.
    ASSERT_GT(rows.size(), 1000u);
    int accepted = 0;
    for (const auto& r : rows) {
        ASSERT_EQ(r.size(), 2u);
        SCOPED_TRACE(r[0]);
        std::string bytes;
        // The first column spells the bytes as pairs of hex digits, so "c3a9" gives two bytes; a
        // dash stands for empty input.
        for (size_t i = 0; r[0] != "-" && i + 1 < r[0].size(); i += 2)
            bytes.push_back(static_cast<char>(std::stoul(r[0].substr(i, 2), nullptr, 16)));
        String* s = String::createUTF8(core.get(), reinterpret_cast<const uint8_t*>(bytes.data()),
                                       static_cast<int32_t>(bytes.size()), WidthRequest::Narrowest, StringStorage::Copied, TextDecoding::Strict);
        if (r[1] == "reject") {
            EXPECT_EQ(s, nullptr);
            continue;
        }
        ASSERT_NE(s, nullptr);
        std::u16string expected;
        // The second column is "reject" or the expected units in hex, separated by blanks, with a
        // dash for no units at all.
        std::stringstream units(r[1] == "-" ? "" : r[1]);
        std::string unit;
        while (units >> unit)
            expected.push_back(static_cast<char16_t>(std::stoul(unit, nullptr, 16)));
        EXPECT_EQ(printable(unitsOf(s)), printable(expected));
        accepted++;
    }
    EXPECT_GT(accepted, 300);
}

}  // namespace
}  // namespace tuvo::test

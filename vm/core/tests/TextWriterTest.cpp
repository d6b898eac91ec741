/*
 * Checks the bytes TextWriter produces for script values, strings, numbers, message templates and
 * printable objects, then the UTF-8 and UTF-16 copies of strings and the map between byte offsets
 * and unit positions. The fixture joins one writer to one buffer; a test writes, then calls
 * take(), which returns the text and empties the buffer, so every expectation covers just the
 * writes since the previous take(). Expected text is spelled as UTF-8 byte escapes, which keeps it
 * independent of the source encoding. The copy and index map tests build their objects straight
 * from strings and leave the writer alone.
 */
#include <cmath>

#include "vm/core/Namespace.h"
#include "vm/core/TextWriter.h"
#include "vm/core/tests/CoreTestSupport.h"

namespace tuvo::test {
namespace {

class TextWriterTest : public CoreTest {
protected:
    void SetUp() override {
        // The base fixture has to run first, because the buffer is built with its gc.
        CoreTest::SetUp();
        buffer = std::make_unique<TextBuffer>(gc);
        writer = std::make_unique<TextWriter>(buffer.get());
    }
    void TearDown() override {
        // The writer holds a raw pointer to the buffer, so it goes first, and both go before the
        // base fixture is torn down.
        writer.reset();
        buffer.reset();
        CoreTest::TearDown();
    }
    std::string take() {
        // The text is copied by length rather than up to a terminator, so a stray zero byte in the
        // output would show up as a mismatch.
        std::string s(buffer->text(), static_cast<size_t>(buffer->length()));
        buffer->clear();
        return s;
    }

    std::unique_ptr<TextBuffer> buffer;
    std::unique_ptr<TextWriter> writer;
};

TEST_F(TextWriterTest, Values) {
    // Doubles print with 15 significant digits: 1.2345678901234567e30 loses its last two digits
    // and becomes 1.23456789012345e+30. The last row is a word with no type tag, for which nothing
    // at all is written.
    struct Case {
        ScriptValue v;
        const char* text;
    } cases[] = {
        {latin1("ab")->toValue(), "\"ab\""},
        {intToValue(-5), "-5"},
        {kTrueValue, "true"},
        {kFalseValue, "false"},
        {kNullString, "null"},
        {kNullValue, "null"},
        {kUndefinedValue, "undefined"},
        {integerToValue(kMaxIntegerPayload), "9007199254740991"},
        {boxDouble(gc, 0.1), "0.1"},
        {boxDouble(gc, 1.2345678901234567e30), "1.23456789012345e+30"},
        {boxDouble(gc, NAN), "NaN"},
        {floatToValue(gc, 1.5f), "1.5"},
        {kTagNone | 8, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        writer->writeValue(c.v);
        EXPECT_EQ(take(), c.text);
    }
    // A namespace value prints as its bare URI, without the quotes that a string value gets.
    String* uri = latin1("http://x");
    writer->writeValue(Namespace::create(gc, kUndefinedValue, uri, kNamespacePublic, 0)->toValue());
    EXPECT_EQ(take(), "http://x");
}

TEST_F(TextWriterTest, StringsAndCodePoints) {
    writer->writeString(nullptr);
    EXPECT_EQ(take(), "(null)");
    writer->writeString(utf16(u"\u00e9\u0100"));
    EXPECT_EQ(take(), "\xC3\xA9\xC4\x80");
    writer->writeString(latin1("caf\xE9"));
    EXPECT_EQ(take(), "caf\xC3\xA9");
    // Zero is dropped by both writeCodePoint and writeChar, so only 'A' and the three bytes of
    // U+20AC arrive.
    writer->writeCodePoint(0).writeChar(0).writeCodePoint('A').writeCodePoint(0x20AC);
    EXPECT_EQ(take(), "A\xE2\x82\xAC");
    const char16_t pair[] = u"\xd83d\xde00";
    writer->writeUTF16(pair, 2);  // one character
    EXPECT_EQ(take(), "\xF0\x9F\x98\x80");
    writer->writeString(utf16(u"a\xd83d\xde00" u"b"));
    EXPECT_EQ(take(), "a\xF0\x9F\x98\x80" "b");
    const char16_t lone[] = u"\xde00\xd83d";  // a low then a high half: two lone surrogates
    // The writer encodes each lone half as its own three bytes, U+DE00 as ED B8 80 and U+D83D as
    // ED A0 BD. StringUtf8Copy differs: it replaces such a half with U+FFFD.
    writer->writeUTF16(lone, 2);
    EXPECT_EQ(take(), "\xED\xB8\x80\xED\xA0\xBD");
}

TEST_F(TextWriterTest, Numbers) {
    writer->writeInt32(0).writeChar(' ').writeInt32(INT32_MIN).writeChar(' ').writeUInt32(4294967295u);
    EXPECT_EQ(take(), "0 -2147483648 4294967295");
    writer->writeInt64(INT64_MIN).writeChar(' ').writeUInt64(UINT64_MAX);
    EXPECT_EQ(take(), "-9223372036854775808 18446744073709551615");
    // The hex forms differ in case and padding: writeHex gives lower case without leading zeros,
    // writeHexAddress pads to 16 upper-case digits, and the digit, byte and 16-bit forms are upper
    // case too.
    writer->writeHex(0).writeChar(' ').writeHex(0xABCDEF).writeChar(' ').writeHexAddress(0x1234ABCD);
    EXPECT_EQ(take(), "0 abcdef 000000001234ABCD");
    writer->writeHexDigit(0xA).writeChar(' ').writeHexByte(0x5).writeChar(' ').writeHex16(0xBEEF);
    EXPECT_EQ(take(), "A 05 BEEF");
    // Negative zero loses its sign in text.
    writer->writeDouble(-0.0).writeChar(' ').writeDouble(1e21).writeChar(' ').writeDouble(123.456);
    EXPECT_EQ(take(), "0 1e+21 123.456");
}

TEST_F(TextWriterTest, FormatMessage) {
    const char* t = "Type Coercion failed: cannot convert %1 to %2.";
    // A null argument leaves its place empty instead of printing "null" or "(null)".
    writer->formatMessage(t, latin1("abc"), nullptr);
    EXPECT_EQ(take(), "Type Coercion failed: cannot convert abc to .");
    // Arguments are picked by number, so they may appear in reverse order. An unknown "%x"
    // vanishes whole, and so does a percent sign at the very end.
    writer->formatMessage("%3%2%1|%x|100%", latin1("a"), latin1("b"), latin1("c"));
    EXPECT_EQ(take(), "cba||100");
}

TEST_F(TextWriterTest, StreamsAndObjects) {
    TextWriter nowhere;
    nowhere.writeCString("lost");  // no stream: nothing happens
    TextBuffer other(gc);
    writer->setStream(&other);
    writer->writeCString("to the collected stream");
    // While the other stream is set, the fixture's buffer receives nothing.
    EXPECT_EQ(take(), "");
    EXPECT_STREQ(other.text(), "to the collected stream");
    // A null stream puts this writer back on the buffer it was constructed with, as the next
    // take() shows.
    writer->setStream(nullptr);
    writer->writeObject(nullptr);
    EXPECT_EQ(take(), "null");
    // The printer is installed without naming a writer, so it is removed again right after the one
    // write that needs it.
    setObjectPrinter([](TextWriter& w, const void*) { w.writeCString("[object Thing]"); });
    writer->writeValue(objectToValue(gc->alloc(16, 0)));
    setObjectPrinter(nullptr);
    EXPECT_EQ(take(), "[object Thing]");
}

struct Named final : Printable {
    void print(TextWriter& w) const override { w.writeCString("Named"); }
};

TEST_F(TextWriterTest, Printables) {
    Named named;
    writer->writePrintable(&named).writeChar(' ').writePrintable(nullptr);
    EXPECT_EQ(take(), "Named null");
    // Null traits print as "*", whereas a null printable or method info prints as "null".
    writer->writeTraits(&named).writeChar(' ').writeTraits(nullptr);
    EXPECT_EQ(take(), "Named *");
    writer->writeMethodInfo(nullptr);
    EXPECT_EQ(take(), "null");
}

TEST_F(TextWriterTest, BufferGrowsAcrossManyWrites) {
    std::string expected;
    // The numbers take 10 + 180 + 2700 + 16000 = 18890 digits and 5000 commas, 23890 bytes in all,
    // collected without one take() in between.
    for (int i = 0; i < 5000; i++) {
        writer->writeInt32(i).writeChar(',');
        expected += std::to_string(i) + ",";
    }
    EXPECT_EQ(take(), expected);
}

TEST_F(TextWriterTest, Utf8Copies) {
    struct Case {
        String* s;
        std::string bytes;
    } cases[] = {
        {nullptr, ""},
        {core->emptyString(), ""},
        {latin1("plain"), "plain"},
        {String::createLatin1(core.get(), "\xFF", 1), "\xC3\xBF"},
        {utf16(u"a\u20acb"), "a\xE2\x82\xAC" "b"},
        {utf16(u"\xd800x"), "\xEF\xBF\xBDx"},  // unpaired: U+FFFD
        {utf16(u"\xd83d\xde00"), "\xF0\x9F\x98\x80"},
    };
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(i++);
        StringUtf8Copy copy(c.s);
        EXPECT_EQ(std::string(copy.c_str(), static_cast<size_t>(copy.length())), c.bytes);
        // The copy is terminated just past its length, also for the null and empty strings, so
        // c_str() can be read as a C string.
        EXPECT_EQ(copy.c_str()[copy.length()], 0);
    }
    String* plain = latin1("no high bytes");
    // A fresh Latin-1 string does not report itself as ASCII. Making a UTF-8 copy establishes that
    // it has no high bytes, and the string remembers this after the copy is gone.
    EXPECT_FALSE(plain->isAscii());
    { StringUtf8Copy copy(plain); }
    EXPECT_TRUE(plain->isAscii());
    StringUtf16Copy wide(latin1("w\xE9"));
    EXPECT_EQ(std::u16string(wide.units(), static_cast<size_t>(wide.length())), u"w\u00e9");
    // "w\xE9" has two units, so index 2 is the terminator.
    EXPECT_EQ(wide.units()[2], 0);
    StringUtf16Copy empty(nullptr);
    EXPECT_EQ(empty.length(), 0);
}

TEST_F(TextWriterTest, Utf8IndexMap) {
    Utf8IndexMap map(utf16(u"a\u00e9b"));
    // The middle character takes two bytes, so unit 2 ('b') starts at byte 1 + 2 = 3.
    EXPECT_EQ(map.byteOffset(2), 3);
    EXPECT_EQ(map.charIndex(3), 2);
    EXPECT_EQ(map.byteOffset(1), 1);  // below the cache: restarts
    EXPECT_EQ(map.byteOffset(0), 0);
    EXPECT_EQ(map.charIndex(0), 0);
    EXPECT_EQ(map.charIndex(4), 3);
    // A supplementary character is one 4-byte sequence and two units; a
    // position between its units maps to its start. An unpaired surrogate
    // is one unit (copied as U+FFFD).
    Utf8IndexMap smile(utf16(u"\xd83d\xde00z\xdc00y"));
    // Bytes 0-3 hold the pair, 4 is 'z', 5-7 the replacement character and 8 is 'y'; the matching
    // unit positions are 0, 2, 3 and 4. The end is byte 9, unit 5.
    EXPECT_EQ(smile.utf8().length(), 4 + 1 + 3 + 1);
    EXPECT_EQ(smile.charIndex(4), 2);
    EXPECT_EQ(smile.byteOffset(2), 4);
    EXPECT_EQ(smile.byteOffset(1), 0);
    EXPECT_EQ(smile.byteOffset(4), 8);
    EXPECT_EQ(smile.charIndex(8), 4);
    EXPECT_EQ(smile.byteOffset(5), 9);
    // Back from the cached position, sequence by sequence.
    EXPECT_EQ(smile.byteOffset(4), 8);
    EXPECT_EQ(smile.byteOffset(3), 5);
    EXPECT_EQ(smile.charIndex(9), 5);
    EXPECT_EQ(smile.charIndex(5), 3);
    EXPECT_EQ(smile.charIndex(4), 2);
    EXPECT_EQ(smile.byteOffset(3), 5);
    EXPECT_EQ(smile.byteOffset(2), 4);
    // Positions past the string map past the copy by the same distance;
    // offsets never read past it.
    Utf8IndexMap tail(utf16(u"\u20ac\u20ac"));
    // The string has two units and six bytes, so position 3 gives 6 + 1 = 7. The other direction
    // stops at the end: byte 100 gives unit 2.
    EXPECT_EQ(tail.byteOffset(2), 6);
    EXPECT_EQ(tail.byteOffset(3), 7);
    EXPECT_EQ(tail.byteOffset(5), 9);
    EXPECT_EQ(tail.charIndex(100), 2);
    Utf8IndexMap identity(latin1("abc"));
    // For this plain ASCII string both directions return their argument unchanged, even 7, which
    // lies past the end.
    EXPECT_EQ(identity.byteOffset(2), 2);
    EXPECT_EQ(identity.charIndex(7), 7);
}

}  // namespace
}  // namespace tuvo::test

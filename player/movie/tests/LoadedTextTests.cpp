/*
 * Turns loaded bytes into UTF-8 text along several routes and compares the results with one sample
 * string. The byte helpers build encoded input, which goes first straight to loadedBytesAsText,
 * then through a movie's head buffer, then through a data stream fed in pieces. Text returned by
 * these calls belongs to the caller and is released with systemFree. The last test is separate and
 * composes a VM string from mixed pieces.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "player/core/PlayerVMCore.h"
#include "player/movie/DataCollectStream.h"
#include "player/movie/StringBuilder.h"
#include "player/movie/tests/MoviePlayerSupport.h"
#include "player/moviemodel/LoadedText.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/gc/HeapInstance.h"

namespace tuvo::test {
namespace {

// The text the compiler encoded as UTF-8, as bytes in UTF-16 of one byte
// order with its mark.
std::vector<uint8_t> utf16WithMark(const std::u16string& text, bool littleEndian) {
    std::vector<uint8_t> out = littleEndian ? std::vector<uint8_t>{0xFF, 0xFE} : std::vector<uint8_t>{0xFE, 0xFF};
    // Works on code units, not characters, so a character outside the BMP is written as its two
    // surrogates: U+1D11E becomes 34 D8 1E DD in little-endian order.
    for (char16_t u : text) {
        uint8_t lo = static_cast<uint8_t>(u), hi = static_cast<uint8_t>(u >> 8);
        out.push_back(littleEndian ? lo : hi);
        out.push_back(littleEndian ? hi : lo);
    }
    return out;
}

// Copies the result before freeing it, so callers need no cleanup. A null result becomes "<null>",
// which keeps a failed conversion distinct from empty text.
std::string asText(const std::vector<uint8_t>& bytes, LoadedTextUse use, UnmarkedText unmarked) {
    char* text = loadedBytesAsText(bytes.data(), bytes.size(), use, unmarked);
    if (!text)
        return "<null>";
    std::string out = text;
    systemFree(text);
    return out;
}

std::vector<uint8_t> bytesOf(const std::string& s) { return {s.begin(), s.end()}; }

// Both constants must spell the same text. It takes 17 bytes in UTF-8 and 12 units in UTF-16, so
// 26 bytes once the mark is added.
const char kSample[] = "a=h\xC3\xA9llo \xE2\x82\xAC \xF0\x9D\x84\x9E";  // é, €, and a character outside the BMP
const char16_t kSample16[] = u"a=h\u00E9llo \u20AC \U0001D11E";

TEST(LoadedText, EveryByteOrderMarkGivesTheUtf8Text) {
    std::vector<uint8_t> utf8Marked = bytesOf(std::string("\xEF\xBB\xBF") + kSample);
    std::vector<uint8_t> oddTail = utf16WithMark(kSample16, true);
    oddTail.push_back('x');  // half a unit: dropped
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"UTF-16LE", utf16WithMark(kSample16, true)},
        {"UTF-16BE", utf16WithMark(kSample16, false)},
        {"UTF-8 mark", utf8Marked},
        {"no mark", bytesOf(kSample)},
        {"odd UTF-16 tail", oddTail},
    };
    for (const auto& c : cases) {
        // A mark decides the encoding whatever the setting for unmarked text. The unmarked case
        // passes under SystemCodePage because that code page is UTF-8 here.
        for (UnmarkedText unmarked : {UnmarkedText::Utf8, UnmarkedText::SystemCodePage})
            EXPECT_EQ(asText(c.bytes, LoadedTextUse::OnData, unmarked), kSample) << c.name;
    }
    // A mark with nothing after it, like no bytes at all, gives an empty string and not null.
    EXPECT_EQ(asText({0xFF, 0xFE}, LoadedTextUse::OnData, UnmarkedText::Utf8), "");
    EXPECT_EQ(asText({}, LoadedTextUse::OnData, UnmarkedText::Utf8), "");
}

TEST(LoadedText, VariablesStayUrlEncodedThroughTheCodePage) {
    // Escapes are decoded, the bytes converted (the system code page is
    // UTF-8 here), and the pieces escaped again; "+" is a blank and a '%'
    // without two hex digits goes with the character it looked at.
    EXPECT_EQ(asText(bytesOf("a=h%c3%a9&b=x+y&c=%ZZ&d"), LoadedTextUse::Variables, UnmarkedText::SystemCodePage),
              "a=h%C3%A9&b=x%20y&c=Z&d");
    // Without the code-page setting the text is a plain copy.
    EXPECT_EQ(asText(bytesOf("a=x+y"), LoadedTextUse::Variables, UnmarkedText::Utf8), "a=x+y");
}

TEST(LoadedText, AMovieGivesItsCollectedBytesAndNotesTheCodePage) {
    MoviePlayer p;
    p.enter([&] {
        auto* movie = new (p.player->collector(), AllocWithPointers) SwfMovie(p.player);
        movie->headBuffer = bytesOf(kSample);
        char* text = movie->dataAsText(LoadedTextUse::OnData);
        ASSERT_NE(text, nullptr);
        EXPECT_STREQ(text, kSample);
        systemFree(text);
        EXPECT_FALSE(movieStateOf(p.player).codePageUsed);
        // With the setting on, converting unmarked bytes also sets codePageUsed. The text itself
        // is not compared again, so it is freed at once.
        p.player->contentContexts().setUseCodePage(true);
        systemFree(movie->dataAsText(LoadedTextUse::OnData));
        EXPECT_TRUE(movieStateOf(p.player).codePageUsed);
    });
}

TEST(LoadedText, ADataLoadCollectsItsPiecesAsOneText) {
    MoviePlayer p;
    p.enter([&] {
        auto* stream = new (p.player->collector(), AllocWithPointers) DataCollectStream(p.player);
        std::vector<uint8_t> bytes = utf16WithMark(kSample16, false);
        // The 26 bytes arrive as pieces of 1, 3, 5, 7, 9 and 1, starting at offsets 0, 1, 4, 9, 16
        // and 25. The odd offsets cut through the mark or a unit, so converting piece by piece
        // would garble the text.
        stream->setBytesTotal(static_cast<int64_t>(bytes.size()));
        // Pieces that split the mark and a code unit.
        for (size_t at = 0, piece = 1; at < bytes.size(); at += piece, piece += 2)
            stream->dataReceived(bytes.data() + at, static_cast<int64_t>(std::min(piece, bytes.size() - at)));
        stream->endOfData();
        stream->loadComplete(true);
        EXPECT_TRUE(stream->succeeded());
        // Counts raw bytes, the mark included, not the length of the converted text.
        EXPECT_EQ(stream->totalReceived, static_cast<int64_t>(bytes.size()));
        EXPECT_EQ(stream->contentKind, kContentUndecided);  // nothing sniffed
        char* text = stream->dataAsText(LoadedTextUse::OnData);
        ASSERT_NE(text, nullptr);
        EXPECT_STREQ(text, kSample);
        systemFree(text);
    });
}

TEST(StringBuilder, ComposesAStringFromPieces) {
    MoviePlayer p;
    p.enter([&] {
        VMCore* core = p.player->vmCore();
        StringBuilder empty(core);
        EXPECT_EQ(empty.length(), 0);
        EXPECT_EQ(empty.toString()->length(), 0);

        StringBuilder b(core);
        b.append("Error #").append(2044).append(": ").append(core->newStringLatin1("Unhandled")).append('!');
        // The writer adds to the same builder, so the euro sign lands after the pieces appended
        // before it.
        b.writer().writeCodePoint(0x20AC);
        String* s = b.toString();
        StringUtf8Copy utf8(s);
        EXPECT_STREQ(utf8.c_str(), "Error #2044: Unhandled!\xE2\x82\xAC");
        // 7 for "Error #", 4 for the number, 2 for ": ", 9 for "Unhandled", then "!" and the euro
        // sign.
        EXPECT_EQ(s->length(), 24);  // the euro sign is one character
    });
}

}  // namespace
}  // namespace tuvo::test

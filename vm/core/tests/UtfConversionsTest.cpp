/*
 * Checks the conversions between UTF-8 and UTF-16 in both directions, the codec for single
 * sequences, and the scan that counts units before a string is created. Tables fix the edge cases:
 * surrogates, overlong and truncated forms, and values above U+10FFFF. Random text then has to
 * survive a round trip, and random bytes have to be judged by the strict decoder as iconv judges
 * them. The decode and encode helpers run each conversion twice, first with no output to learn the
 * size and then into a buffer of exactly that size, and expect both results to agree.
 */
#include "vm/core/UtfConversions.h"

#include <iconv.h>

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tuvo {
namespace {

using Bytes = std::vector<uint8_t>;
using Units = std::u16string;

// Decodes with both passes and checks that they agree.
int64_t decode(const Bytes& bytes, Units& out, TextDecoding decoding) {
    // With a null output and zero capacity the call only counts the units needed, or returns -1
    // when strict decoding refuses the bytes.
    int64_t needed = utf8ToUtf16(bytes.data(), bytes.size(), nullptr, 0, decoding);
    // A refusal leaves the output empty, so -1 never becomes a huge size. The second call then has
    // to refuse as well, which the comparison below checks.
    out.assign(needed > 0 ? needed : 0, u'\0');
    int64_t written = utf8ToUtf16(bytes.data(), bytes.size(), out.data(), out.size(), decoding);
    EXPECT_EQ(needed, written);
    return written;
}

int64_t encode(const Units& units, Bytes& out) {
    int64_t needed = utf16ToUtf8(units.data(), units.size(), nullptr, 0);
    // No guard against a negative size is needed here: encoding has no refusal for bad input,
    // since a lone surrogate is written as U+FFFD.
    out.assign(needed, 0);
    int64_t written = utf16ToUtf8(units.data(), units.size(), out.data(), out.size());
    EXPECT_EQ(needed, written);
    return written;
}

TEST(UtfConversions, EncodeTable) {
    // An unpaired half costs three bytes (EF BF BD) wherever it stands. A low half followed by a
    // high half is not a pair, so it yields two replacement characters, six bytes.
    struct Case {
        Units units;
        Bytes bytes;
    } cases[] = {
        {u"A", {0x41}},
        {u"\u00e9", {0xC3, 0xA9}},
        {u"\u20ac", {0xE2, 0x82, 0xAC}},
        {u"\U0001F600", {0xF0, 0x9F, 0x98, 0x80}},
        {Units(1, char16_t(0xD800)), {0xEF, 0xBF, 0xBD}},
        {Units(1, char16_t(0xDC00)), {0xEF, 0xBF, 0xBD}},
        {Units{char16_t(0xD800), u'A'}, {0xEF, 0xBF, 0xBD, 0x41}},
        {Units{char16_t(0xDC00), char16_t(0xD800)}, {0xEF, 0xBF, 0xBD, 0xEF, 0xBF, 0xBD}},
        {Units(1, u'\0'), {0x00}},
    };
    for (const Case& c : cases) {
        Bytes out;
        EXPECT_EQ(encode(c.units, out), static_cast<int64_t>(c.bytes.size()));
        EXPECT_EQ(out, c.bytes);
    }
    // Capacity too small for the next sequence.
    Units smile = u"a\U0001F600";
    // 'a' takes one byte and the emoji four, so the text needs five and a buffer of four is one
    // short. The result is -1, not a partial count.
    uint8_t small[4];
    EXPECT_EQ(utf16ToUtf8(smile.data(), smile.size(), small, 4), -1);
}

TEST(UtfConversions, DecodeTable) {
    const int64_t kRefused = -1;
    // Lenient decoding never fails. A byte that does not belong to an acceptable sequence becomes
    // one unit of the same value, so E2 82 gives the units 00E2 and 0082, and decoding goes on
    // with the next byte.
    struct Case {
        Bytes bytes;
        Units strict;  // empty with strictResult -1: refused
        int64_t strictResult;
        Units lenient;
    } cases[] = {
        {{0xC3, 0xA9}, u"\u00e9", 1, u"\u00e9"},
        {{0xF0, 0x9F, 0x98, 0x80}, u"\U0001F600", 2, u"\U0001F600"},
        {{0xF4, 0x8F, 0xBF, 0xBF}, u"\U0010FFFF", 2, u"\U0010FFFF"},
        // Overlong NUL.
        {{0xC0, 0x80}, u"", kRefused, Units{char16_t(0xC0), char16_t(0x80)}},
        // Above U+10FFFF: no pair can carry it; lenient mode keeps the bytes.
        {{0xF4, 0x90, 0x80, 0x80}, u"", kRefused,
         Units{char16_t(0xF4), char16_t(0x90), char16_t(0x80), char16_t(0x80)}},
        {{0xF7, 0xBF, 0xBF, 0xBF}, u"", kRefused,
         Units{char16_t(0xF7), char16_t(0xBF), char16_t(0xBF), char16_t(0xBF)}},
        // Encoded surrogates: refused in strict mode, kept in lenient mode.
        {{0xED, 0xA0, 0x80}, u"", kRefused, Units(1, char16_t(0xD800))},
        {{0xED, 0xBF, 0xBF}, u"", kRefused, Units(1, char16_t(0xDFFF))},
        {{0xED, 0x9F, 0xBF}, u"\ud7ff", 1, u"\ud7ff"},
        {{0xEE, 0x80, 0x80}, u"\ue000", 1, u"\ue000"},
        // Stray continuation, truncated sequences, 5-byte lead.
        {{0x80}, u"", kRefused, Units(1, char16_t(0x80))},
        {{0xE2, 0x82}, u"", kRefused, Units{char16_t(0xE2), char16_t(0x82)}},
        {{0xF0, 0x9F, 0x98}, u"", kRefused, Units{char16_t(0xF0), char16_t(0x9F), char16_t(0x98)}},
        {{0xF8, 0x88, 0x80, 0x80, 0x80}, u"", kRefused,
         Units{char16_t(0xF8), char16_t(0x88), char16_t(0x80), char16_t(0x80), char16_t(0x80)}},
        {{0xE0, 0x80, 0xAF}, u"", kRefused, Units{char16_t(0xE0), char16_t(0x80), char16_t(0xAF)}},
        {{0x41, 0xFF, 0x42}, u"", kRefused, Units{u'A', char16_t(0xFF), u'B'}},
    };
    for (const Case& c : cases) {
        Units out;
        int64_t result = decode(c.bytes, out, TextDecoding::Strict);
        EXPECT_EQ(result, c.strictResult);
        // After a refusal the output holds nothing meaningful, so the units are compared only when
        // strict decoding succeeds.
        if (result >= 0) {
            EXPECT_EQ(out, c.strict);
        }
        EXPECT_EQ(decode(c.bytes, out, TextDecoding::Lenient), static_cast<int64_t>(c.lenient.size()));
        EXPECT_EQ(out, c.lenient);
    }
    // A pair needs room for two units.
    Bytes smile = {0xF0, 0x9F, 0x98, 0x80};
    char16_t one[1];
    EXPECT_EQ(utf8ToUtf16(smile.data(), smile.size(), one, 1, TextDecoding::Lenient), -1);
}

TEST(UtfConversions, SingleSequences) {
    // A length of 0 means the sequence was refused. Forms of four bytes and more are accepted only
    // with allowLong, and the five- and six-byte forms reach past Unicode up to 0x7FFFFFFF.
    // Truncated, overlong and stray bytes are refused even then.
    struct Case {
        Bytes bytes;
        bool allowLong;
        int length;
        uint32_t codePoint;
    } cases[] = {
        {{0x41}, false, 1, 0x41},
        {{0xC3, 0xA9}, false, 2, 0xE9},
        {{0xE2, 0x82, 0xAC}, false, 3, 0x20AC},
        {{0xF0, 0x9F, 0x98, 0x80}, false, 0, 0},
        {{0xF0, 0x9F, 0x98, 0x80}, true, 4, 0x1F600},
        {{0xF8, 0x88, 0x80, 0x80, 0x80}, true, 5, 0x200000},
        {{0xFD, 0xBF, 0xBF, 0xBF, 0xBF, 0xBF}, true, 6, 0x7FFFFFFF},
        {{0xFC, 0x80, 0x80, 0x80, 0x80, 0x80}, true, 0, 0},  // overlong
        {{0x80}, true, 0, 0},
        {{0xC3}, true, 0, 0},
        {{0xC3, 0x41}, true, 0, 0},
    };
    for (const Case& c : cases) {
        uint32_t codePoint = 0;
        EXPECT_EQ(decodeUtf8Sequence(c.bytes.data(), c.bytes.size(), &codePoint, c.allowLong ? Utf8LongForms::Allow : Utf8LongForms::Refuse), c.length);
        if (c.length) {
            EXPECT_EQ(codePoint, c.codePoint);
            // Six bytes is the longest form, so this buffer holds every result. The length is
            // asserted before it is used to bound the comparison.
            uint8_t encoded[6];
            ASSERT_EQ(encodeUtf8(c.codePoint, encoded), c.length);
            EXPECT_EQ(Bytes(encoded, encoded + c.length), c.bytes);
        }
    }
    uint8_t encoded[6];
    // The six-byte form carries 31 bits. 0x80000000 needs a 32nd, so nothing is encoded and the
    // length is 0.
    EXPECT_EQ(encodeUtf8(0x80000000u, encoded), 0);
    EXPECT_EQ(encodeUtf8(0xD800, encoded), 3);  // not checked against surrogates
}

// Random text of every plane round-trips, and the strict decoder accepts and
// refuses exactly what glibc's iconv accepts and refuses.
TEST(UtfConversions, RandomRoundTripsAndIconvOracle) {
    // The fixed seed makes every run produce the same texts and bytes, so a failure can be
    // repeated.
    std::mt19937 random(11);
    for (int i = 0; i < 2000; i++) {
        Units units;
        int length = random() % 40;
        for (int j = 0; j < length; j++) {
            uint32_t c;
            // Picking the range first gives short and long sequences similar weight; drawing
            // evenly from all code points would make almost every character a four-byte one.
            switch (random() % 4) {
                case 0: c = random() % 0x80; break;
                case 1: c = random() % 0x800; break;
                case 2: c = random() % 0x10000; break;
                default: c = 0x10000 + random() % 0x100000; break;
            }
            // A lone surrogate would be encoded as U+FFFD and come back changed, so it is replaced
            // before the text is built.
            if (c >= 0xD800 && c <= 0xDFFF) c = 0xFFFD;
            if (c >= 0x10000) {
                // For U+1F600 the offset is 0xF600: its upper bits, 0x3D, give D83D and its low
                // ten bits, 0x200, give DE00.
                units.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
                units.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
            } else {
                units.push_back(static_cast<char16_t>(c));
            }
        }
        Bytes bytes;
        encode(units, bytes);
        Units back;
        ASSERT_EQ(decode(bytes, back, TextDecoding::Strict), static_cast<int64_t>(units.size()));
        ASSERT_EQ(back, units);
    }

    // The target encoding comes first in iconv_open. Naming the byte order keeps a byte order mark
    // out of the output.
    iconv_t converter = iconv_open("UTF-16LE", "UTF-8");
    ASSERT_NE(converter, reinterpret_cast<iconv_t>(-1));
    // The values sit at the edges of the lead and continuation ranges, so short random sequences
    // often come out valid or only just invalid. Evenly drawn bytes would rarely test those
    // limits.
    const uint8_t interesting[] = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x9F, 0xA0, 0xBF, 0xC0, 0xC1, 0xC2, 0xDF, 0xE0,
                                   0xED, 0xEE, 0xEF, 0xF0, 0xF4, 0xF5, 0xF7, 0xF8, 0xFC, 0xFE, 0xFF};
    for (int i = 0; i < 50000; i++) {
        Bytes bytes(1 + random() % 6);
        for (uint8_t& b : bytes) b = interesting[random() % sizeof interesting];
        Units ours;
        int64_t result = decode(bytes, ours, TextDecoding::Strict);

        // A call with null buffers returns the converter to its initial state, so a sequence
        // rejected in one round cannot affect the next.
        iconv(converter, nullptr, nullptr, nullptr, nullptr);
        std::vector<char> in(bytes.begin(), bytes.end());
        // Six input bytes yield at most six units, 12 bytes, so the converter cannot fail here for
        // lack of room.
        std::vector<char> outBuffer(64);
        char* inPtr = in.data();
        size_t inLeft = in.size();
        char* outPtr = outBuffer.data();
        size_t outLeft = outBuffer.size();
        // iconv returns -1 for an invalid sequence and also for one cut off at the end. Both count
        // as refused, just as in strict decoding.
        bool accepted = iconv(converter, &inPtr, &inLeft, &outPtr, &outLeft) != static_cast<size_t>(-1) && inLeft == 0;
        ASSERT_EQ(result >= 0, accepted) << "bytes " << std::hex << int(bytes[0]) << " length " << bytes.size();
        if (accepted) {
            Units theirs;
            // iconv has moved outPtr past the last byte written. Units are stored low byte first,
            // and the casts to uint8_t keep a byte such as E9 from being sign-extended over the
            // upper half.
            for (char* p = outBuffer.data(); p < outPtr; p += 2) {
                theirs.push_back(static_cast<char16_t>(static_cast<uint8_t>(p[0]) | static_cast<uint8_t>(p[1]) << 8));
            }
            ASSERT_EQ(ours, theirs);
        }
    }
    iconv_close(converter);
}

}  // namespace
}  // namespace tuvo

namespace tuvo {
namespace {

// The scan that String creation uses to choose a width counts what
// utf8ToUtf16 writes.
TEST(Utf8ScanTest, CountsWhatTheDecoderWrites) {
    // Each unit falls in one width class, while supplementary counts characters, each worth two
    // units. Invalid bytes are counted twice on purpose: F4 90 80 80 gives four narrow units and
    // also four invalid bytes, but still only four units in total.
    struct Case {
        std::string bytes;
        bool strict;
        bool valid;
        uint64_t ascii, narrow, wide, supplementary, invalid;
    } cases[] = {
        {"abc", true, true, 3, 0, 0, 0, 0},
        {"\xC3\xA9\xC3\xBE", true, true, 0, 2, 0, 0, 0},   // U+00E9, U+00FE: 8 bits
        {"\xC3\xBF", true, true, 0, 0, 1, 0, 0},           // U+00FF needs 16 bits
        {"\xE2\x82\xAC", true, true, 0, 0, 1, 0, 0},
        {"\xF0\x9F\x98\x80", true, true, 0, 0, 0, 1, 0},
        {"\xED\xA0\x80", true, false, 0, 0, 0, 0, 0},      // encoded surrogate
        {"\xED\xA0\x80", false, true, 0, 0, 1, 0, 0},      // lenient: the surrogate unit
        {"\xF4\x90\x80\x80", true, false, 0, 0, 0, 0, 0},  // above U+10FFFF
        {"\xF4\x90\x80\x80", false, true, 0, 4, 0, 0, 4},  // lenient: the bytes as Latin-1
        {"\x80x", false, true, 1, 1, 0, 0, 1},
        {"\x80x", true, false, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bytes.size() << (c.strict ? " strict" : " lenient"));
        const auto* b = reinterpret_cast<const uint8_t*>(c.bytes.data());
        Utf8Scan scan;
        TextDecoding decoding = c.strict ? TextDecoding::Strict : TextDecoding::Lenient;
        bool ok = scanUtf8(b, c.bytes.size(), decoding, &scan);
        ASSERT_EQ(ok, c.valid);
        // Scan and decoder must agree on whether the bytes are acceptable, not only on the counts.
        EXPECT_EQ(utf8ToUtf16(b, c.bytes.size(), nullptr, 0, decoding) >= 0, c.valid);
        // The counts of a refused input are not part of the contract tested here.
        if (!ok)
            continue;
        EXPECT_EQ(scan.asciiUnits, c.ascii);
        EXPECT_EQ(scan.narrowUnits, c.narrow);
        EXPECT_EQ(scan.wideUnits, c.wide);
        EXPECT_EQ(scan.supplementary, c.supplementary);
        EXPECT_EQ(scan.invalidBytes, c.invalid);
        // For the emoji the scan records one supplementary character and units() must return 2,
        // the number the decoder would write.
        EXPECT_EQ(static_cast<int64_t>(scan.units()), utf8ToUtf16(b, c.bytes.size(), nullptr, 0, decoding));
    }
}

}  // namespace
}  // namespace tuvo

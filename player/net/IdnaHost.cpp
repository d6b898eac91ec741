// IDNA ToASCII over this player's own, deliberately small Nameprep tables:
// one mapping row (A to a), one decomposition row (U+00A0 to a space), one
// combining class (U+0300) and no composition beyond Hangul's. What the
// tables leave alone passes unchanged (letter case, width forms, accents),
// so hosts convert the same way on every machine, whatever the system's
// IDNA library would do.
//
// Every step works in fixed buffers of code points and answers a result
// code (IdnaResult); nothing is allocated.
#include "player/net/IdnaHost.h"

#include <cstring>

namespace tuvo {

namespace {

constexpr int32_t kMaxPreparedCodePoints = 128;
constexpr int32_t kMaxNormalized = 256;
constexpr int32_t kMaxDecompositionDepth = 20;
constexpr int32_t kLabelCapacity = 256;
// Together with the four characters of "xn--" this makes 256, exactly kLabelCapacity, so the
// longest encoded label still fits the buffer that idnaConvertHost hands down.
constexpr int32_t kMaxEncodedCharacters = 252;

// The full stop and its ideographic, fullwidth and halfwidth forms, which IDNA treats as the same
// dot. idnaConvertHost cuts at them before any label is prepared, so a label it passes on contains
// none of them.
bool isSeparator(char16_t u) { return u == 0x002E || u == 0x3002 || u == 0xFF0E || u == 0xFF61; }

// ---- the tables ----

struct DecompositionRow {
    uint32_t from;
    uint32_t to;
};
constexpr DecompositionRow kDecompositions[] = {{0x00A0, 0x0020}};

struct ClassRow {
    uint32_t codePoint;
    uint8_t combiningClass;
};
constexpr ClassRow kCombiningClasses[] = {{0x0300, 230}};

// The composition pairs beyond Hangul: one, whose first member (U+0000)
// never reaches composition (a zero code point fails before it).
struct PairRow {
    uint32_t first;
    uint32_t second;
    uint32_t composed;
};
constexpr PairRow kCompositions[] = {{0x0000, 0x0000, 0x0000}};

// The right-to-left table: its only row.
constexpr uint32_t kRandAL = 0x05BE;

// Hangul syllables: 19 leading consonants, 21 vowels, 28 trailing forms
// (the first "none").
constexpr uint32_t kSBase = 0xAC00, kLBase = 0x1100, kVBase = 0x1161, kTBase = 0x11A7;
constexpr uint32_t kLCount = 19, kVCount = 21, kTCount = 28;
constexpr uint32_t kNCount = kVCount * kTCount, kSCount = kLCount * kNCount;

// Class 0 means that the code point does not take part in reordering: nameprepNormalize neither
// moves it nor moves a mark across it.
uint8_t combiningClassOf(uint32_t c) {
    for (const ClassRow& row : kCombiningClasses)
        if (row.codePoint == c)
            return row.combiningClass;
    return 0;
}

// A run of code points with its fixed capacity.
template <int32_t Capacity>
struct CodePoints {
    // Not initialised: only the entries below count hold values.
    uint32_t at[Capacity];
    int32_t count = 0;
    // A full run refuses the code point and stays as it was; callers that can overflow turn the
    // false into a result code of their own.
    bool push(uint32_t c) {
        if (count >= Capacity)
            return false;
        at[count++] = c;
        return true;
    }
};

using Label = CodePoints<kLabelCapacity>;
using Normalized = CodePoints<kMaxNormalized>;

}  // namespace

// ---- the steps ----

// The characters a host label may not hold under the STD3 rules: ASCII
// other than letters, digits and '-'.
bool isStd3Forbidden(uint32_t c) {
    // Of the punctuation only 0x2D, the hyphen, slips between the ranges. Everything from 0x80 up
    // answers false, so the check says nothing about non-ASCII characters; those are left to
    // Nameprep.
    return c <= 0x2C || c == 0x2E || c == 0x2F || (c >= 0x3A && c <= 0x40) || (c >= 0x5B && c <= 0x60) ||
           (c >= 0x7B && c <= 0x7F);
}

namespace {

// Appends to out, which the caller passes in empty. A surrogate without its partner fails the
// whole label instead of being replaced.
int32_t utf16ToCodePoints(const char16_t* units, int32_t count, Label& out) {
    for (int32_t i = 0; i < count; ++i) {
        uint32_t c = units[i];
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 1 >= count || units[i + 1] < 0xDC00 || units[i + 1] > 0xDFFF)
                return kIdnaBadSurrogate;
            // The constant removes both surrogate bases and adds 0x10000 in one step: D800 DC00
            // gives 0x3600000 + 0xDC00 - 0x35FDC00 = 0x10000. The increment inside the index also
            // consumes the low half, so the loop does not meet it as a stray one.
            c = c * 1024 + units[++i] - 0x35FDC00;
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            return kIdnaBadSurrogate;
        }
        if (!out.push(c))
            return kIdnaTooLong;
    }
    return kIdnaOk;
}

int32_t nameprepMap(Label& label) {
    if (label.count == 0)
        return kIdnaNothingToMap;
    // Other capitals stay as they are, which is why nameprepBidiCheck can still find B to Z
    // afterwards.
    for (int32_t i = 0; i < label.count; ++i)
        if (label.at[i] == 0x0041)
            label.at[i] = 0x0061;
    return kIdnaOk;
}

// Appends the full decomposition of c.
int32_t nameprepDecompose(uint32_t c, Normalized& out, int32_t depth) {
    if (c == 0)
        return kIdnaZeroCodePoint;
    if (c >= kSBase && c < kSBase + kSCount) {
        // Hangul is split by arithmetic rather than by table. For U+D55C, s is 10588 = 18 * 588 +
        // 4, which gives U+1112, U+1161 and, as the remainder by 28 is 4, the trailing U+11AB. A
        // remainder of 0 means no trailing consonant, and two code points are written.
        uint32_t s = c - kSBase;
        bool fits = out.push(kLBase + s / kNCount) && out.push(kVBase + (s % kNCount) / kTCount) &&
                    (s % kTCount == 0 || out.push(kTBase + s % kTCount));
        return fits ? kIdnaOk : kIdnaNormalizationSize;
    }
    // The depth bounds the recursion should table rows ever lead back to each other; at the limit
    // the code point is appended undecomposed.
    if (depth < kMaxDecompositionDepth)
        for (const DecompositionRow& row : kDecompositions)
            if (row.from == c)
                return nameprepDecompose(row.to, out, depth + 1);
    return out.push(c) ? kIdnaOk : kIdnaNormalizationSize;
}

// Compatibility decomposition, canonical ordering, canonical composition.
int32_t nameprepNormalize(const Label& label, Label& out) {
    if (label.count == 0)
        return kIdnaNothingToNormalize;
    Normalized d;
    // Decomposing can triple the length, so a label within the 128 unit limit may still overflow
    // here: 85 syllables with a trailing consonant need 255 places, 86 need 258 and fail with
    // kIdnaNormalizationSize, although they would compose back to 86.
    for (int32_t i = 0; i < label.count; ++i)
        if (int32_t rc = nameprepDecompose(label.at[i], d, 0))
            return rc;
    if (d.count == 0)
        return kIdnaNormalizationSize;
    // Marks of a run of non-zero classes in ascending class, stable.
    for (int32_t i = 1; i < d.count; ++i) {
        uint8_t cls = combiningClassOf(d.at[i]);
        if (cls == 0)
            continue;
        // Insertion sort within one run of marks. Stopping at class 0 keeps a mark with its base
        // character, and stopping at an equal class keeps marks of the same class in their typed
        // order.
        for (int32_t j = i; j > 0; --j) {
            uint8_t before = combiningClassOf(d.at[j - 1]);
            if (before == 0 || before <= cls)
                break;
            std::swap(d.at[j - 1], d.at[j]);
        }
    }
    // Composition: Hangul L+V and LV+T, and the pair table.
    out.count = 0;
    for (int32_t i = 0; i < d.count; ++i) {
        uint32_t c = d.at[i];
        if (out.count > 0) {
            uint32_t& last = out.at[out.count - 1];
            if (last >= kLBase && last < kLBase + kLCount && c >= kVBase && c < kVBase + kVCount) {
                // Undoes the split: U+1112 and U+1161 give (18 * 21 + 0) * 28 = 10584, so U+D558.
                // It replaces the leading consonant in place, so that a trailing one that follows
                // can still join it.
                last = kSBase + ((last - kLBase) * kVCount + (c - kVBase)) * kTCount;
                continue;
            }
            // A remainder of 0 means that the syllable has no trailing consonant yet, so a second
            // one is not merged in. U+11A7 itself stands for "none" and is excluded by the strict
            // comparison. U+D558 followed by U+11AB becomes U+D55C.
            if (last >= kSBase && last < kSBase + kSCount && (last - kSBase) % kTCount == 0 && c > kTBase &&
                c < kTBase + kTCount) {
                last += c - kTBase;
                continue;
            }
            bool composed = false;
            for (const PairRow& row : kCompositions)
                if (row.first != 0 && row.first == last && row.second == c) {
                    last = row.composed;
                    composed = true;
                }
            if (composed)
                continue;
        }
        if (!out.push(c))
            return kIdnaNormalizationSize;
    }
    return kIdnaOk;
}

// A label without U+05BE passes at once. With it, the position is tested before the capitals, so a
// label that breaks both rules reports kIdnaBidi. Finding the character also proves that the label
// is not empty, which the first and last accesses rely on.
int32_t nameprepBidiCheck(const Label& label) {
    bool randAL = false, capital = false;
    for (int32_t i = 0; i < label.count; ++i) {
        randAL = randAL || label.at[i] == kRandAL;
        capital = capital || (label.at[i] >= 'A' && label.at[i] <= 'Z');
    }
    if (!randAL)
        return kIdnaOk;
    if (label.at[0] != kRandAL || label.at[label.count - 1] != kRandAL)
        return kIdnaBidi;
    return capital ? kIdnaBidiCapital : kIdnaOk;
}

// The order matters: the range and direction checks must see the mapped and normalized text,
// because that is what gets encoded.
int32_t idnaNameprep(const char16_t* units, int32_t count, Label& out) {
    Label label;
    if (int32_t rc = utf16ToCodePoints(units, count, label))
        return rc;
    if (int32_t rc = nameprepMap(label))
        return rc;
    if (int32_t rc = nameprepNormalize(label, out))
        return rc;
    for (int32_t i = 0; i < out.count; ++i) {
        if (out.at[i] > 0x10FFFF)
            return kIdnaBeyondUnicode;
        // U+00A0 has already been decomposed to a space at this point, so it passes here and is
        // refused by the STD3 check in idnaConvertLabel instead.
        if (out.at[i] >= 0x80 && out.at[i] <= 0xA0)
            return kIdnaProhibited;
    }
    return nameprepBidiCheck(out);
}

}  // namespace

// Example: "bücher" writes "bcher" and "-", then codes the position and value of U+00FC as one
// number, 745, whose digits are "kva". *length is set only on success; after a failure output may
// hold a partial result.
int32_t punycodeEncode(const uint32_t* input, int32_t count, char* output, int32_t capacity, int32_t* length) {
    constexpr uint32_t kBase = 36, kTMin = 1, kTMax = 26, kSkew = 38, kDamp = 700, kInitialBias = 72,
                       kInitialN = 128;
    constexpr uint32_t kMax = 0xFFFFFFFFu;
    auto digit = [](uint32_t d) { return char(d < 26 ? 'a' + d : '0' + d - 26); };
    auto adapt = [&](uint32_t delta, uint32_t points, bool first) {
        delta = first ? delta / kDamp : delta / 2;
        delta += delta / points;
        uint32_t k = 0;
        // The bound is 35 * 26 / 2 = 455. In the "bücher" example the first delta, 745, is damped
        // to 1, the loop does not run, and the new bias is 36 * 1 / 39 = 0.
        for (; delta > ((kBase - kTMin) * kTMax) / 2; k += kBase)
            delta /= kBase - kTMin;
        return k + (kBase - kTMin + 1) * delta / (delta + kSkew);
    };
    int32_t out = 0;
    for (int32_t j = 0; j < count; ++j) {
        if (input[j] >= 0x80)
            continue;
        if (out >= capacity)
            return kIdnaBadArgument;
        output[out++] = char(input[j]);
    }
    uint32_t basic = uint32_t(out), handled = basic;
    if (basic > 0) {
        if (out >= capacity)
            return kIdnaBadArgument;
        output[out++] = '-';
    }
    uint32_t n = kInitialN, delta = 0, bias = kInitialBias;
    while (handled < uint32_t(count)) {
        uint32_t m = kMax;
        for (int32_t j = 0; j < count; ++j)
            if (input[j] >= n && input[j] < m)
                m = input[j];
        // Tested by division before the multiplication below, so that the product and the sum
        // cannot wrap around in 32 bits.
        if (m - n > (kMax - delta) / (handled + 1))
            return kIdnaTooLong;
        delta += (m - n) * (handled + 1);
        n = m;
        for (int32_t j = 0; j < count; ++j) {
            // Each smaller code point is a position already present in the decoder's output and
            // counts as one step; a delta that wraps to 0 is an overflow.
            if (input[j] < n && ++delta == 0)
                return kIdnaTooLong;
            if (input[j] != n)
                continue;
            uint32_t q = delta;
            for (uint32_t k = kBase;; k += kBase) {
                // The threshold is held between 1 and 26. With the initial bias of 72 it is 1 for
                // k = 36 and 72, and 26 for k = 108, so 745 leaves the digits 10, 21 and 0: "kva".
                uint32_t t = k <= bias ? kTMin : k >= bias + kTMax ? kTMax : k - bias;
                if (q < t)
                    break;
                if (out >= capacity)
                    return kIdnaBadArgument;
                output[out++] = digit(t + (q - t) % (kBase - t));
                q = (q - t) / (kBase - t);
            }
            if (out >= capacity)
                return kIdnaBadArgument;
            output[out++] = digit(q);
            bias = adapt(delta, handled + 1, handled == basic);
            delta = 0;
            ++handled;
        }
        ++delta;
        ++n;
    }
    *length = out;
    return kIdnaOk;
}

int32_t punycodeEncodeWithPrefix(const uint32_t* input, int32_t count, char* output, int32_t capacity,
                                 int32_t* length) {
    if (count > kMaxPreparedCodePoints)
        return kIdnaTooLong;
    bool ascii = true;
    for (int32_t i = 0; i < count; ++i)
        ascii = ascii && input[i] < 0x80;
    if (ascii) {
        if (count > capacity)
            return kIdnaBadArgument;
        for (int32_t i = 0; i < count; ++i)
            output[i] = char(input[i]);
        *length = count;
        return kIdnaOk;
    }
    if (capacity < 4)
        return kIdnaBadArgument;
    char encoded[kMaxEncodedCharacters + 1];
    int32_t encodedLength = 0;
    // The buffer has one place more than allowed, so 253 characters can be told from 252 by the
    // length test below. A full buffer here means that the label is too long, not that the
    // caller's buffer is small, hence the changed code.
    if (int32_t rc = punycodeEncode(input, count, encoded, kMaxEncodedCharacters + 1, &encodedLength))
        return rc == kIdnaBadArgument ? kIdnaTooLong : rc;
    if (encodedLength > kMaxEncodedCharacters)
        return kIdnaTooLong;
    if (4 + encodedLength > capacity)
        return kIdnaBadArgument;
    std::memcpy(output, "xn--", 4);
    std::memcpy(output + 4, encoded, size_t(encodedLength));
    *length = 4 + encodedLength;
    return kIdnaOk;
}

int32_t idnaConvertLabel(const char16_t* units, int32_t count, char* output, int32_t capacity, int32_t* length) {
    if (count > kIdnaMaxLabelUnits)
        return kIdnaTooLong;
    bool ascii = true;
    for (int32_t i = 0; i < count; ++i)
        ascii = ascii && units[i] < 0x80;
    Label prepared;
    if (ascii) {
        // Plain ASCII skips Nameprep, so even "A" keeps its case here, while in a label with a
        // non-ASCII character it becomes "a". The result of push needs no test: at most 128 units
        // go into 256 places.
        for (int32_t i = 0; i < count; ++i)
            prepared.push(units[i]);
    } else {
        if (int32_t rc = idnaNameprep(units, count, prepared))
            return rc;
        if (prepared.count > kMaxPreparedCodePoints)
            return kIdnaTooLong;
    }
    for (int32_t i = 0; i < prepared.count; ++i)
        if (isStd3Forbidden(prepared.at[i]))
            return kIdnaStd3Forbidden;
    // Tested before encoding, because Punycode would move a hyphen at the end of the label away
    // from there.
    if (prepared.count > 0 && (prepared.at[0] == '-' || prepared.at[prepared.count - 1] == '-'))
        return kIdnaHyphenAtEnd;
    bool preparedAscii = true;
    for (int32_t i = 0; i < prepared.count; ++i)
        preparedAscii = preparedAscii && prepared.at[i] < 0x80;
    int32_t written = 0;
    // A label that arrives already encoded, such as "xn--bcher-kva", is ASCII and is copied
    // unchanged; its Punycode is not decoded or verified.
    if (preparedAscii) {
        if (prepared.count > capacity)
            return kIdnaBadArgument;
        for (int32_t i = 0; i < prepared.count; ++i)
            output[i] = char(prepared.at[i]);
        written = prepared.count;
    } else {
        // A label that names itself encoded must not need encoding.
        if (prepared.count >= 4 && prepared.at[0] == 'x' && prepared.at[1] == 'n' && prepared.at[2] == '-' &&
            prepared.at[3] == '-')
            return kIdnaAcePrefixed;
        if (int32_t rc = punycodeEncodeWithPrefix(prepared.at, prepared.count, output, capacity, &written))
            return rc;
    }
    // Measured on the written form, so "xn--" counts and leaves 59 characters for the Punycode. An
    // empty label also ends here.
    if (written < 1 || written > 63)
        return kIdnaLabelLength;
    *length = written;
    return kIdnaOk;
}

int32_t idnaConvertHost(const char16_t* units, int32_t count, char* output, int32_t capacity, int32_t* length) {
    int32_t out = 0;
    int32_t start = 0;
    // Runs one step past the text so that its end closes the last label as a separator would,
    // without writing a dot. "a..b" and "a." keep their dots.
    for (int32_t i = 0; i <= count; ++i) {
        if (i < count && !isSeparator(units[i]))
            continue;
        // Empty labels write nothing: their dots stay.
        if (i > start) {
            char label[kLabelCapacity];
            int32_t written = 0;
            if (int32_t rc = idnaConvertLabel(units + start, i - start, label, kLabelCapacity, &written))
                return rc;
            if (out + written > capacity)
                return kIdnaTooLong;
            std::memcpy(output + out, label, size_t(written));
            out += written;
        }
        if (i < count) {
            if (out + 1 > capacity)
                return kIdnaTooLong;
            output[out++] = '.';
        }
        start = i + 1;
    }
    *length = out;
    return kIdnaOk;
}

// *outputLength is the buffer size on entry and the host length on success; a failure leaves it
// alone. With kIdnaBadArgument nothing is written at all, not even *error, since the pointers
// themselves may be null.
int32_t idnaToASCII(const char16_t* units, int32_t count, char* output, int32_t* outputLength, int32_t* error) {
    if (!units || !output || !outputLength || !error || count <= 0 || *outputLength < kIdnaMinOutputBytes)
        return kIdnaBadArgument;
    std::memset(output, 0, size_t(*outputLength));
    *error = kIdnaOk;
    auto fail = [&](int32_t code) {
        *error = code;
        return kIdnaFailed;
    };
    if (count > kIdnaMaxInputUnits || *outputLength < kIdnaOutputBytes)
        return fail(kIdnaTooLong);
    int32_t length = 0;
    // The capacity passed is the fixed 1024, not the caller's size, so a larger buffer does not
    // admit a longer host. The test above guarantees that this many bytes exist.
    if (int32_t rc = idnaConvertHost(units, count, output, kIdnaOutputBytes, &length)) {
        return fail(rc);
    }
    *outputLength = length;
    return kIdnaOk;
}

}  // namespace tuvo

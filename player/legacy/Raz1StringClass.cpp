// The legacy String methods (native class 251): the constructor, valueOf
// and toString, case conversion, charAt and charCodeAt, concat, indexOf and
// lastIndexOf, slice, substring, substr, split and the string of character
// codes. They work on the receiver converted to a string, so they serve
// string primitives too; positions count UTF-16 units.
#include <algorithm>
#include <string>

#include "player/core/CorePlayer.h"
#include "player/legacy/Raz1NativeTable.h"
#include "player/legacy/Raz1PlayerState.h"
#include "player/legacy/WideString.h"
#include "vm/core/String.h"

namespace tuvo {

namespace {

enum StringMethod : uintptr_t {
    kStringConstructor = 0,
    kStringValueOf = 1,
    kStringToString = 2,
    kStringToUpperCase = 3,
    kStringToLowerCase = 4,
    kStringCharAt = 5,
    kStringCharCodeAt = 6,
    kStringConcat = 7,
    kStringIndexOf = 8,
    kStringLastIndexOf = 9,
    kStringSlice = 10,
    kStringSubstring = 11,
    kStringSplit = 12,
    kStringSubstr = 13,
    kStringFromCharCode = 14,
};

// Objects among the arguments become their string (S) or number (N) values
// before a method runs: one letter per argument position, '*' for every
// argument.
const char* argumentConversions(uintptr_t method) {
    // Methods missing here (valueOf, toString, the case conversions) take no arguments into
    // account, so the empty plan leaves theirs unconverted.
    switch (method) {
    case kStringConstructor:
        return "S";
    case kStringCharAt:
    case kStringCharCodeAt:
        return "N";
    case kStringConcat:
        return "S*";
    case kStringIndexOf:
    case kStringLastIndexOf:
    case kStringSplit:
        return "SN";
    case kStringSlice:
    case kStringSubstring:
    case kStringSubstr:
        return "NN";
    case kStringFromCharCode:
        return "N*";
    default:
        return "";
    }
}

void convertArguments(Raz1NativeCall& call) {
    const char* plan = argumentConversions(call.methodNumber);
    // With a '*' the first letter serves each position, so "S*" turns every object argument of
    // concat into a string. Otherwise the plan's length is the limit: with "SN" a third argument
    // gets 0 and ends the loop.
    bool all = plan[0] && plan[1] == '*';
    for (int32_t i = 0; i < call.argc; ++i) {
        char c = all ? plan[0] : i < int32_t(std::char_traits<char>::length(plan)) ? plan[i] : 0;
        if (c == 'S')
            call.player->raz1()->objectToStringValue(&call.args[i]);
        else if (c == 'N')
            call.player->raz1()->objectToNumberValue(&call.args[i]);
        else
            return;
    }
}

// Strings made here are marked by the running SWF version: Unicode from 6 on, Legacy below.
StringOrigin originFor(CorePlayer* player) {
    return player->runningSwfVersion() >= 6 ? StringOrigin::Unicode : StringOrigin::Legacy;
}

Raz1Value unitsValue(CorePlayer* player, const char16_t* units, int32_t length) {
    return Raz1Value::fromString(WideString::make(player->collector(), units, length, originFor(player)));
}

// The text of a value; never null.
WideString* textOf(CorePlayer* player, Raz1Value v) {
    // A conversion that yields no string is replaced by the shared empty name, so callers may read
    // the length and units without a check.
    WideString* s = player->raz1()->toStringValue(v).string();
    return s ? s : player->raz1()->fixedName(kNameEmpty).string();
}

// Converts a copy unit by unit, so the receiver stays as it was and the result has the same
// length. Units below 0x80 are shifted by 32 directly ('a' 97 becomes 'A' 65); the others go
// through the unit tables' functions, one unit in and one out.
Raz1Value caseConverted(CorePlayer* player, WideString* s, bool upper) {
    std::u16string out(s->chars(), size_t(s->length()));
    for (char16_t& c : out) {
        if (c < 0x80) {
            if (upper && c >= 'a' && c <= 'z')
                c = char16_t(c - 32);
            else if (!upper && c >= 'A' && c <= 'Z')
                c = char16_t(c + 32);
        } else {
            c = char16_t(upper ? toUpperCaseUnit(c) : toLowerCaseUnit(c));
        }
    }
    return unitsValue(player, out.data(), int32_t(out.size()));
}

// Makes no bounds check: the caller must ensure that at is not negative and that at plus the
// search length stays within the text.
bool matchesAt(const WideString* s, int32_t at, const WideString* search) {
    return std::equal(search->chars(), search->chars() + search->length(), s->chars() + at);
}

int32_t stringIndexOf(CorePlayer* player, WideString* s, Raz1NativeCall& call) {
    WideString* search = textOf(player, call.args[0]);
    int32_t length = s->length(), m = search->length();
    int32_t from = call.argc >= 2 ? std::max(0, player->raz1()->toInteger(call.args[1])) : 0;
    // The limit length - m keeps matchesAt inside the text, and is negative when the search text
    // is longer, so the loop does not run. An empty search text matches at the start position
    // itself, but only up to the length: in "abc" from 3 gives 3, from 4 gives -1.
    for (int32_t at = from; at <= length - m; ++at)
        if (matchesAt(s, at, search))
            return at;
    return -1;
}

int32_t stringLastIndexOf(CorePlayer* player, WideString* s, Raz1NativeCall& call) {
    WideString* search = textOf(player, call.args[0]);
    int32_t length = s->length(), m = search->length();
    // The last position where the search text still fits. A given start can only lower it: for
    // "abc" in "abcabc" it is 3, and a start of 2 makes the search run 2, 1, 0 and return 0. A
    // negative start finds nothing.
    int32_t from = length - m;
    if (call.argc >= 2)
        from = std::min(from, player->raz1()->toInteger(call.args[1]));
    for (int32_t at = from; at >= 0; --at)
        if (matchesAt(s, at, search))
            return at;
    return -1;
}

// The second bound of slice, substring and substr: the second argument when
// given and defined, else the length.
int32_t secondBound(CorePlayer* player, Raz1NativeCall& call, int32_t length) {
    return call.argc >= 2 && !call.args[1].isUndefined() ? player->raz1()->toInteger(call.args[1]) : length;
}

// Bounds into 0 .. length with end at least start.
void clampBounds(int32_t* start, int32_t* end, int32_t length) {
    *start = std::clamp(*start, 0, length);
    *end = std::clamp(*end, *start, length);
}

Raz1Value substringOf(CorePlayer* player, WideString* s, int32_t start, int32_t end) {
    // Callers pass a start of at least 0 and an end within the text; this test covers only the
    // empty range, which shares the fixed empty name instead of making a string.
    if (start >= s->length() || start >= end)
        return player->raz1()->fixedName(kNameEmpty);
    return unitsValue(player, s->chars() + start, end - start);
}

Raz1Value stringSlice(CorePlayer* player, WideString* s, Raz1NativeCall& call) {
    int32_t length = s->length();
    int32_t start = player->raz1()->toInteger(call.args[0]);
    int32_t end = secondBound(player, call, length);
    // Negative bounds count from the end before clamping: on "abcdef", -4 and -1 become 2 and 5
    // and give "cde". An end before the start is raised to it by clampBounds, which gives the
    // empty string; slice never swaps its bounds.
    if (start < 0)
        start += length;
    if (end < 0)
        end += length;
    clampBounds(&start, &end, length);
    return substringOf(player, s, start, end);
}

Raz1Value stringSubstring(CorePlayer* player, WideString* s, Raz1NativeCall& call) {
    int32_t length = s->length();
    int32_t start = std::max(0, player->raz1()->toInteger(call.args[0]));
    int32_t end = std::clamp(secondBound(player, call, length), 0, length);
    // A start at or past the end gives the empty string. This must come before the swap: with 9
    // and 2 on "abcdef" the swap would otherwise make 9 the end, beyond the text.
    if (start >= length)
        start = end = 0;
    // Reversed bounds are exchanged: 4 and 1 on "abcdef" become 1 and 4 and give "bcd".
    if (end < start)
        std::swap(start, end);
    return substringOf(player, s, start, end);
}

// A negative count gives the empty string: the bounds are only clamped,
// the end never counts from the end of the text.
Raz1Value stringSubstr(CorePlayer* player, WideString* s, Raz1NativeCall& call) {
    int32_t length = s->length();
    int32_t start = player->raz1()->toInteger(call.args[0]);
    // A negative start counts from the end and stops at 0: with six units, -2 becomes 4 and -10
    // becomes 0.
    if (start < 0)
        start = std::max(0, start + length);
    // Here the second argument is a count. The sum is taken in 64 bits because a large count added
    // to the start could overflow 32. Without a count the whole length is added, and the clamp
    // cuts it back to the end of the text.
    int64_t end = int64_t(start) + secondBound(player, call, length);
    int32_t clampedEnd = int32_t(std::clamp<int64_t>(end, 0, length));
    clampBounds(&start, &clampedEnd, length);
    return substringOf(player, s, start, clampedEnd);
}

Raz1Value stringSplit(CorePlayer* player, WideString* s, Raz1NativeCall& call) {
    Raz1Object* out = player->raz1()->newArray();
    Raz1Value result = Raz1Value::fromObject(out);
    auto append = [&](int32_t from, int32_t to) { out->push(substringOf(player, s, from, to), 0); };
    bool given = call.argc >= 1 && !call.args[0].isUndefined();
    WideString* separator = given ? textOf(player, call.args[0]) : nullptr;
    bool legacy = call.callingClip && player->runningSwfVersion() < 6;
    int32_t length = s->length();
    // Must precede the test for an empty text: in legacy mode an empty separator gives one element
    // holding the whole text, even when that text is empty.
    if (legacy && call.argc >= 1 && textOf(player, call.args[0])->length() == 0) {
        out->push(Raz1Value::fromString(s), 0);
        return result;
    }
    // An empty text gives one empty string, except that splitting it by an empty separator gives
    // an empty array.
    if (length == 0) {
        if (!(given && separator->length() == 0))
            out->push(player->raz1()->fixedName(kNameEmpty), 0);
        return result;
    }
    // Returns before the limit is read, so a limit has no effect without a separator.
    if (!given) {
        out->push(Raz1Value::fromString(s), 0);
        return result;
    }
    bool limited = call.argc >= 2 && !call.args[1].isUndefined();
    int32_t limit = limited ? player->raz1()->toInteger(call.args[1]) : 0;
    int32_t g = separator->length();
    int32_t d = 0;
    // Runs one step past the last unit, since j == length is what appends the final piece; d is
    // where the current piece begins. The limit is tested before each append, so a limit of 0 or
    // less gives an empty array.
    for (int32_t j = 0; j <= length; ++j) {
        if (limited && out->getLength() >= limit)
            break;
        if (g == 0) {
            if (j < length)
                append(j, j + 1);
        } else if (legacy) {
            // Legacy mode splits only at a separator of one unit; a longer one never matches and
            // the text comes back as a single piece.
            if (j == length || (g == 1 && s->chars()[j] == separator->chars()[0])) {
                append(d, j);
                d = j + 1;
            }
        } else if (j == length || (j + g <= length && matchesAt(s, j, separator))) {
            // Skips the separator, less the one step the loop adds. "a--b--" split by "--" gives
            // "a" at j = 1, "b" at j = 4 and, at j = 6, an empty last piece.
            append(d, j);
            d = j + g;
            j += g - 1;
        }
    }
    return result;
}

Raz1Value fromCharCodes(Raz1NativeCall& call) {
    CorePlayer* player = call.player;
    int32_t version = player->runningSwfVersion();
    if (version >= 6) {
        // Codes wrap to 16 bits, so 65601 gives the same unit as 65.
        std::u16string units;
        for (int32_t i = 0; i < call.argc; ++i)
            units += char16_t(uint32_t(player->raz1()->toInteger(call.args[i])) & 0xFFFF);
        return unitsValue(player, units.data(), int32_t(units.size()));
    }
    // Older content: a code below 256 is one byte of the system code page,
    // any other code two bytes, high byte first.
    std::string bytes;
    for (int32_t i = 0; i < call.argc; ++i) {
        // After the mask at most two bytes remain: 65 adds the byte 0x41, while 0x8140 adds 0x81
        // and then 0x40.
        uint32_t code = uint32_t(player->raz1()->toInteger(call.args[i])) & 0xFFFF;
        if (code >= 256)
            bytes += char(code >> 8);
        bytes += char(code & 0xFF);
    }
    return player->raz1()->stringFromBytes(bytes.c_str(), version);
}

void stringConstruct(Raz1NativeCall& call) {
    CorePlayer* player = call.player;
    Raz1Value value =
        call.argc >= 1 ? player->raz1()->toStringValue(call.args[0]) : player->raz1()->fixedName(kNameEmpty);
    // Called as a plain function, it returns the converted text and leaves the receiver alone.
    if (!call.isConstruct) {
        call.result = value;
        return;
    }
    // Only a plain native receiver or an existing String object may take the text; any other
    // object is left unchanged.
    Raz1Object* self = call.thisValue.object();
    if (!self || !(isPlainNativeReceiver(self) || self->kind() == kRaz1KindString))
        return;
    WideString* s = value.string();
    self->setNativeDataRef(s);
    self->setKind(kRaz1KindString);
    // The length is stored as a member computed once from this text, hidden from enumeration and
    // protected from deletion.
    self->setMember(player->raz1()->fixedName(kNameLength), Raz1Value::fromInt(s->length(), player),
                    kRaz1DontEnum | kRaz1DontDelete | kRaz1ForceWrite);
}

}  // namespace

void raz1DispatchString(Raz1NativeCall& call) {
    CorePlayer* player = call.player;
    // Arguments are converted before the receiver, and both conversions may run script, so this
    // order can be observed by content. The constructor and the character code method return
    // before the receiver is converted, as they do not use its text.
    convertArguments(call);
    switch (call.methodNumber) {
    case kStringConstructor:
        stringConstruct(call);
        return;
    case kStringFromCharCode:
        call.result = fromCharCodes(call);
        return;
    default:
        break;
    }
    if (call.methodNumber > kStringFromCharCode)
        return;
    Raz1Value sValue = player->raz1()->toStringValue(call.thisValue);
    WideString* s = sValue.string() ? sValue.string() : player->raz1()->fixedName(kNameEmpty).string();
    int32_t length = s->length();
    switch (call.methodNumber) {
    case kStringValueOf:
        call.result = sValue;
        return;
    // Answers only for a String object; for a string primitive or another object the result stays
    // as it was on entry, unlike valueOf.
    case kStringToString: {
        Raz1Object* self = call.thisValue.object();
        if (self && self->kind() == kRaz1KindString)
            call.result = sValue;
        return;
    }
    case kStringToUpperCase:
    case kStringToLowerCase:
        call.result = caseConverted(player, s, call.methodNumber == kStringToUpperCase);
        return;
    case kStringCharAt: {
        int32_t i = call.argc >= 1 ? player->raz1()->toInteger(call.args[0]) : 0;
        call.result =
            i < 0 || i >= length ? player->raz1()->fixedName(kNameEmpty) : unitsValue(player, s->chars() + i, 1);
        return;
    }
    case kStringCharCodeAt: {
        int32_t i = call.argc >= 1 ? player->raz1()->toInteger(call.args[0]) : 0;
        // On an empty text, older content gets 0 for an index of 0 or more, while from SWF 6 on
        // the answer is what charCodeAt gives for position 0.
        if (length == 0 && i >= 0)
            call.result = player->runningSwfVersion() >= 6 ? player->raz1()->newNumber(s->charCodeAt(0))
                                                           : Raz1Value::fromSmallInt(0);
        else
            call.result = player->raz1()->newNumber(s->charCodeAt(i));
        return;
    }
    case kStringConcat: {
        // Collects the pieces in a local buffer first, so that one result string is made however
        // many arguments there are.
        std::u16string out(s->chars(), size_t(length));
        for (int32_t i = 0; i < call.argc; ++i) {
            WideString* piece = textOf(player, call.args[i]);
            out.append(piece->chars(), size_t(piece->length()));
        }
        call.result = unitsValue(player, out.data(), int32_t(out.size()));
        return;
    }
    case kStringSplit:
        call.result = stringSplit(player, s, call);
        return;
    default:
        break;
    }
    // The methods below read the first argument without checking, so a call without arguments must
    // end here. split is handled above because it accepts none.
    if (call.argc < 1)
        return;
    switch (call.methodNumber) {
    case kStringIndexOf:
        call.result = Raz1Value::fromSmallInt(stringIndexOf(player, s, call));
        return;
    case kStringLastIndexOf:
        call.result = Raz1Value::fromSmallInt(stringLastIndexOf(player, s, call));
        return;
    case kStringSlice:
        call.result = stringSlice(player, s, call);
        return;
    case kStringSubstring:
        call.result = stringSubstring(player, s, call);
        return;
    case kStringSubstr:
        call.result = stringSubstr(player, s, call);
        return;
    default:
        return;
    }
}

}  // namespace tuvo

/*
 * Reads trace settings from text and applies them before a trace. parseVerboseSwitches turns a
 * list of words into a bit mask, and parseVerboseConfigValue puts a test for a plain "on" value in
 * front of it. parseMethodFilter builds one filter, its kind chosen by the first character.
 * VMCore::isVerbose checks the mask first, builds the filter list on the first call that needs it,
 * and lets a method through as soon as one filter matches.
 */
#include "vm/core/MethodFilter.h"

#include <cstring>

#include "vm/core/RegexEngine.h"
#include "vm/core/String.h"
#include "vm/core/TextWriter.h"
#include "vm/core/VMCore.h"
#include "vm/gc/HeapInstance.h"

namespace tuvo {

namespace {

struct SwitchName {
    const char* name;
    uint32_t value;
    int heap;  // 0: a bit of the word; 1 memstats, 2 sweep, 3 occupancy
};
// Searched in order by prefix, and the first hit wins, so a new name that begins with an earlier
// entry's name would never be reached.
const SwitchName kSwitchNames[] = {
    {"parse", kVerboseParse, 0},       {"verify", kVerboseVerify, 0}, {"interp", kVerboseInterp, 0},
    {"traits", kVerboseTraits, 0},     {"builtins", kVerboseBuiltins, 0}, {"execpolicy", kVerboseExecPolicy, 0},
    {"memstats", 0, 1},                {"sweep", 0, 2},               {"occupancy", 0, 3},
};

// A word ends at a comma or a byte below 0x20 read as signed (so 0x80 and
// above end it too).
bool endsWord(char c) {
    // The terminating zero counts as below 0x20, so scans stop at the end of the text. A space is
    // 0x20 and stays part of the word.
    return c == ',' || static_cast<signed char>(c) < 0x20;
}

// Decimal digits at *p, saturating at 0x7FFFFFFF; *p moves past them.
int64_t readNumber(const char** p) {
    int64_t n = 0;
    while (**p >= '0' && **p <= '9') {
        // The clamp keeps n at or below 0x7FFFFFFF before each multiplication, so the 64-bit
        // product cannot overflow however many digits follow.
        if (n < 0x7FFFFFFF)
            n = n * 10 + (**p - '0');
        if (n > 0x7FFFFFFF)
            n = 0x7FFFFFFF;
        (*p)++;
    }
    return n;
}

}  // namespace

uint32_t parseVerboseSwitches(const char* text, const char** unrecognised, int32_t* unrecognisedLength,
                              HeapVerboseSwitches* heap) {
    uint32_t result = 0;
    if (unrecognised)
        *unrecognised = nullptr;
    // Both outputs are cleared before the null test, so a caller may read them after passing null
    // text too.
    if (unrecognisedLength)
        *unrecognisedLength = 0;
    if (!text)
        return 0;
    const char* p = text;
    for (;;) {
        const char* start = p;
        while (!endsWord(*p))
            p++;
        size_t length = size_t(p - start);
        bool matched = false;
        for (const SwitchName& s : kSwitchNames) {
            size_t n = std::strlen(s.name);
            // Only the start of the word is compared: "verifyall" switches on verify.
            if (length >= n && std::memcmp(start, s.name, n) == 0) {
                matched = true;
                // A heap word sets a flag in heap instead of a result bit. With a null heap it has
                // no effect, yet still counts as recognised.
                if (s.heap == 0)
                    result |= s.value;
                else if (heap)
                    (s.heap == 1 ? heap->memstats : s.heap == 2 ? heap->sweep : heap->occupancy) = true;
                break;
            }
        }
        // Empty words, as in "parse,,verify", are ignored. Each unknown word overwrites the one
        // before, so the last is reported; it points into text without a terminator of its own,
        // hence the separate length.
        if (!matched && length > 0) {
            if (unrecognised)
                *unrecognised = start;
            if (unrecognisedLength)
                *unrecognisedLength = static_cast<int32_t>(length);
        }
        // Only a comma leads on to another word; a line break, the final zero or a byte of 0x80
        // and above ends the whole list.
        if (static_cast<signed char>(*p) < 0x20)
            break;
        p++;
    }
    return result;
}

uint32_t parseVerboseConfigValue(const char* value) {
    if (!value)
        return 0;
    while (*value == ' ' || *value == '\t' || *value == '=')
        value++;
    // These are prefix tests as well, so "10" or "trueish" also turns on every bit.
    if (std::strncmp(value, "1", 1) == 0 || std::strncmp(value, "true", 4) == 0 || std::strncmp(value, "yes", 3) == 0)
        return 0xFFFFFFFFu;
    return parseVerboseSwitches(value);
}

// ---------------------------------------------------------------------------
// Filters

void* MethodFilter::operator new(size_t size) {
    return systemMalloc(size);
}

void MethodFilter::operator delete(void* p) {
    systemFree(p);
}

bool ExactNameFilter::matches(VMCore* core, MethodInfo* method) {
    String* name = core->methodName(method);
    return name && name->equalsLatin1(name_, length_);
}

void ExactNameFilter::describe(TextWriter& writer) {
    writer.writeCString("methods with a name that exactly matches '")
        .writeBytes(name_, size_t(length_))
        .writeChar('\'');
}

// text_ serves two purposes: a terminated copy of the pattern when it compiles, otherwise the full
// error message. describe prints whichever is there, so a bad pattern shows up in the trace
// output.
RegexNameFilter::RegexNameFilter(const char* pattern, int32_t length) {
    engine_ = new RegexEngine();
    int code = 0;
    size_t offset = 0;
    if (engine_->compile(RegexText{pattern, size_t(length)}, 0, &code, &offset)) {
        text_ = static_cast<char*>(systemMalloc(size_t(length) + 1));
        std::memcpy(text_, pattern, size_t(length));
        text_[length] = 0;
        return;
    }
    failed_ = true;
    char message[256];
    RegexEngine::errorMessage(code, message, sizeof message);
    static const char kPrefix[] = "*** REGULAR EXPRESSION PARSE ERROR *** : ";
    static const char kIn[] = " in : ";
    // Each sizeof counts a terminating zero, which is taken off; the final 1 makes room for the
    // single one at the end.
    size_t total = sizeof kPrefix - 1 + std::strlen(message) + sizeof kIn - 1 + size_t(length) + 1;
    text_ = static_cast<char*>(systemMalloc(total));
    char* p = text_;
    std::memcpy(p, kPrefix, sizeof kPrefix - 1);
    p += sizeof kPrefix - 1;
    std::memcpy(p, message, std::strlen(message));
    p += std::strlen(message);
    std::memcpy(p, kIn, sizeof kIn - 1);
    p += sizeof kIn - 1;
    std::memcpy(p, pattern, size_t(length));
    p[length] = 0;
}

RegexNameFilter::~RegexNameFilter() {
    delete engine_;
    systemFree(text_);
}

bool RegexNameFilter::matches(VMCore* core, MethodInfo* method) {
    // A pattern that failed to compile matches nothing, but other filters in the list still apply.
    if (failed_)
        return false;
    String* name = core->methodName(method);
    if (!name)
        return false;
    StringUtf8Copy utf8(name);
    RegexMatchState state;
    // Only a match counts; no match and engine errors (a limit hit) do not.
    return engine_->match(RegexText{utf8.c_str(), size_t(utf8.length())}, 0, 0, state) >= 0;
}

void RegexNameFilter::describe(TextWriter& writer) {
    writer.writeCString("methods with names matching '").writeCString(text_).writeChar('\'');
}

bool MethodRangeFilter::matches(VMCore* core, MethodInfo* method) {
    int64_t n = core->methodNumber(method);
    if (n < 0)
        return false;
    // A high_ of 0 means "no upper limit" only when low_ is not 0: 5 and 0 take method 5 and up,
    // while 0 and 0 take method 0 alone.
    if (low_ == 0)
        return n <= high_;
    return n >= low_ && (high_ == 0 || n <= high_);
}

void MethodRangeFilter::describe(TextWriter& writer) {
    writer.writeCString("methods processed in the range ");
    if (low_ != 0)
        writer.writeInt64(low_);
    writer.writeChar('-');
    if (high_ != 0)
        writer.writeInt64(high_);
}

// Leaves *cursor on the character that ended the filter, which the caller has to step over.
MethodFilter* parseMethodFilter(const char** cursor, char terminator) {
    const char* p = *cursor;
    MethodFilter* filter;
    if (*p == '-') {
        p++;
        filter = new MethodRangeFilter(0, readNumber(&p));
    } else if (*p >= '0' && *p <= '9') {
        int64_t low = readNumber(&p);
        if (*p == '-') {
            p++;
            filter = new MethodRangeFilter(low, readNumber(&p));
        } else if (*p == 0) {
            // A lone number at the end of the text opens the range upward: "12" takes 12 and up,
            // but in "12,foo" it takes only 12.
            filter = new MethodRangeFilter(low, 0);
        } else {
            filter = new MethodRangeFilter(low, low);
        }
    } else if (*p == '%') {
        const char* start = ++p;
        // Only '%' or the end of the text stops a pattern, not the terminator, so it may contain
        // commas.
        while (*p && *p != '%')
            p++;
        filter = new RegexNameFilter(start, static_cast<int32_t>(p - start));
    } else {
        const char* start = p;
        while (*p && *p != terminator)
            p++;
        filter = new ExactNameFilter(start, static_cast<int32_t>(p - start));
    }
    *cursor = p;
    return filter;
}

// ---------------------------------------------------------------------------
// The test before every trace

bool VMCore::isVerbose(uint32_t mask, MethodInfo* method) {
    bool on = (verbose_ & mask) != 0;
    // Without a method there is nothing to filter, so the mask alone decides.
    if (!method || !on)
        return on;
    if (!verboseOnly_)
        return true;
    if (!filtersParsed_) {
        // The text is parsed once; a later change to verboseOnly_ is not picked up here.
        filtersParsed_ = true;
        const char* p = verboseOnly_;
        for (;;) {
            // After a pattern the step at the loop's end passes only the closing '%', so the comma
            // is still ahead: in "%a,b%,foo" it is skipped here and foo is read next.
            if (*p == '"' || *p == ',')
                p++;
            if (!*p)
                break;
            MethodFilter* f = parseMethodFilter(&p, ',');
            filters_.add(f);
            console_.writeCString("verbose only for ");
            f->describe(console_);
            console_.writeChar('\n');
            if (*p)
                p++;
        }
    }
    uint32_t n = filters_.length();
    for (uint32_t i = 0; i < n; i++)
        if (static_cast<MethodFilter*>(filters_.get(i))->matches(this, method))
            return true;
    // Also the answer when the text held no filter at all: an empty verboseOnly_ silences every
    // method, whereas a null one lets them all through.
    return false;
}

}  // namespace tuvo

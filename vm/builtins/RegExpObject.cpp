/*
 * Compiles script regular expressions and runs them for exec, match, search, replace and split. A
 * RegExpObject takes its compiled engine from the core's cache or builds one, and each operation
 * wraps its string in a RegExpSubject, which gives the engine bytes and turns byte offsets back
 * into character indexes. The matching operations go through runEngine, which returns 0 for no
 * match, a positive pair count for a match, and raises a script error otherwise. Offsets in
 * RegexMatchState are bytes, while lastIndex_ and everything script sees are characters; mixing
 * them breaks on non-ASCII text.
 */
#include "vm/builtins/RegExpObject.h"

#include "BuiltinClassNumbers.h"

#include <new>

#include "vm/builtins/ArrayClass.h"
#include "vm/core/RegExpCache.h"
#include "vm/core/String.h"
#include "vm/core/VerboseSwitch.h"
#include "vm/exec/ExecCore.h"
#include "vm/exec/MethodEnv.h"
#include "vm/exec/Toplevel.h"
#include "vm/exec/Traits.h"

namespace tuvo {

namespace {

// Flag bits kept with a cache entry beside the compile options.
enum RegExpCacheBits : int32_t {
    // These two are not engine options, so a cache hit could not recover them from the options
    // word alone.
    kCachedGlobal = 1,
    kCachedNamedGroups = 2,
};

// Records the running Toplevel for the engine's stack check while the engine
// runs on this thread, and clears it on every way out.
class RegexThreadScope {
public:
    // Leaving the scope stores null, not the earlier value, so scopes must not be nested.
    explicit RegexThreadScope(Toplevel* toplevel) { setRegexThreadToplevel(toplevel); }
    ~RegexThreadScope() { setRegexThreadToplevel(nullptr); }
    RegexThreadScope(const RegexThreadScope&) = delete;
    RegexThreadScope& operator=(const RegexThreadScope&) = delete;
};

// An engine error (a match limit, no memory) as a script Error: the pattern
// would otherwise silently "not match" text it may well match.
[[noreturn]] void raiseEngineError(Toplevel* tl, int result) {
    // The engine writes its text into this local buffer; it is copied into a script string before
    // the throw.
    char text[128];
    RegexEngine::errorMessage(result, text, sizeof text);
    ExecCore* core = tl->core();
    String* message = core->concatStrings(core->newStringLatin1("RegExp match failed: "),
                                          core->newStringFromUTF8CString(text));
    core->throwValue(core->constructError(tl->builtinClass(kClassError), message, 0));
}

}  // namespace

// ---------------------------------------------------------------------------
// CompiledRegex

CompiledRegex* CompiledRegex::create(GC* gc, RegexEngine* engine) { return new (gc) CompiledRegex(engine); }

// The holder owns the engine. RegExp objects that share a pattern keep the holder alive and use
// the engine through a plain pointer.
CompiledRegex::~CompiledRegex() {
    delete engine_;
    engine_ = nullptr;
}

// ---------------------------------------------------------------------------
// RegExpSubject

RegExpSubject::RegExpSubject(String* s) : string_(s) {
    // An 8-bit string may hold only ASCII without being marked so. The scan stops at the first
    // byte of 0x80 or more; if there is none, the string is marked and later subjects skip the
    // scan.
    if (s->is8Bit() && !s->isAscii()) {
        const uint8_t* c = s->chars8();
        int32_t i = 0;
        while (i < s->length() && c[i] < 0x80)
            ++i;
        if (i == s->length())
            s->markAscii();
    }
    // For ASCII text a byte offset equals a character index, so the string's own characters are
    // used with no copy and no map.
    if (s->isAscii()) {
        bytes_ = reinterpret_cast<const char*>(s->chars8());
        length_ = s->length();
        return;
    }
    // Other text is matched in a UTF-8 copy, and the map translates between its byte offsets and
    // the string's indexes. It is built in storage inside this object, which is why the destructor
    // calls its destructor by hand.
    map_ = ::new (mapStorage_) Utf8IndexMap(s);
    bytes_ = map_->utf8().c_str();
    length_ = map_->utf8().length();
}

RegExpSubject::~RegExpSubject() {
    if (map_)
        map_->~Utf8IndexMap();
    // The characters were read in place until here.
    string_->keepAlive();
}

// The offset must be at the first byte of a character and below the byte length. The lead byte
// tells the size: 0x41 steps 1, 0xC3 steps 2, 0xE2 steps 3 and 0xF0 steps 4.
int32_t RegExpSubject::nextCharacter(int32_t offset) const {
    auto lead = static_cast<uint8_t>(bytes_[offset]);
    int32_t n = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    return offset + n;
}

// The offsets are bytes, but the piece is cut from the original string, so it keeps characters
// that the UTF-8 copy had to replace. An end at or before the start gives the empty string.
String* RegExpSubject::slice(StringCore* core, int32_t startOffset, int32_t endOffset) {
    if (endOffset <= startOffset)
        return core->emptyString();
    int32_t start = indexAt(startOffset);
    int32_t end = indexAt(endOffset);
    return string_->substring(core, start, end);
}

// ---------------------------------------------------------------------------
// RegExpObject

void* RegExpObject::create(void* classObject) {
    auto* c = static_cast<ClassClosure*>(classObject);
    DispatchTable* it = c->instanceTable();
    return ::new (ScriptObject::allocate(gcOf(c), it->traits()))
        RegExpObject(it, c->prototype(), c->core()->emptyString(), nullptr);
}

RegExpObject* RegExpObject::create(ClassClosure* regExpClass, String* source, String* flags) {
    DispatchTable* it = regExpClass->instanceTable();
    return ::new (ScriptObject::allocate(gcOf(regExpClass), it->traits()))
        RegExpObject(it, regExpClass->prototype(), source, flags);
}

RegExpObject::RegExpObject(DispatchTable* vt, ScriptObject* proto, String* source, String* flags)
    : ScriptObject(vt, proto) {
    // The source has to be stored before compile runs, since compile reads it from the field.
    source_.set(this, source ? source : core()->emptyString());
    compile(flags);
}

// Copies another RegExp without compiling: both share one holder, so engine_ stays valid as long
// as either keeps compiled_. lastIndex_ is not copied.
RegExpObject::RegExpObject(DispatchTable* vt, ScriptObject* proto, RegExpObject* other) : ScriptObject(vt, proto) {
    source_.set(this, other->source_);
    compiled_.set(this, other->compiled_);
    options_ = other->options_;
    global_ = other->global_;
    namedGroups_ = other->namedGroups_;
    engine_ = other->engine_;
}

RegExpObject::~RegExpObject() {
    engine_ = nullptr;
    // During a collection the references are left alone; when the object is destroyed at another
    // time they are cleared through set.
    if (!gcOf(this)->isCollecting()) {
        source_.set(this, nullptr);
        compiled_.set(this, nullptr);
    }
}

// engine_ needs no marking of its own, as the holder marked here owns it.
bool RegExpObject::gcTrace(GC* gc, size_t cursor) {
    gc->markObject(source_.get());
    gc->markObject(compiled_.get());
    return ScriptObject::gcTrace(gc, cursor);
}

// Starts at from, so the same loop serves a separate flags string and the tail of a pattern.
// Letters other than these five are ignored, and repeated ones have no further effect.
void RegExpObject::readFlags(String* flags, int32_t from) {
    for (int32_t i = from; i < flags->length(); ++i) {
        switch (flags->charAt(i)) {
        case 'g':
            global_ = true;
            break;
        case 'i':
            options_ |= kRegexCaseless;
            break;
        case 'm':
            options_ |= kRegexMultiline | kRegexAllowEmptyClass;
            break;
        case 's':
            options_ |= kRegexDotAll;
            break;
        case 'x':
            options_ |= kRegexExtended;
            break;
        default:
            break;
        }
    }
}

void RegExpObject::compile(String* flags) {
    ExecCore* c = core();
    String* source = source_;
    bool hit = false;
    // The entry may be null on a miss, which is why it is tested again before being filled. A hit
    // restores every field that the scan and the compilation below would set.
    RegExpCacheEntry* entry = c->regExpCache().lookup(source, flags, hit);
    if (hit) {
        options_ = uint32_t(entry->options);
        global_ = (entry->extra & kCachedGlobal) != 0;
        namedGroups_ = (entry->extra & kCachedNamedGroups) != 0;
        compiled_.set(this, static_cast<CompiledRegex*>(entry->compiled));
        engine_ = compiled_->engine();
        return;
    }
    // Named groups are read only for the "(?P<" form. Without a flags string,
    // letters after the second unescaped "/" are the flags (the slashes and
    // letters stay part of the pattern).
    int32_t n = source->length();
    int32_t slashes = 0;
    int32_t flagStart = -1;
    for (int32_t i = 0; i < n; ++i) {
        uint32_t u = source->charAt(i);
        if (u == 0)
            break;
        if (u == '(' && i + 3 < n && source->charAt(i + 1) == '?' && source->charAt(i + 2) == 'P' &&
            source->charAt(i + 3) == '<')
            namedGroups_ = true;
        // With source "/ab/gi" and no flags string, the slash at 0 counts one and the slash at 3
        // counts two, so flagStart becomes 4 and "g" and "i" are read as flags. A slash right
        // after a backslash is not counted.
        if (!flags && flagStart < 0 && u == '/' && (i == 0 || source->charAt(i - 1) != '\\') && ++slashes == 2)
            flagStart = i + 1;
    }
    if (flags)
        readFlags(flags, 0);
    else if (flagStart >= 0)
        readFlags(source, flagStart);

    Toplevel* tl = toplevel();
    auto* engine = new RegexEngine();
    bool compiled;
    int error = 0;
    size_t errorOffset = 0;
    {
        // The UTF-8 copy and the thread scope both end with this block, so the thread's Toplevel
        // is cleared before any error is raised below.
        StringUtf8Copy utf8(source);
        RegexThreadScope scope(tl);
        compiled = engine->compile(RegexText{utf8.c_str(), size_t(utf8.length())}, options_, &error, &errorOffset);
    }
    // No holder owns the engine yet, so it is deleted by hand before the throw.
    if (!compiled && engine->compileHitStackLimit()) {
        delete engine;
        c->stackOverflow(tl);
        __builtin_trap();  // stackOverflow throws
    }
    if (!compiled && (c->verboseSwitches() & kVerboseRegExp)) {
        // Such a RegExp never matches; content relies on that, so it is no
        // error, but the reason is worth a trace.
        char text[128];
        RegexEngine::errorMessage(error, text, sizeof text);
        TextWriter& w = c->console();
        w.writeCString("RegExp /").writeString(source).writeCString("/ does not compile: ").writeCString(text);
        w.writeCString(" (at byte ").writeUInt64(errorOffset).writeCString(")\n");
    }
    // A pattern that failed to compile gets a holder and a cache entry too. runEngine then finds
    // no compiled pattern and reports no match.
    CompiledRegex* holder = CompiledRegex::create(c->gc(), engine);
    compiled_.set(this, holder);
    engine_ = engine;
    if (entry)
        entry->fill(source, flags, holder, int32_t(options_),
                    (global_ ? kCachedGlobal : 0) | (namedGroups_ ? kCachedNamedGroups : 0));
}

int RegExpObject::runEngine(RegExpSubject& subject, int32_t start, RegexMatchState& state) {
    // Start is a byte offset and may equal the byte length, where an empty match is still
    // possible. Beyond it, or below 0, the answer is no match and not an error.
    if (!engine_ || !engine_->compiledPattern() || start < 0 || start > subject.byteLength())
        return 0;
    int result;
    {
        RegexThreadScope scope(toplevel());
        // The copy is valid UTF-8 (unpaired surrogates became U+FFFD) and
        // start lies on a character boundary, so the engine's check is
        // redundant.
        result = engine_->match(subject.text(), size_t(start), kRegexNoUtfCheck, state);
    }
    // No match has to be sorted out first, because every other result of 0 or less is raised as an
    // error.
    if (result == kRegexNoMatch)
        return 0;
    if (result <= 0)
        raiseEngineError(toplevel(), result);
    return result;
}

ScriptValue RegExpObject::groupValue(RegExpSubject& subject, const RegexMatchState& state, int group,
                                     ScriptValue unset) {
    // A group's two offsets lie side by side: group 2 uses entries 4 and 5. Groups past the pair
    // count and groups that took no part both give the caller's choice of unset value.
    if (group >= state.pairCount)
        return unset;
    size_t s = state.offsets[2 * group];
    size_t e = state.offsets[2 * group + 1];
    if (s == kRegexUnset || e == kRegexUnset)
        return unset;
    // The unset marks are tested before the narrowing to int32_t. An end before the start is
    // clamped, which gives the empty string.
    return stringToValue(subject.slice(core(), int32_t(s), int32_t(e > s ? e : s)));
}

// Builds the result array of one match searched from byte offset p. start and end return the
// match's byte range, both 0 when nothing matched, and the end is never before the start.
ScriptValue RegExpObject::matchAt(RegExpSubject& subject, int32_t p, int32_t* start, int32_t* end) {
    *start = *end = 0;
    RegexMatchState state;
    int pairs = runEngine(subject, p, state);
    if (!pairs)
        return kNullObject;
    ExecCore* c = core();
    Toplevel* tl = toplevel();
    ScriptObject* array = newArray(tl, uint32_t(pairs));
    for (int k = 0; k < pairs; ++k)
        array->setIndexProperty(uint32_t(k), groupValue(subject, state, k, kUndefinedValue));
    int32_t s = int32_t(state.offsets[0]);
    int32_t e = int32_t(state.offsets[1]);
    tl->setPublicProperty(array->toValue(), c->constant(VMCore::kStrIndex), intToValue(subject.indexAt(s)));
    tl->setPublicProperty(array->toValue(), c->constant(VMCore::kStrInput), stringToValue(subject.string()));
    if (namedGroups_) {
        uint32_t count = 0, entrySize = 0;
        const uint8_t* table = nullptr;
        if (engine_->patternInfo(kRegexInfoNameCount, &count) == 0 &&
            engine_->patternInfo(kRegexInfoNameEntrySize, &entrySize) == 0 &&
            engine_->patternInfo(kRegexInfoNameTable, &table) == 0 && table) {
            for (uint32_t i = 0; i < count; ++i) {
                const uint8_t* entry = table + size_t(i) * entrySize;
                // Each table entry starts with the group number in two bytes, high byte first,
                // followed by the name and its terminating zero: bytes 1 and 2 would mean group
                // 258. A named group that is unset becomes the empty string, whereas the numbered
                // elements use undefined.
                int group = (entry[0] << 8) | entry[1];
                const char* name = reinterpret_cast<const char*>(entry + 2);
                String* key = c->internStringUTF8(entry + 2, checkedStrlen(name));
                tl->setPublicProperty(array->toValue(), key,
                                      groupValue(subject, state, group, stringToValue(c->emptyString())));
            }
        }
    }
    *start = s;
    *end = e > s ? e : s;
    return array->toValue();
}

ScriptValue RegExpObject::exec(String* subject) {
    RegExpSubject sub(subject);
    int32_t p = 0;
    if (global_) {
        // lastIndex below 0 counts as 0; beyond the subject nothing matches.
        int32_t i = lastIndex_ < 0 ? 0 : lastIndex_;
        // The range is checked in characters before offsetOf turns the index into a byte offset.
        if (i > subject->length()) {
            lastIndex_ = 0;
            return kNullObject;
        }
        p = sub.offsetOf(i);
    }
    int32_t start, end;
    ScriptValue result = matchAt(sub, p, &start, &end);
    // Only a global RegExp keeps its place. A match ending at character 5 makes the next exec
    // start at 5, and a failure resets the place to 0.
    if (global_)
        lastIndex_ = isNull(result) ? 0 : sub.indexAt(end);
    return result;
}

ScriptValue RegExpObject::call(int32_t argc, ScriptValue* argv) {
    ExecCore* c = core();
    // The subject is argv[1], converted to a string whatever its type; argv[0] is the receiver.
    String* subject = argc > 0 ? c->valueToString(argv[1]) : c->emptyString();
    return exec(subject);
}

// Without the global flag this is exec. With it, the result is a plain array of the matched texts,
// with no groups, index or input.
ScriptValue RegExpObject::match(String* subject) {
    if (!global_)
        return exec(subject);
    int32_t saved = lastIndex_;
    lastIndex_ = 0;
    Toplevel* tl = toplevel();
    ScriptObject* array = newArray(tl, 0);
    RegExpSubject sub(subject);
    RegexMatchState state;
    uint32_t i = 0;
    int32_t b = 0;
    for (;;) {
        // b is the walk's position in characters and is converted for each run. For /a/g on
        // "banana" it goes 0, 2, 4, 6, and the run at 6 finds nothing.
        int pairs = b > subject->length() ? 0 : runEngine(sub, sub.offsetOf(b), state);
        int32_t s = pairs ? int32_t(state.offsets[0]) : 0;
        int32_t e = pairs ? int32_t(state.offsets[1]) : 0;
        lastIndex_ = pairs ? sub.indexAt(e > s ? e : s) : 0;
        // An empty match where the walk stands ends it.
        if (!pairs || lastIndex_ == b)
            break;
        array->setIndexProperty(i++, stringToValue(sub.slice(core(), s, e)));
        b = lastIndex_;
    }
    // A walk that ends on the value it started from leaves lastIndex_ one higher: entered with 0
    // and run until no match is left, it returns with 1.
    if (lastIndex_ == saved)
        lastIndex_ = saved + 1;
    return array->toValue();
}

// Searches from the beginning whatever lastIndex_ and the global flag say, and leaves lastIndex_
// as it was.
int32_t RegExpObject::search(String* subject) {
    RegExpSubject sub(subject);
    RegexMatchState state;
    if (!runEngine(sub, 0, state))
        return -1;
    return sub.indexAt(int32_t(state.offsets[0]));
}

// Appends the replacement to out with its "$" sequences expanded. Literal text is not copied
// character by character: run marks where it begins, and flush writes it in one piece when a
// sequence or the end is reached.
void RegExpObject::appendExpansion(String*& out, RegExpSubject& subject, const RegexMatchState& state, int pairs,
                                   String* replacement) {
    ExecCore* c = core();
    int32_t m = replacement->length();
    int32_t run = 0;  // start of the literal text not yet written
    auto flush = [&](int32_t upTo) {
        if (upTo > run)
            out = String::appendString(c, out, replacement->substring(c, run, upTo));
    };
    // An unset group arrives as undefined and adds nothing.
    auto appendValue = [&](ScriptValue v) {
        if (isStringValue(v))
            out = String::appendString(c, out, stringOf(v));
    };
    int32_t s = int32_t(state.offsets[0]);
    int32_t e = int32_t(state.offsets[1]);
    // The loop stops one short of the end, so a "$" in last place has nothing after it and stays
    // text.
    for (int32_t i = 0; i + 1 < m; ++i) {
        if (replacement->charAt(i) != '$')
            continue;
        uint32_t d = replacement->charAt(i + 1);
        int32_t consumed = 2;
        switch (d) {
        case '$':
            flush(i + 1);  // the first "$" is the text
            run = i + 2;
            i += 1;
            continue;
        case '&':
            flush(i);
            appendValue(groupValue(subject, state, 0, kUndefinedValue));
            break;
        case '`':
            flush(i);
            out = String::appendString(c, out, subject.slice(c, 0, s));
            break;
        case '\'':
            flush(i);
            out = String::appendString(c, out, subject.slice(c, e > s ? e : s, subject.byteLength()));
            break;
        default: {
            if (d < '0' || d > '9')
                continue;
            int group = int(d - '0');
            if (i + 2 < m) {
                uint32_t d2 = replacement->charAt(i + 2);
                // Two digits are taken only if that group exists. With 5 pairs "$12" is group 1
                // followed by the text "2"; with 13 pairs it is group 12.
                if (d2 >= '0' && d2 <= '9' && group * 10 + int(d2 - '0') < pairs) {
                    group = group * 10 + int(d2 - '0');
                    consumed = 3;
                }
            }
            // "$0" and a group the pattern lacks are text.
            if (group == 0 || group >= pairs)
                continue;
            flush(i);
            appendValue(groupValue(subject, state, group, kUndefinedValue));
            break;
        }
        }
        // The loop's own increment supplies the last step, so i ends up just after the sequence.
        i += consumed - 1;
        run = i + 1;
    }
    flush(m);
}

// Returns the byte offset where the next search starts. Without the step after an empty match a
// global replace would find the same match forever.
int32_t RegExpObject::advance(RegExpSubject& subject, String*& out, int32_t start, int32_t end) {
    if (start != end || !global_)
        return end;
    // Step over one character after an empty match, keeping it.
    if (end < subject.byteLength()) {
        int32_t next = subject.nextCharacter(end);
        out = String::appendString(core(), out, subject.slice(core(), end, next));
        return next;
    }
    // At the end of the subject the result is one past the length, which ends the loop in
    // replaceMatches.
    return end + 1;
}

template <class Expand>
String* RegExpObject::replaceMatches(RegExpSubject& sub, EndMatch endMatch, Expand expand) {
    ExecCore* c = core();
    int32_t length = sub.byteLength();
    String* out = c->emptyString();
    RegexMatchState state;
    int32_t p = 0;
    while (endMatch == EndMatch::Tried ? p <= length : p < length) {
        int pairs = runEngine(sub, p, state);
        if (!pairs)
            break;
        int32_t s = int32_t(state.offsets[0]);
        int32_t e = int32_t(state.offsets[1]);
        if (e < s)
            e = s;
        // p is where the previous match, or the character stepped over after it, ended, so no text
        // is copied twice.
        out = String::appendString(c, out, sub.slice(c, p, s));
        expand(out, state, pairs, s);
        p = advance(sub, out, s, e);
        if (!global_)
            break;
    }
    if (p < length)
        out = String::appendString(c, out, sub.slice(c, p, length));
    return out;
}

String* RegExpObject::replace(String* subject, String* replacement) {
    RegExpSubject sub(subject);
    return replaceMatches(sub, EndMatch::Tried, [&](String*& out, RegexMatchState& state, int pairs, int32_t) {
        appendExpansion(out, sub, state, pairs, replacement);
    });
}

String* RegExpObject::replace(String* subject, ScriptObject* replacer) {
    ExecCore* c = core();
    RegExpSubject sub(subject);
    return replaceMatches(sub, EndMatch::Skipped, [&](String*& out, RegexMatchState& state, int pairs, int32_t s) {
        // this (undefined), the match, groups 1 to n - 1 (unset ones as the
        // empty string), the match's index and the subject.
        int32_t argc = pairs + 2;
        // One more slot than argc, for the receiver. A pattern with one group has 2 pairs, so argc
        // is 4: match, group 1, index and subject in slots 1 to 4.
        ScratchScope scratch(c->gc(), (size_t(argc) + 1) * sizeof(ScriptValue));
        auto* args = static_cast<ScriptValue*>(scratch.memory());
        args[0] = kUndefinedValue;
        for (int k = 0; k < pairs; ++k)
            args[k + 1] = groupValue(sub, state, k, stringToValue(c->emptyString()));
        args[pairs + 1] = uintToValue(uint32_t(sub.indexAt(s)));
        args[pairs + 2] = stringToValue(subject);
        ScriptValue result = replacer->call(argc, args);
        out = String::appendString(c, out, c->valueToString(result));
    });
}

// Groups captured by the separator are put between the pieces and count towards the limit: "a1b"
// split by /(\d)/ gives "a", "1", "b", and with a limit of 2 just "a", "1".
ScriptValue RegExpObject::split(String* subject, uint32_t limit) {
    ExecCore* c = core();
    ScriptObject* array = newArray(toplevel(), 0);
    if (limit == 0)
        return array->toValue();
    RegExpSubject sub(subject);
    int32_t length = sub.byteLength();
    RegexMatchState state;
    uint32_t count = 0;
    int32_t p = 0;
    int pairs = runEngine(sub, p, state);
    while (pairs) {
        int32_t s = int32_t(state.offsets[0]);
        int32_t e = int32_t(state.offsets[1]);
        int32_t pieceEnd, next;
        if (e <= s) {
            // An empty match splits between characters only for the empty
            // pattern; otherwise it ends the split.
            if (!source_->isEmpty())
                break;
            // The empty pattern takes one character per round. On "abc" the pieces end at 1, 2 and
            // 3; the next round sets next to 4, past the length, so no empty piece follows.
            pieceEnd = next = p < length ? sub.nextCharacter(p) : p + 1;
        } else {
            pieceEnd = s;
            next = e;
        }
        if (next > length) {
            p = next;
            break;
        }
        array->setIndexProperty(count++, stringToValue(sub.slice(c, p, pieceEnd)));
        if (count == limit)
            return array->toValue();
        for (int g = 1; g < pairs; ++g) {
            array->setIndexProperty(count++, groupValue(sub, state, g, kUndefinedValue));
            if (count == limit)
                return array->toValue();
        }
        p = next;
        pairs = runEngine(sub, p, state);
    }
    // The rest after the last separator is added even when it is empty, so a subject that ends in
    // a separator yields a final empty string.
    if (count < limit && p <= length)
        array->setIndexProperty(count, stringToValue(sub.slice(c, p, length)));
    return array->toValue();
}

// ---------------------------------------------------------------------------
// RegExpClass

void* RegExpClass::createClass(void* classTable) {
    auto* t = static_cast<DispatchTable*>(classTable);
    return ::new (ScriptObject::allocate(gcOf(t), t->traits())) RegExpClass(t);
}

RegExpClass::RegExpClass(DispatchTable* vt) : ClassClosure(vt, &RegExpObject::create) {
    // The prototype is a RegExp of the empty group whose own prototype is
    // Object's.
    ExecCore* c = core();
    // The order matters: create gives the new object the class's current prototype, so Object's
    // must be in place before the RegExp prototype is made and then replaces it.
    setPrototype(toplevel()->objectPrototype());
    setPrototype(RegExpObject::create(this, c->newStringLatin1("(?:)"), c->emptyString()));
}

RegExpObject* RegExpClass::newRegExp(String* source, String* flags) {
    return RegExpObject::create(this, source, flags);
}

ScriptValue RegExpClass::construct(int32_t argc, ScriptValue* argv) {
    ExecCore* c = core();
    ScriptValue pattern = argc > 0 ? argv[1] : kUndefinedValue;
    // Flags passed as undefined count as absent. The null string then makes compile look for flags
    // at the end of the source.
    bool flagsGiven = argc > 1 && !isUndefinedWord(argv[2]);
    RegExpObject* made;
    // Given a RegExp, construct makes a new object that shares its compiled pattern; flags
    // alongside it are a TypeError, as the pattern is not compiled again.
    if (RegExpObject* other = asRegExp(c, pattern)) {
        if (flagsGiven)
            toplevel()->raiseTypeError(kErrorRegExpFlagsWithRegExp);
        DispatchTable* it = instanceTable();
        made = ::new (ScriptObject::allocate(gcOf(this), it->traits())) RegExpObject(it, prototype(), other);
    } else {
        String* source = isUndefinedWord(pattern) ? c->emptyString() : c->valueToString(pattern);
        String* flags = flagsGiven ? c->valueToString(argv[2]) : nullptr;
        made = newRegExp(source, flags);
    }
    // The initializer expects the new object as its receiver, so the slot is overwritten before
    // the call.
    argv[0] = made->toValue();
    runInstanceInitializer(argc, argv);
    return made->toValue();
}

// Called as a function with a RegExp and no flags, it returns that very object, where construct
// would copy it. With flags it goes to construct, which raises the error.
ScriptValue RegExpClass::call(int32_t argc, ScriptValue* argv) {
    if (argc > 0 && asRegExp(core(), argv[1]) && (argc < 2 || isUndefinedWord(argv[2])))
        return argv[1];
    return construct(argc, argv);
}

RegExpClass* regExpClassOf(Toplevel* toplevel) {
    return static_cast<RegExpClass*>(toplevel->builtinClass(kClassRegExp));
}

// Accepts instances of subclasses as well. Null when v is no RegExp or the built-in type is not
// available.
RegExpObject* asRegExp(ExecCore* core, ScriptValue v) {
    if (!isObjectValue(v))
        return nullptr;
    Traits* regExp = core->builtinTraits(kBuiltinRegExp);
    return regExp && core->objectIsSubtypeOf(v, regExp) ? static_cast<RegExpObject*>(objectOf(v)) : nullptr;
}

// ---------------------------------------------------------------------------
// Natives (receiver: the RegExp)

namespace {

// Casts without a test, so argv[0] must already be a RegExp.
RegExpObject* receiver(ScriptValue* argv) { return static_cast<RegExpObject*>(objectOf(argv[0])); }

}  // namespace

ScriptValue native_RegExp_get_source(MethodEnv*, int32_t, ScriptValue* argv) {
    return stringToValue(receiver(argv)->source());
}
ScriptValue native_RegExp_get_global(MethodEnv*, int32_t, ScriptValue* argv) {
    return boolToValue(receiver(argv)->global());
}
ScriptValue native_RegExp_get_ignoreCase(MethodEnv*, int32_t, ScriptValue* argv) {
    return boolToValue((receiver(argv)->options() & kRegexCaseless) != 0);
}
ScriptValue native_RegExp_get_multiline(MethodEnv*, int32_t, ScriptValue* argv) {
    // The "m" flag sets both bits together, and either one reads back as multiline.
    return boolToValue((receiver(argv)->options() & (kRegexMultiline | kRegexAllowEmptyClass)) != 0);
}
ScriptValue native_RegExp_get_dotall(MethodEnv*, int32_t, ScriptValue* argv) {
    return boolToValue((receiver(argv)->options() & kRegexDotAll) != 0);
}
ScriptValue native_RegExp_get_extended(MethodEnv*, int32_t, ScriptValue* argv) {
    return boolToValue((receiver(argv)->options() & kRegexExtended) != 0);
}
ScriptValue native_RegExp_get_lastIndex(MethodEnv*, int32_t, ScriptValue* argv) {
    return intToValue(receiver(argv)->lastIndex());
}
ScriptValue native_RegExp_set_lastIndex(MethodEnv* env, int32_t, ScriptValue* argv) {
    // The value is stored as converted, even when negative; exec counts that as 0.
    receiver(argv)->setLastIndex(env->core()->valueToInt32(argv[1]));
    return kUndefinedValue;
}
ScriptValue native_RegExp_exec(MethodEnv* env, int32_t argc, ScriptValue* argv) {
    ExecCore* c = env->core();
    // An argument that is not a string value is matched as the kStrNull constant, not converted as
    // in RegExpObject::call. No argument means the empty string.
    String* subject = argc > 0 ? (isStringValue(argv[1]) ? stringOf(argv[1]) : c->constant(VMCore::kStrNull))
                               : c->emptyString();
    return receiver(argv)->exec(subject);
}

}  // namespace tuvo

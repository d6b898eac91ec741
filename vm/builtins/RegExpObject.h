// The native side of RegExp: the class object, its instances (source, flags
// and a compiled pattern shared through the core's pattern cache), and the
// match, search, replace and split operations that String hands over when
// its pattern is a RegExp.
//
// Matching runs on a UTF-8 copy of the subject (RegExpSubject). The engine
// reports byte offsets into the copy; every position that reaches script
// code is a string index (UTF-16 units), and every substring handed out is
// cut from the subject string itself, so unpaired surrogates survive.
#pragma once

#include <cstdint>

#include "vm/core/RegexEngine.h"
#include "vm/core/TextWriter.h"
#include "vm/exec/ClassClosure.h"

namespace tuvo {

class MethodEnv;
class StringCore;

// The counted holder of one compiled pattern; every RegExp made from the same
// cache entry shares it. The engine goes with the last reference.
class CompiledRegex : public RefCountedObject {
public:
    static CompiledRegex* create(GC* gc, RegexEngine* engine);
    ~CompiledRegex() override;
    RegexEngine* engine() const { return engine_; }

private:
    explicit CompiledRegex(RegexEngine* engine) : engine_(engine) {}
    RegexEngine* engine_;
};

// A subject of matching: the string, its UTF-8 text and the map between
// string indices and byte offsets. An ASCII string is its own UTF-8 text:
// matching reads its characters in place, with indices equal to offsets, so
// exec in a loop over a long subject does not copy it each time.
class RegExpSubject {
public:
    explicit RegExpSubject(String* s);
    ~RegExpSubject();
    RegExpSubject(const RegExpSubject&) = delete;
    RegExpSubject& operator=(const RegExpSubject&) = delete;

    String* string() const { return string_; }
    RegexText text() const { return {bytes_, size_t(length_)}; }
    int32_t byteLength() const { return length_; }
    int32_t indexAt(int32_t offset) { return map_ ? map_->charIndex(offset) : offset; }
    // A string index as a byte offset; an index between the units of a
    // surrogate pair gives the pair's start.
    int32_t offsetOf(int32_t index) { return map_ ? map_->byteOffset(index) : index; }
    // The byte offset after the character that starts at offset.
    int32_t nextCharacter(int32_t offset) const;
    // The subject between two byte offsets.
    String* slice(StringCore* core, int32_t startOffset, int32_t endOffset);

private:
    String* string_;
    const char* bytes_ = nullptr;
    int32_t length_ = 0;
    Utf8IndexMap* map_ = nullptr;  // in mapStorage_, for subjects that are not ASCII
    alignas(Utf8IndexMap) unsigned char mapStorage_[sizeof(Utf8IndexMap)];
};

class RegExpObject : public ScriptObject {
public:
    // The creator of instances of RegExp subclasses: the empty pattern.
    static void* create(void* classObject);
    // A RegExp of the class from a source and a flags string (null: none
    // given, then flags may follow a second unescaped "/" in the source).
    static RegExpObject* create(ClassClosure* regExpClass, String* source, String* flags);

    RegExpObject(DispatchTable* vt, ScriptObject* proto, String* source, String* flags);
    // A copy of other: same source, pattern and flags; lastIndex 0.
    RegExpObject(DispatchTable* vt, ScriptObject* proto, RegExpObject* other);
    ~RegExpObject() override;
    bool gcTrace(GC* gc, size_t cursor) override;

    // Calling a RegExp runs exec on ToString of the argument.
    ScriptValue call(int32_t argc, ScriptValue* argv) override;

    String* source() const { return source_; }
    bool global() const { return global_; }
    uint32_t options() const { return options_; }
    int32_t lastIndex() const { return lastIndex_; }
    void setLastIndex(int32_t i) { lastIndex_ = i; }
    bool hasNamedGroups() const { return namedGroups_; }
    // The compiled pattern's holder, shared through the core's cache.
    CompiledRegex* compiled() const { return compiled_; }

    // The match array or null; a global RegExp starts at and updates
    // lastIndex.
    ScriptValue exec(String* subject);
    // The operations of String's match, search, replace and split.
    ScriptValue match(String* subject);
    int32_t search(String* subject);
    String* replace(String* subject, String* replacement);
    String* replace(String* subject, ScriptObject* replacer);
    ScriptValue split(String* subject, uint32_t limit);

    // The engine's match from byte offset start: the pair count, or 0 for no
    // match. Engine errors (limits, memory) raise an Error; a pattern that did
    // not compile never matches.
    int runEngine(RegExpSubject& subject, int32_t start, RegexMatchState& state);

private:
    void compile(String* flags);
    void readFlags(String* flags, int32_t from);
    // The match array at byte offset p (null: no match); start and end out
    // as byte offsets.
    ScriptValue matchAt(RegExpSubject& subject, int32_t p, int32_t* start, int32_t* end);
    ScriptValue groupValue(RegExpSubject& subject, const RegexMatchState& state, int group, ScriptValue unset);
    // The byte offset where a replace goes on after a match from start to
    // end: after an empty global match one character further (appended).
    int32_t advance(RegExpSubject& subject, String*& out, int32_t start, int32_t end);
    // Whether a replace walk tries a match at the subject's very end (where
    // only an empty match can start), or stops before it.
    enum class EndMatch : uint8_t { Tried, Skipped };
    // The replace walk: the text between matches copied, each match expanded
    // by expand(out, state, pairs, matchStart).
    template <class Expand>
    String* replaceMatches(RegExpSubject& subject, EndMatch endMatch, Expand expand);
    void appendExpansion(String*& out, RegExpSubject& subject, const RegexMatchState& state, int pairs,
                         String* replacement);

    RCMember<String> source_;
    RCMember<CompiledRegex> compiled_;
    int32_t lastIndex_ = 0;
    uint32_t options_ = kRegexUtf;
    bool global_ = false;
    bool namedGroups_ = false;
    RegexEngine* engine_ = nullptr;
};

class RegExpClass : public ClassClosure {
public:
    static void* createClass(void* classTable);
    explicit RegExpClass(DispatchTable* vt);
    ScriptValue construct(int32_t argc, ScriptValue* argv) override;
    ScriptValue call(int32_t argc, ScriptValue* argv) override;
    // A RegExp of this class from a source and flags (null flags: none).
    RegExpObject* newRegExp(String* source, String* flags);
};

// The RegExp class object of the toplevel.
RegExpClass* regExpClassOf(Toplevel* toplevel);
// v as a RegExp (an instance of RegExp or of a subclass), or null.
RegExpObject* asRegExp(ExecCore* core, ScriptValue v);

}  // namespace tuvo

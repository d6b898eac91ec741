// PlayerTopScope: the player's top level, one per security realm. It holds
// the player class table (the player library's classes by number, kPlayerClassCount of them),
// the movies whose code runs in the domain and the code context of the
// player library, and answers the caller-context queries and the argument
// checks and value builders the player's natives share.
#pragma once

#include <cstdint>

#include "player/core/PlayerStrings.h"
#include "vm/core/FrameLink.h"
#include "vm/exec/Toplevel.h"
#include "vm/lists/TracedPointerList.h"
#include "vm/lists/WeakPointerList.h"

namespace tuvo {

class AbcEnvironment;
class AbcPool;
class GCWeakRef;
class PlayerVMCore;
class ScriptDomainEnv;
class SecurityContext;
class SwfMovie;
class Traits;
struct CharacterDef;
struct SCXFORM;
struct SMATRIX;

// The player library's class table has the builtin class table's shape, so
// one lookup serves both.
using PlayerClassTable = BuiltinClassTable;

// The code context of running script: the domain environment, the movie
// that holds the code and its security context. Kept alive by its top
// level.
class PlayerCodeContext : public GCFinalizedObject, public CodeContext {
public:
    PlayerCodeContext(PlayerVMCore* core, ScriptDomainEnv* domainEnv, SwfMovie* movie, SecurityContext* context);
    CompatibilityFlags* compatibilityFlags() override;
    int32_t apiVersion() override { return 0; }

    ScriptDomainEnv* domainEnv() const { return domainEnv_; }
    SwfMovie* movie() const { return movie_; }
    SecurityContext* securityContext() const { return securityContext_; }
    void setCompatibilityFlags(CompatibilityFlags* flags) { flags_.set(this, flags); }
    // The void* form the ABC environment keeps.
    void* asCodeContext() { return static_cast<CodeContext*>(this); }
    static PlayerCodeContext* fromCodeContext(CodeContext* c);

private:
    PlayerVMCore* core_;
    GCMember<ScriptDomainEnv> domainEnv_;
    GCMember<SwfMovie> movie_;
    GCMember<SecurityContext> securityContext_;
    GCMember<CompatibilityFlags> flags_;
};

// Name tables of enumerated string arguments: {name, value}, ended by a null
// name; and {player string, value}, ended by the empty string (index 0).
struct EnumName {
    const char* name;
    int32_t value;
};
struct EnumInternedName {
    PlayerStringIndex index;
    int32_t value;
};

// A rectangle of doubles {xMin, yMin, xMax, yMax}.
struct DoubleRect {
    double xMin, yMin, xMax, yMax;
};

class PlayerTopScope : public Toplevel {
public:
    static PlayerTopScope* create(PlayerVMCore* core, AbcEnvironment* abcEnv);
    ~PlayerTopScope() override;

    PlayerVMCore* playerCore() const;
    // The class table of the player library (kPlayerClassCount slots).
    // The player library's class table: the builtin table's shape (one slot
    // per player class number, filled on first lookup) over the library's
    // entry script, with the numbers that stand for the builtin block's
    // classes (the VM's own errors) answered by those. The library's pool
    // must hold a script (VerifyError 1047).
    static PlayerClassTable* createPlayerClassTable(PlayerVMCore* core, AbcEnvironment* library,
                                                    PlayerTopScope* toplevel);
    PlayerClassTable* playerClasses() const { return playerClasses_; }
    void setPlayerClasses(PlayerClassTable* t) { playerClasses_.set(this, t); }
    // A player class by number (never null for a listed class).
    ClassClosure* playerClass(uint32_t number);
    // Its instance Traits.
    Traits* playerClassTraits(uint32_t number);
    ScriptDomainEnv* libraryDomainEnv() const { return libraryDomainEnv_; }
    void setLibraryDomainEnv(ScriptDomainEnv* env) { libraryDomainEnv_.set(this, env); }
    // Keeps a code context of the domain alive.
    void holdCodeContext(PlayerCodeContext* c);

    // Monotonic milliseconds at construction: the base of getTimer.
    int64_t startTimeMs() const { return startTimeMs_; }

    SwfMovie* rootObject() const;
    void setRootObject(SwfMovie* movie);
    // Appends the movie (weakly) unless listed; true when added.
    bool addMovie(SwfMovie* movie);

    // Class aliases are filed under the calling code's context (so each
    // movie of the realm keeps its own registrations); a registration
    // without running script raises SecurityError 2000.
    // Text in a named character set (PlayerMultiByteText.cpp).
    uint32_t codePageOfCharset(String* charSet) override;
    String* readMultiByte(uint32_t codePage, uint32_t length, DataReader* reader) override;
    void writeMultiByte(uint32_t codePage, String* s, DataWriter* writer) override;
    // A ByteArray whose class is bound to embedded binary data starts with
    // a copy of its bytes (the movie model's, fillBoundByteArray).
    void initByteArraySymbol(ScriptObject* byteArray) override;

    // ---- characters bound to classes ----
    // The character bound by SymbolClass to the class of the instance
    // traits or to its nearest bound base class: the movies that bound
    // classes here are asked in the order they did, then the main movie;
    // the first that binds one of the classes decides. With a kind (not
    // -1) the character must be of it: another kind is invalid content
    // (the content fails, InvalidSWFError 2136 with the calling movie's
    // URL). Null when no class is bound.
    CharacterDef* findSymbolCharacter(Traits* traits, int32_t kind);

    void* aliasOwnerOfCaller() override;
    void* registrationOwner() override;

    // ---- caller context (SecurityError 2000 when no script runs) ----
    SecurityContext* callerSecurityContext();
    // Whether the calling code may read and steer the profiler's sampler:
    // content of the local-trusted, application or runtime sandbox.
    bool samplerAllowed();
    SwfMovie* callerRootObject();
    ScriptDomainEnv* callerDomainEnv();
    // The SWF version of the calling code: that of the movie its code came
    // from, else its context's (the newest, 51, with neither). The rules
    // that changed between versions follow the content, not the sandbox it
    // plays in, whose context may carry the application's version.
    int32_t callerSwfVersion();

    // ---- definitions by name ----
    // The deepest nesting of "Vector.<...>" names a lookup follows.
    static constexpr int32_t kMaxDefinitionNesting = 32;
    // "a.b::C" or "a.b.C": the public namespace "a.b" and the local name
    // "C" (a name without either: the public namespace).
    Multiname parseQualifiedName(String* name);
    // The global object of the script defining name in the domain (its
    // initializer run first when it has not run); null without a domain;
    // ReferenceError 1065 when no script defines it, 1008 when two do.
    ScriptObject* findDefinitionScript(const Multiname& name, ScriptDomainEnv* domainEnv);
    // A class, function, variable or constant by name; "Vector.<T>" names
    // (qualified or not, nested up to kMaxDefinitionNesting) apply Vector.
    ScriptValue resolveDefinition(ScriptDomainEnv* domainEnv, String* name);
    // resolveDefinition in the calling code's domain (null when no script
    // runs).
    ScriptValue getDefinitionByName(String* name);
    // Whether a definition exists; never throws.
    bool hasDefinition(ScriptDomainEnv* domainEnv, String* name);
    // A class by name: resolveDefinition's lookup whose answer must be a
    // class object, else ReferenceError 1014 naming it (a missing name is
    // resolveDefinition's 1065).
    ClassClosure* getClassByNameInDomain(ScriptDomainEnv* domainEnv, String* name);

    // ---- argument checks ----
    void checkNull(const void* pointer, const char* name);
    void checkNonNegative(int32_t value, const char* name);
    void checkArgumentCount(int32_t given, int32_t expected);
    int32_t enumFromString(const EnumName* table, const char* name, String* value);
    int32_t enumFromInternedName(const EnumInternedName* table, const char* name, String* value);
    String* enumToString(const EnumName* table, const char* name, int32_t value);
    int32_t blendModeFromString(String* value);
    // The text of a value as a request sends it: XML and XMLList values as
    // their XML text, any other value as its string.
    String* valueToDisplayString(ScriptValue value);
    // The SecurityError of a violation kind (1 and unknown kinds return).
    void throwSecurityViolation(int32_t kind, const char* apiName, const char* callerUrl, const char* targetUrl);

    // ---- value builders (player library classes) ----
    ScriptValue newRectangleFromInts(int32_t x, int32_t y, int32_t width, int32_t height);
    ScriptValue newRectangle(const DoubleRect& r);
    ScriptValue newPoint(double x, double y);
    // Multipliers in 8.8 fixed point (256 = 1.0), offsets as integers.
    ScriptValue newColorTransform(int16_t redMul, int16_t greenMul, int16_t blueMul, int16_t alphaMul,
                                  int16_t redAdd, int16_t greenAdd, int16_t blueAdd, int16_t alphaAdd);
    // a, b, c, d as doubles; tx, ty in twips.
    ScriptValue newMatrix(double a, double b, double c, double d, int32_t txTwips, int32_t tyTwips);

private:
    explicit PlayerTopScope(GC* gc) : movies_(gc, 0), codeContexts_(gc, 0) {}
    [[noreturn]] void raise(uint32_t builtinClass, ErrorId id, const char* a1 = nullptr, const char* a2 = nullptr,
                            const char* a3 = nullptr);
    ScriptValue construct(uint32_t playerClass, const ScriptValue* args, int32_t argc);
    ScriptValue resolveDefinitionAt(ScriptDomainEnv* domainEnv, String* name, int32_t depth);
    bool hasDefinitionAt(ScriptDomainEnv* domainEnv, String* name, int32_t depth);

    GCMember<PlayerClassTable> playerClasses_;
    GCMember<ScriptDomainEnv> libraryDomainEnv_;
    GCWeakRef* rootObject_ = nullptr;  // a collected object, scanned with the top level
    WeakPointerList movies_;
    TracedPointerList codeContexts_;
    int64_t startTimeMs_ = 0;
};

}  // namespace tuvo

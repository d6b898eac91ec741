/*
 * Answers, for the natives of the player library, who is calling them, whether their arguments are
 * acceptable and how a result becomes a script object. The caller queries start from the core's
 * current code context, a PlayerCodeContext that carries the domain, movie and security context of
 * the running code. The checks and conversions report failure through raise, which throws a script
 * error and does not return, so a native can go on as if its arguments were good. The builders
 * convert native units first and then construct the class by its number in the player class table,
 * which must be set before they are used.
 */
#include "player/core/PlayerTopScope.h"

#include <cstring>

#include "BuiltinClassNumbers.h"
#include "PlayerClassNumbers.h"
#include "platform/linux/port/PlatformClock.h"
#include "player/base/CStringHelpers.h"
#include "player/base/ParsedURL.h"
#include "player/core/ContentContexts.h"
#include "player/core/CorePlayer.h"
#include "player/core/MovieCodeFacts.h"
#include "player/core/PlayerMessages.h"
#include "player/core/PlayerStrings.h"
#include "player/core/PlayerVMCore.h"
#include "vm/core/String.h"
#include "vm/exec/AbcEnvironment.h"
#include "vm/exec/AbcPool.h"
#include "vm/exec/ClassClosure.h"
#include "vm/exec/ScriptObject.h"
#include "vm/exec/Traits.h"
#include "vm/gc/GCWeakRef.h"

namespace tuvo {

PlayerClassTable* PlayerTopScope::createPlayerClassTable(PlayerVMCore* core, AbcEnvironment* library,
                                                         PlayerTopScope* toplevel) {
    // An empty pool is refused before prepareScripts is asked for the entry script the class table
    // is built over.
    if (!library->pool()->scriptCount())
        toplevel->raiseVerifyError(kErrorNoEntryPoint);
    ScriptEnv* main = core->prepareScripts(toplevel, library);
    PlayerClassTable* classes = PlayerClassTable::create(core->gc(), main, kPlayerClassCount);
    // alias[0] is a player class number and alias[1] the builtin class number behind it. Filling
    // these slots here makes both numbers give the same closure, so an error class reached through
    // either table has one identity.
    for (const auto& alias : kPlayerClassesOfBuiltinBlock)
        classes->setClass(alias[0], toplevel->builtinClass(alias[1]));
    return classes;
}

// ---------------------------------------------------------------------------
// PlayerCodeContext

PlayerCodeContext::PlayerCodeContext(PlayerVMCore* core, ScriptDomainEnv* domainEnv, SwfMovie* movie,
                                     SecurityContext* context)
    : core_(core) {
    domainEnv_.set(this, domainEnv);
    movie_.set(this, movie);
    securityContext_.set(this, context);
}

// A context without flags of its own follows the core's defaults. executeBlock gives its contexts
// their own through setCompatibilityFlags.
CompatibilityFlags* PlayerCodeContext::compatibilityFlags() {
    return flags_ ? flags_.get() : core_->defaultCompatibilityFlags();
}

// CodeContext is the second base class, so this cast may move the pointer. Null stays null, which
// is why callers test the result. The argument must really be a PlayerCodeContext, since nothing
// is checked at run time.
PlayerCodeContext* PlayerCodeContext::fromCodeContext(CodeContext* c) { return static_cast<PlayerCodeContext*>(c); }

// ---------------------------------------------------------------------------
// PlayerTopScope

PlayerTopScope* PlayerTopScope::create(PlayerVMCore* core, AbcEnvironment* abcEnv) {
    auto* t = new (core->gc(), AllocZeroed | AllocWithPointers) PlayerTopScope(core->gc());
    t->init(core, abcEnv);
    t->startTimeMs_ = int64_t(platformClock()->monotonicMillis());
    return t;
}

PlayerTopScope::~PlayerTopScope() {}

PlayerVMCore* PlayerTopScope::playerCore() const { return static_cast<PlayerVMCore*>(core()); }

ClassClosure* PlayerTopScope::playerClass(uint32_t number) { return playerClasses_->lookup(number); }

Traits* PlayerTopScope::playerClassTraits(uint32_t number) {
    ClassClosure* c = playerClass(number);
    return c ? c->instanceTraits() : nullptr;
}

void PlayerTopScope::holdCodeContext(PlayerCodeContext* c) { codeContexts_.add(c); }

// The root movie is held weakly and the top level does not keep it alive, so callers must be ready
// for null even after setRootObject was given a movie.
SwfMovie* PlayerTopScope::rootObject() const {
    return rootObject_ ? static_cast<SwfMovie*>(rootObject_->get()) : nullptr;
}

void PlayerTopScope::setRootObject(SwfMovie* movie) {
    rootObject_ = movie ? gcOf(this)->getWeakRef(movie) : nullptr;
}

bool PlayerTopScope::addMovie(SwfMovie* movie) {
    // The search after compacting keeps each movie listed once. Adding a listed movie again, or
    // null, returns false and leaves the order as it was, and findSymbolCharacter asks the movies
    // in that order.
    movies_.compact();
    if (!movie || movies_.indexOf(movie) >= 0)
        return false;
    movies_.add(movie);
    return true;
}

// ---- caller context ----

SecurityContext* PlayerTopScope::callerSecurityContext() {
    // Only a missing code context raises here. The security context inside it is returned as it
    // is, without a test for null.
    auto* c = PlayerCodeContext::fromCodeContext(core()->currentCodeContext());
    if (!c)
        raise(kClassSecurityError, kErrorNoSecurityContext);
    return c->securityContext();
}

bool PlayerTopScope::samplerAllowed() {
    auto* c = PlayerCodeContext::fromCodeContext(core()->currentCodeContext());
    // Unlike callerSecurityContext, this query does not raise when no script runs: the sandbox
    // test is then asked about a null context.
    SecurityContext* context = c ? c->securityContext() : nullptr;
    return playerCore()->player()->contentContexts().inTrustedSandbox(context);
}

// The result serves as an identity and is null when no script runs; registrationOwner is the form
// that raises instead. It is the address of the PlayerCodeContext, which can differ from what
// asCodeContext() returns for the same object, so the two void* forms must not be mixed.
void* PlayerTopScope::aliasOwnerOfCaller() {
    return PlayerCodeContext::fromCodeContext(core()->currentCodeContext());
}

void* PlayerTopScope::registrationOwner() {
    void* owner = aliasOwnerOfCaller();
    if (!owner)
        raise(kClassSecurityError, kErrorNoSecurityContext);
    return owner;
}

SwfMovie* PlayerTopScope::callerRootObject() {
    auto* c = PlayerCodeContext::fromCodeContext(core()->currentCodeContext());
    if (!c)
        raise(kClassSecurityError, kErrorNoSecurityContext);
    return c->movie();
}

int32_t PlayerTopScope::callerSwfVersion() {
    // callerRootObject raises when no script runs, so the fallback below is reached only for code
    // without a movie or when the movieSwfVersion hook is not set.
    if (SwfMovie* movie = callerRootObject(); movie && movieSwfVersion)
        return movieSwfVersion(movie);
    int32_t version = playerCore()->player()->contentContexts().contentSwfVersion(callerSecurityContext());
    // A version of 0 or less counts as unknown and is answered with 51.
    return version > 0 ? version : 51;
}

ScriptDomainEnv* PlayerTopScope::callerDomainEnv() {
    auto* c = PlayerCodeContext::fromCodeContext(core()->currentCodeContext());
    if (!c)
        raise(kClassSecurityError, kErrorNoSecurityContext);
    return c->domainEnv();
}

// ---- argument checks ----

void PlayerTopScope::raise(uint32_t builtinClass, ErrorId id, const char* a1, const char* a2, const char* a3) {
    ExecCore* c = core();
    // A null argument stays null instead of becoming an empty string, so an unused message
    // argument remains unused.
    auto text = [&](const char* s) { return s ? c->newStringFromUTF8CString(s) : nullptr; };
    throwErrorOf(builtinClass, id, text(a1), text(a2), text(a3));
}

void PlayerTopScope::checkNull(const void* pointer, const char* name) {
    if (!pointer)
        raise(kClassTypeError, kErrorNullParameter, name);
}

void PlayerTopScope::checkNonNegative(int32_t value, const char* name) {
    if (value < 0) {
        ZarvelString v;
        v.appendInteger(value, 10);
        raise(kClassRangeError, kErrorNegativeParameter, name, v.c_str());
    }
}

void PlayerTopScope::checkArgumentCount(int32_t given, int32_t expected) {
    // Only too few arguments raise: 3 given for 2 expected passes, while 1 given for 2 raises with
    // the texts "1" and "2".
    if (given < expected) {
        ZarvelString g, e;
        g.appendInteger(given, 10);
        e.appendInteger(expected, 10);
        raise(kClassArgumentError, kErrorTooFewArguments, g.c_str(), e.c_str());
    }
}

// Null raises a TypeError and an unlisted text an ArgumentError, both naming the parameter. The
// match is exact, including case.
int32_t PlayerTopScope::enumFromString(const EnumName* table, const char* name, String* value) {
    if (!value)
        raise(kClassTypeError, kErrorNullParameter, name);
    ZarvelString text = ZarvelString::fromRazString(value);
    // strcmp stops at the first NUL, but a script string can hold one inside. Comparing the
    // lengths as well keeps "left" followed by a NUL and more text from matching "left".
    for (const EnumName* e = table; e->name; ++e)
        if (std::strcmp(e->name, text.c_str()) == 0 && int32_t(std::strlen(e->name)) == text.length())
            return e->value;
    raise(kClassArgumentError, kErrorNotAcceptedValue, name);
}

int32_t PlayerTopScope::enumFromInternedName(const EnumInternedName* table, const char* name, String* value) {
    if (!value)
        raise(kClassTypeError, kErrorNullParameter, name);
    // Interning gives equal texts one String object, so the loop can compare pointers. This works
    // because PlayerVMCore::internStrings interned the player's constant strings too.
    String* interned = core()->internString(value);
    PlayerVMCore* pc = playerCore();
    for (const EnumInternedName* e = table; e->index; ++e)
        if (pc->constantString(e->index) == interned)
            return e->value;
    raise(kClassArgumentError, kErrorNotAcceptedValue, name);
}

String* PlayerTopScope::enumToString(const EnumName* table, const char* name, int32_t value) {
    // The first entry with the value wins, so where two names share a value the order of the table
    // decides which one scripts read back.
    for (const EnumName* e = table; e->name; ++e)
        if (e->value == value)
            return core()->newStringFromUTF8CString(e->name);
    raise(kClassArgumentError, kErrorNotAcceptedValue, name);
}

int32_t PlayerTopScope::blendModeFromString(String* value) {
    // The blend-mode names run among the player strings in blend-mode order.
    if (value) {
        // A null value skips this block and ends in the same ArgumentError as an unknown name, not
        // in the TypeError the other enum conversions raise.
        String* interned = core()->internString(value);
        // The offset from the first blend-mode string is the mode itself: a match at
        // kPlayerStrFirstBlendMode + 3 returns 3. Inserting or reordering a string within these 16
        // would change the modes.
        for (int32_t i = 0; i < 16; ++i)
            if (playerCore()->constantString(kPlayerStrFirstBlendMode + i) == interned)
                return i;
    }
    raise(kClassArgumentError, kErrorNotAcceptedValue, "blendMode");
}

String* PlayerTopScope::valueToDisplayString(ScriptValue value) {
    ExecCore* c = core();
    if (c->isObjectOfBuiltinType(value, kBuiltinXML) || c->isObjectOfBuiltinType(value, kBuiltinXMLList))
        return c->xmlToXMLString(value);
    return c->valueToString(value);
}

void PlayerTopScope::throwSecurityViolation(int32_t kind, const char* apiName, const char* callerUrl,
                                            const char* targetUrl) {
    // raise does not return, so no case needs a break. The URLs are not passed in one fixed order,
    // because each message numbers its own arguments: kind 2 passes API, caller, target, while
    // kind 10 passes API, target, caller.
    switch (kind) {
    case 2:
        raise(kClassSecurityError, kErrorSandboxViolation, apiName, callerUrl, targetUrl);
    case 3:
        raise(kClassSecurityError, kErrorSandboxNeedsPolicyFlag, apiName, callerUrl, targetUrl);
    case 4:
        raise(kClassSecurityError, kErrorSandboxNoPolicyGrant, apiName, callerUrl, targetUrl);
    case 5:
        raise(kClassSecurityError, kErrorLocalResourceAccess, callerUrl, targetUrl);
    case 6:
        raise(kClassSecurityError, kErrorLocalCannotAccessInternet, callerUrl, targetUrl);
    case 7:
        raise(kClassSecurityError, kErrorForbiddenProtocol, targetUrl);
    case 8: {
        static const char* const kNetworking[3] = {"all", "internal", "none"};
        int32_t mode = playerCore()->player()->contentContexts().networkingMode();
        // A mode outside 0 to 2 is reported as "all", which keeps the index inside the table.
        raise(kClassSecurityError, kErrorNetworkingNotAllowed, callerUrl, apiName, kNetworking[mode >= 0 && mode < 3 ? mode : 0]);
    }
    case 9: {
        // The URL is parsed only for its port number. A null target is parsed as an empty string.
        ParsedURL target(targetUrl ? targetUrl : "", nullptr, ParsedURL::Resolve::No);
        ZarvelString port;
        port.appendInteger(target.port(), 10);
        const char* protocol = skipSpaceAndPrefixNoCase(targetUrl, "http:")    ? "http"
                               : skipSpaceAndPrefixNoCase(targetUrl, "https:") ? "https"
                               : skipSpaceAndPrefixNoCase(targetUrl, "ftp:")   ? "ftp"
                                                                                : "<unknown>";
        raise(kClassSecurityError, kErrorPortNotAllowed, port.c_str(), protocol, callerUrl);
    }
    case 10:
        raise(kClassSecurityError, kErrorBrowserScripting, apiName, targetUrl, callerUrl);
    case 11:
        raise(kClassSecurityError, kErrorNeedsUserInteraction);
    case 12:
        raise(kClassSecurityError, kErrorProtectedContent);
    default:
        return;  // 0, 1 (allowed) and unknown kinds
    }
}

// ---- value builders ----

ScriptValue PlayerTopScope::construct(uint32_t playerClass, const ScriptValue* args, int32_t argc) {
    ClassClosure* c = this->playerClass(playerClass);
    // Slot 0 carries the class itself and the arguments follow from slot 1, while argc counts the
    // arguments alone. Nine slots hold the eight arguments of a ColorTransform, the longest list
    // among the builders below.
    ScriptValue argv[9];
    argv[0] = c->toValue();
    for (int32_t i = 0; i < argc && i < 8; ++i)
        argv[i + 1] = args[i];
    return c->construct(argc, argv);
}

ScriptValue PlayerTopScope::newRectangleFromInts(int32_t x, int32_t y, int32_t width, int32_t height) {
    ExecCore* c = core();
    ScriptValue args[4] = {c->doubleToValue(x), c->doubleToValue(y), c->doubleToValue(width),
                           c->doubleToValue(height)};
    return construct(kPlayerRectangle, args, 4);
}

ScriptValue PlayerTopScope::newRectangle(const DoubleRect& r) {
    ExecCore* c = core();
    // The corners become a position and a size: {10, 20, 110, 70} gives x 10, y 20, width 100 and
    // height 50. Nothing is clamped, so an xMax below xMin gives a negative width.
    ScriptValue args[4] = {c->doubleToValue(r.xMin), c->doubleToValue(r.yMin), c->doubleToValue(r.xMax - r.xMin),
                           c->doubleToValue(r.yMax - r.yMin)};
    return construct(kPlayerRectangle, args, 4);
}

ScriptValue PlayerTopScope::newPoint(double x, double y) {
    ExecCore* c = core();
    ScriptValue args[2] = {c->doubleToValue(x), c->doubleToValue(y)};
    return construct(kPlayerPoint, args, 2);
}

ScriptValue PlayerTopScope::newColorTransform(int16_t redMul, int16_t greenMul, int16_t blueMul, int16_t alphaMul,
                                              int16_t redAdd, int16_t greenAdd, int16_t blueAdd, int16_t alphaAdd) {
    ExecCore* c = core();
    // Dividing by 256.0 rather than 256 keeps the fraction: a multiplier of 128 becomes 0.5 and
    // 256 becomes 1. The offsets pass through unscaled.
    ScriptValue args[8] = {c->doubleToValue(redMul / 256.0),   c->doubleToValue(greenMul / 256.0),
                           c->doubleToValue(blueMul / 256.0),  c->doubleToValue(alphaMul / 256.0),
                           c->doubleToValue(redAdd),           c->doubleToValue(greenAdd),
                           c->doubleToValue(blueAdd),          c->doubleToValue(alphaAdd)};
    return construct(kPlayerColorTransform, args, 8);
}

ScriptValue PlayerTopScope::newMatrix(double a, double b, double c, double d, int32_t txTwips, int32_t tyTwips) {
    ExecCore* core = this->core();
    // Only the translation changes unit, at 20 twips to the pixel: a txTwips of 50 becomes 2.5.
    // The local named core hides the method of that name, hence this->core().
    ScriptValue args[6] = {core->doubleToValue(a), core->doubleToValue(b), core->doubleToValue(c),
                           core->doubleToValue(d), core->doubleToValue(txTwips / 20.0),
                           core->doubleToValue(tyTwips / 20.0)};
    return construct(kPlayerMatrix, args, 6);
}

}  // namespace tuvo

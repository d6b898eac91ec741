// DoABC and SymbolClass: the records of a frame are collected from the
// first one of the frame to its end; each DoABC body (the 24-byte reference
// to a block compiled into the program) is loaded into the movie's domain
// (byte code, and a reference to a block the program does not carry, are
// refused with the platform's "Uncompiled ActionScript" alert),
// every SymbolClass entry binds its class, and then the script initialisers
// of the non-lazy blocks run, before the frame counter advances.

#include <cstdio>
#include <cstring>
#include <string>

#include "player/core/CorePlayer.h"
#include "player/core/PlatformFactory.h"
#include "player/core/PlayerMessages.h"
#include "player/core/PlayerTopScope.h"
#include "player/core/PlayerVMCore.h"
#include "player/movie/TimelineTags.h"
#include "player/movie/swf/SwfTags.h"
#include "player/moviemodel/CharacterDef.h"
#include "player/moviemodel/PlayerMovieState.h"
#include "player/moviemodel/SwfMovie.h"
#include "player/security/SecurityContext.h"
#include "vm/core/CatchFrame.h"
#include "vm/core/Namespace.h"
#include "vm/exec/AbcEnvironment.h"
#include "vm/exec/AbcPool.h"
#include "vm/exec/CompiledBlock.h"
#include "vm/exec/MethodEnv.h"
#include "vm/exec/ScriptDomain.h"
#include "vm/exec/Traits.h"

#include "BuiltinClassNumbers.h"
#include "PlayerClassNumbers.h"

namespace tuvo {

namespace {

// The most non-lazy blocks of one frame whose initialisers wait for the
// frame's symbol bindings (kept on the stack, where the collector sees
// them); more are run at once.
constexpr int kMaxPendingScripts = 64;

struct AbcContext {
    PlayerVMCore* core;
    PlayerTopScope* toplevel;
    ScriptDomainEnv* domainEnv;
    SecurityContext* context;
    SwfMovie* movie;
    int32_t apiVersion;  // the API version of the movie's blocks (their namespaces carry it)
};

void runScript(AbcContext& c, ScriptEnv* main) {
    PlayerVMCore::ScriptRunScope run(c.core);
    CatchFrame frame(c.core);
    try {
        main->initGlobal();
    } catch (ScriptThrow& thrown) {
        frame.beginCatch(thrown);
        c.core->reportScriptError(frame.exception());
    }
}

// The entry scripts of the frame's blocks that initialise at once, run
// after every class of the frame is bound, in their blocks' order.
void runQueuedScripts(AbcContext& c, ScriptEnv* const* pending, int count) {
    for (int i = 0; i < count; ++i)
        runScript(c, pending[i]);
}

// Loads one DoABC body: a 24-byte reference names a compiled block; any
// other body (or a reference to no block) is VerifyError 1107, reported as
// an uncaught error of the movie's top level.
ScriptEnv* handleDoAbc(AbcContext& c, const uint8_t* body, int32_t length) {
    CatchFrame frame(c.core);
    try {
        aotInfoRecord* record = length == 24 ? findCompiledBlock(body, 24) : nullptr;
        if (!record) {
            if (length == 24)
                c.core->player()->platform().showUncompiledActionScriptAlert(UncompiledCode::UnknownBlock);
            c.toplevel->raiseVerifyError(kErrorCorruptAbc);
        }
        AbcPool* pool;
        {
            NativeInitializer ni(c.core->loader(), record, 0, 0);
            pool = ni.parse(c.domainEnv->domain(), c.toplevel);
        }
        // An attached debugger makes the block's debug records (its source
        // files and lines) before any of its code runs.
        c.core->poolLoaded(pool);
        c.apiVersion = pool->apiVersion();
        auto* code = new (c.core->gc(), AllocWithPointers) PlayerCodeContext(c.core, c.domainEnv, c.movie, c.context);
        code->setCompatibilityFlags(c.core->createBugCompatibility(c.movie->swfVersion()));
        c.toplevel->holdCodeContext(code);
        AbcEnvironment* abc = AbcEnvironment::create(c.core->loader(), pool, c.domainEnv, code->asCodeContext());
        return c.core->prepareScripts(c.toplevel, abc);
    } catch (ScriptThrow& thrown) {
        frame.beginCatch(thrown);
        c.core->reportScriptError(frame.exception());
        return nullptr;
    }
}

// Splits "pkg.sub.Name" (or "pkg.sub:Name") into its package and name.
void splitClassName(const char* qualified, std::string& package, std::string& name) {
    const char* dot = std::strrchr(qualified, '.');
    const char* colon = std::strrchr(qualified, ':');
    const char* at = dot > colon ? dot : colon;
    if (!at) {
        package.clear();
        name = qualified;
        return;
    }
    package.assign(qualified, static_cast<size_t>(at - qualified));
    if (!package.empty() && package.back() == ':')
        package.pop_back();
    name = at + 1;
}

Traits* findClassTraits(AbcContext& c, const char* qualified) {
    std::string package, name;
    splitClassName(qualified, package, name);
    String* uri = c.core->internString(c.core->newStringFromUTF8CString(package.c_str()));
    Namespace* ns =
        c.core->internNamespace(Namespace::create(c.core->gc(), kUndefinedValue, uri, kNamespacePublic, c.apiVersion));
    String* local = c.core->internString(c.core->newStringFromUTF8CString(name.c_str()));
    return c.domainEnv->domain()->findClass(local, ns);
}

bool derivesFrom(Traits* t, Traits* base) {
    for (; t; t = t->base()) {
        if (t == base)
            return true;
    }
    return false;
}

// Binds one SymbolClass entry; false when an error was reported.
bool bindSymbolClass(AbcContext& c, CharacterDef* def, const char* className) {
    CatchFrame frame(c.core);
    try {
        Traits* traits = findClassTraits(c, className);
        String* nameString = c.core->newStringFromUTF8CString(className);
        if (!traits)
            c.toplevel->raiseVerifyError(kErrorClassNotFound, nameString);
        if (def) {
            static const uint32_t kBindable = 1u << kCharShape | 1u << kCharBitmap | 1u << kCharButton |
                                              1u << kCharFont | 1u << kCharStaticText | 1u << kCharSound |
                                              1u << kCharSprite | 1u << kCharMorphShape | 1u << kCharEditText |
                                              1u << kCharVideo | 1u << kCharBitmapWrapper | 1u << kCharBinaryData;
            if (def->kind >= 32 || !(kBindable & (1u << def->kind))) {
                failContent(c.core->player(), kTagSymbolClass, -1);
                c.toplevel->throwErrorOf(kClassError, kErrorInvalidSwf,
                                         c.core->newStringFromUTF8CString(c.movie->url.c_str()));
            }
            c.movie->symbolClasses[className] = def;
            def->flags |= CharacterDef::kClassBound;
            // The top level's classes look for their characters here too.
            c.toplevel->addMovie(c.movie);
            return true;
        }
        // No character: the class of the movie's root, a Sprite.
        if (!derivesFrom(traits, c.toplevel->playerClassTraits(kPlayerSprite))) {
            failContent(c.core->player(), kTagSymbolClass, -1);
            c.toplevel->throwErrorOf(kClassError, kErrorMustInheritSprite, nameString);
        }
        c.movie->rootClassName = className;
        return true;
    } catch (ScriptThrow& thrown) {
        frame.beginCatch(thrown);
        c.core->reportScriptError(frame.exception());
        return false;
    }
}

}  // namespace

void processAbcTags(Timeline& t) {
    if (t.pendingAbcPosition < 0)
        return;
    SwfMovie* movie = t.root;
    if (!movie || !movie->contextIsActionScript3())
        return;
    PlayerVMCore* core = t.player ? t.player->vmCore() : nullptr;
    SecurityContext* context = movie->securityContext();
    if (!core || !context)
        return;
    AbcContext c{core, core->movieToplevel(movie, context), core->movieDomainEnv(movie, context), context, movie, 0};
    if (!c.toplevel || !c.domainEnv)
        return;
    ScriptEnv* pending[kMaxPendingScripts];
    int pendingCount = 0;

    // First pass: the blocks.
    SwfReader r;
    r.initShared(t.reader.block, t.pendingAbcPosition, t.dataEnd);
    int code;
    while ((code = r.readTagHeader(t.dataEnd)) > 1) {
        r.enterRecord();
        if ((code == kTagDoAbc || code == kTagDoAbcPlain) && t.processedAbcRecords.insert(r.position).second) {
            bool lazyInitialize = false;
            if (code == kTagDoAbc) {
                lazyInitialize = r.readU32() & 1;
                r.skipString();
            }
            const uint8_t* body = r.data() + r.position;
            int32_t length = r.end - r.position;
            if (!r.error && length >= 4 && (body[0] | body[1] | body[2] | body[3])) {
                // Byte code compiled into the movie is never run here.
                t.player->platform().showUncompiledActionScriptAlert(UncompiledCode::ByteCode);
            } else if (!r.error) {
                ScriptEnv* main = handleDoAbc(c, body, length);
                if (main && !lazyInitialize) {
                    if (pendingCount < kMaxPendingScripts)
                        pending[pendingCount++] = main;
                    else
                        runScript(c, main);
                }
            }
        }
        r.leaveRecord();
        r.error = 0;
    }

    // Second pass: the symbol classes.
    bool failed = false;
    r.initShared(t.reader.block, t.pendingAbcPosition, t.dataEnd);
    while ((code = r.readTagHeader(t.dataEnd)) > 1 && !r.error) {
        r.enterRecord();
        if (code == kTagSymbolClass && t.processedAbcRecords.insert(r.position).second) {
            uint32_t count = r.readU16();
            if (r.error) {
                t.failContent();
                r.error = 0;
            }
            for (uint32_t i = 0; i < count; ++i) {
                uint16_t id = static_cast<uint16_t>(r.readU16());
                const char* name = r.readString();
                if (r.error || !name) {
                    tuvo::failContent(t.player, kTagSymbolClass, r.tagStart + t.fileOffset);
                    break;
                }
                CharacterDef* def = id ? movie->findCharacter(id) : nullptr;
                if (id && !def) {
                    // Only id 0 names the root: an undefined id binds nothing.
                    std::fprintf(stderr, "movie: SymbolClass entry %s names the undefined character %u\n", name, id);
                    continue;
                }
                if (!bindSymbolClass(c, def, name))
                    failed = true;
            }
            if (r.error) {
                failed = true;
                r.error = 0;
            }
        }
        r.leaveRecord();
    }
    if (!failed)
        runQueuedScripts(c, pending, pendingCount);
    t.pendingAbcPosition = -1;
}

}  // namespace tuvo

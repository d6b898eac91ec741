// The text engine's host of the font engine: one session per process, made
// on the first text-engine call that needs fonts and destroyed with the
// player-wide globals. It owns the allocator table every font-engine
// constructor receives, the font context through which device fonts are
// opened by name, the fallback-font registry and the built-in fallback font.
//
// Beside it: the gate that keeps the shared font-engine objects to one user
// at a time, the mapping of engine error codes to script errors, and the
// quarter-turn offset the line walkers share.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "player/fontengine/EngineBase.h"
#include "player/fontengine/layout/FontCache.h"
#include "vm/gc/HeapInstance.h"
#include "vm/gc/PageHeap.h"

namespace tuvo {

class CoreGlobals;
class Toplevel;
struct FontContext;
struct FontFile;
struct MemoryFontSource;

// Gives memory back when the page heap asks: every cached font drops its
// table data, but only when the gate is free (the request may come from an
// allocation inside the font engine, where waiting would deadlock).
class TextEngineMemoryObserver : public MemoryStatusObserver {
public:
    void memoryStatusChange(uint32_t oldStatus, uint32_t newStatus) override;
    FontContext* fontContext = nullptr;
    // Purges done so far (for the tests of the busy gate).
    uint32_t purges = 0;
};

class TextEngineSession {
public:
    // The font cache's way back into the host: must stay the first field.
    FallbackFontOwner owner;
    EngineAllocator allocator;
    FontContext* fontContext = nullptr;
    FontCache* fontCache = nullptr;
    MemoryFontSource* fallbackSource = nullptr;
    FontFile* fallbackFontFile = nullptr;
    Toplevel* toplevel = nullptr;
    TextEngineMemoryObserver memoryObserver;

    // Embedded font files opened over their bytes: the data of a movie's
    // font definitions, and fonts that scripts made from byte arrays
    // (whose bytes the session keeps).
    struct EmbeddedFont {
        std::vector<uint8_t> bytes;  // empty for a definition's own data
        MemoryFontSource* source = nullptr;
        FontFile* font = nullptr;
        bool failed = false;
    };
    std::map<const void*, EmbeddedFont> openedDefinitions;
    // Keyed by movie and by (style | 0x20) followed by the name.
    std::map<std::pair<const void*, std::string>, EmbeddedFont> scriptFonts;
    // Opens (once) a font over bytes; null when they hold no font.
    FontFile* openEmbedded(EmbeddedFont& entry, const uint8_t* bytes, uint32_t length);
    // The font of a movie's font definition (key), over the session's own
    // copy of its bytes: lines drawn with it may outlive the movie. A key
    // met again with other bytes (a definition made where a freed one was)
    // gets a font of its own; the old one is kept for the lines that use it.
    FontFile* openDefinition(const void* key, const uint8_t* bytes, uint32_t length);
    std::vector<EmbeddedFont> retiredDefinitions;
    // The platform's faces for characters no named fallback face held: by
    // block of 128 code points and style, and by character where the
    // block's face lacks one (null: none found). The font context keeps
    // the fonts.
    std::map<uint64_t, FontFile*> coveringFonts;

    // The session, made on the first call with the caller's top level; an
    // engine failure while it is built raises the mapped script error and
    // records no session.
    static TextEngineSession* instance(Toplevel* toplevel);
    // The session when one exists (no building).
    static TextEngineSession* existing();
    static void destroyInstance(CoreGlobals* globals);

    // The built-in fallback font, opened on first use.
    FontFile* fallbackFont();
    bool isFallbackFont(const FontFile* font) const { return font && font == fallbackFontFile; }
    const EngineAllocator* engineAllocator() const { return &allocator; }

private:
    TextEngineSession() = default;
    ~TextEngineSession();
};

// The behaviour switches the allocator's query answers (1 for 0 to 3).
int engineSessionQuery(const EngineAllocator* table, int number);

// The process-wide exclusive use of the font engine. The gate is not
// re-entrant: a holder must not acquire it again without TryOnly.
enum class GateWait { Wait, TryOnly };
class TextEngineGate {
public:
    // acquired is cleared first and set when the gate was taken.
    static void acquire(bool& acquired, GateWait wait);
    static void release(bool& acquired);
    static bool busy();
};

// Holds the gate for a scope. The scope also registers with the thread's
// entry frame, so that a heap abort inside the bracketed work frees the gate
// before it unwinds, as a critical section would be; a stuck gate would
// block every later caller.
class TextEngineGateScope : public AbortUnwindObject {
public:
    explicit TextEngineGateScope(GateWait wait = GateWait::Wait);
    ~TextEngineGateScope() override;
    bool acquired() const { return acquired_; }
    void unwind() override;

private:
    bool acquired_ = false;
    EnterFrame* frame_ = nullptr;
};

// Script error of an engine code: nothing for kind 0, Error 1000 for kind 1
// (out of memory), Error 2161 for any other kind.
void raiseEngineError(int32_t code, Toplevel* toplevel);

// (x, y) plus (dx, dy) turned by a quarter-turn rotation code.
inline void rotateOffset(int32_t x, int32_t y, int32_t rotation, int32_t dx, int32_t dy, int32_t* outX,
                         int32_t* outY) {
    switch (rotation) {
    case 1: *outX = x - dy; *outY = y + dx; break;
    case 2: *outX = x - dx; *outY = y - dy; break;
    case 3: *outX = x + dy; *outY = y - dx; break;
    default: *outX = x + dx; *outY = y + dy; break;
    }
}

// The globals' end of the session (CoreGlobals.h).
void endTextEngineSession(CoreGlobals* globals);

}  // namespace tuvo

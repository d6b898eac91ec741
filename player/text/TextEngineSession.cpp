#include "player/text/TextEngineSession.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>

#include "player/base/FloorHook.h"
#include "player/core/CoreGlobals.h"
#include "player/core/PlayerMessages.h"
#include "player/fontengine/FontContext.h"
#include "player/fontengine/FontDataSource.h"
#include "player/fontengine/FontFile.h"
#include "player/fontengine/SystemFontSource.h"
#include "player/text/DeviceFontTable.h"
#include "vm/core/UtfConversions.h"
#include "vm/exec/Toplevel.h"
#include "vm/gc/FixedMalloc.h"

namespace tuvo {
namespace {

TextEngineSession* gSession = nullptr;

// The gate's members: busy flag, its lock and the condition waiters sleep on.
std::mutex gGateLock;
std::condition_variable gGateFree;
bool gGateBusy = false;

// Engine blocks come from FixedMalloc, which ends in the heap's
// out-of-memory abort rather than return null.
void* sessionAlloc(const EngineAllocator*, size_t bytes) { return gFixedMalloc->alloc(std::max<size_t>(bytes, 1)); }

void sessionFree(const EngineAllocator*, void* block) {
    if (block)
        gFixedMalloc->free(block);
}

void* sessionRealloc(const EngineAllocator* table, void* block, size_t bytes) {
    void* moved = sessionAlloc(table, bytes);
    if (block) {
        std::memcpy(moved, block, std::min(gFixedMalloc->sizeOf(block), bytes));
        sessionFree(table, block);
    }
    return moved;
}

// The fallback registry asks for a font by name, with the bold and italic
// words of the glyph record's attribute block (after its colour word).
FontFile* openFallbackFont(FallbackFontOwner* owner, const EngineAllocator*, int32_t* err, const FontNameRecord* name,
                           void* attributes) {
    auto* session = reinterpret_cast<TextEngineSession*>(owner);
    FontRequest request = {name->text, name->length, 0, 0};
    if (attributes) {
        const auto* bytes = static_cast<const uint8_t*>(attributes);
        std::memcpy(&request.bold, bytes + 4, 4);
        std::memcpy(&request.italic, bytes + 8, 4);
    }
    // Each candidate opens with an error word of its own: the iterator's
    // word keeps the first failure, and a word already set would make the
    // font context refuse every later candidate, so that one missing face
    // would end the whole fallback walk.
    int32_t own = 0;
    FontFile* font = FontContext::openFont(&own, session->fontContext, request);
    if (own && err && !*err)
        *err = own;
    return font;
}

// A face opened by its UTF-8 family name in the font context (null when
// none has the name).
FontFile* openFamily(TextEngineSession* session, int32_t* err, const std::string& family, int32_t bold,
                     int32_t italic) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(family.data());
    int64_t units = utf8ToUtf16(bytes, family.size(), nullptr, 0, TextDecoding::Lenient);
    std::u16string name(size_t(units > 0 ? units : 0), u'\0');
    if (units > 0)
        utf8ToUtf16(bytes, family.size(), name.data(), name.size(), TextDecoding::Lenient);
    FontRequest request = {reinterpret_cast<const uint16_t*>(name.data()), int32_t(name.size()), bold, italic};
    int32_t own = 0;
    FontFile* font = FontContext::openFont(&own, session->fontContext, request);
    if (own && err && !*err)
        *err = own;
    return font;
}

// The face this platform draws a character with that the named fallback
// faces lack (the device's table names the faces of another system): the
// installed families text fields fall back to, in their order, so that a
// field and a text line show a character alike; then the face fontconfig
// names for the character.
FontFile* openFamilyCovering(TextEngineSession* session, int32_t* err, uint32_t codePoint, int32_t bold,
                             int32_t italic) {
    for (const char* const* family = kFallbackFamilies; *family; ++family) {
        int32_t own = 0;
        FontFile* font = openFamily(session, &own, *family, bold, italic);
        if (font && FontFile::glyphForChar(&own, font, codePoint) && !own)
            return font;
    }
    std::string family = systemFamilyCovering(codePoint, bold != 0, italic != 0);
    return family.empty() ? nullptr : openFamily(session, err, family, bold, italic);
}

// The registry's last resort: a face for the cluster's first character, by
// the character's block (a face that holds one character of a script
// mostly holds the others), else by the character itself.
FontFile* openCoveringFont(FallbackFontOwner* owner, const EngineAllocator*, int32_t* err, uint32_t codePoint,
                           void* attributes) {
    auto* session = reinterpret_cast<TextEngineSession*>(owner);
    int32_t bold = 0, italic = 0;
    if (attributes) {
        const auto* bytes = static_cast<const uint8_t*>(attributes);
        std::memcpy(&bold, bytes + 4, 4);
        std::memcpy(&italic, bytes + 8, 4);
    }
    uint64_t style = (bold ? 1u : 0u) | (italic ? 2u : 0u);
    auto lookup = [&](uint64_t key, uint32_t asked) {
        auto found = session->coveringFonts.find(key);
        if (found != session->coveringFonts.end())
            return found->second;
        FontFile* font = openFamilyCovering(session, err, asked, bold, italic);
        session->coveringFonts[key] = font;
        return font;
    };
    FontFile* font = lookup(uint64_t(codePoint >> 7) << 3 | style, codePoint);
    int32_t own = 0;
    if (font && FontFile::glyphForChar(&own, font, codePoint))
        return font;
    return lookup(uint64_t(1) << 63 | uint64_t(codePoint) << 3 | style, codePoint);
}

}  // namespace

int engineSessionQuery(const EngineAllocator*, int number) { return number >= 0 && number <= 3 ? 1 : 0; }

void TextEngineMemoryObserver::memoryStatusChange(uint32_t, uint32_t newStatus) {
    if (newStatus != 0 || !fontContext)
        return;
    bool acquired;
    TextEngineGate::acquire(acquired, GateWait::TryOnly);
    if (!acquired)
        return;
    FontContext::purge(fontContext);
    ++purges;
    TextEngineGate::release(acquired);
}

TextEngineSession* TextEngineSession::existing() { return gSession; }

TextEngineSession* TextEngineSession::instance(Toplevel* toplevel) {
    if (gSession)
        return gSession;
    void* memory = gFixedMalloc->alloc(sizeof(TextEngineSession));
    std::memset(memory, 0, sizeof(TextEngineSession));
    auto* s = ::new (memory) TextEngineSession();
    s->toplevel = toplevel;
    s->allocator = {sessionAlloc, sessionRealloc, sessionFree, engineSessionQuery, s};
    int32_t err = 0;
    s->fontContext = FontContext::create(&s->allocator, &err);
    s->memoryObserver.fontContext = s->fontContext;
    if (gPageHeap)
        gPageHeap->addStatusObserver(&s->memoryObserver);
    s->owner.open = openFallbackFont;
    s->owner.openCovering = openCoveringFont;
    s->fontCache = FontCache::create(&s->allocator, &err, &s->owner);
    if (err) {
        s->~TextEngineSession();
        gFixedMalloc->free(memory);
        raiseEngineError(err, toplevel);
        return nullptr;
    }
    registerDeviceFallbacks(s->fontCache);
    gSession = s;
    return s;
}

FontFile* TextEngineSession::fallbackFont() {
    if (fallbackFontFile)
        return fallbackFontFile;
    int32_t err = 0;
    MemoryFontSource* source = createFallbackFontSource(&allocator, &err);
    FontFile* font = source ? FontFile::open(&allocator, &err, &source->base, 0, nullptr) : nullptr;
    if (err || !font) {
        if (font)
            FontFile::close(font);
        if (source)
            source->base.destroy(&source->base);
        raiseEngineError(err ? err : engineErrorCode(1, kFontContextModule, kEngineBadArgument), toplevel);
        return nullptr;
    }
    fallbackSource = source;
    fallbackFontFile = font;
    return font;
}

FontFile* TextEngineSession::openEmbedded(EmbeddedFont& entry, const uint8_t* bytes, uint32_t length) {
    if (entry.font || entry.failed)
        return entry.font;
    int32_t err = 0;
    entry.source = bytes && length ? createMemoryFontSource(&allocator, &err, bytes, length, kMemoryFontSource, nullptr) : nullptr;
    if (entry.source)
        entry.font = FontFile::open(&allocator, &err, &entry.source->base, 0, nullptr);
    if (err || !entry.font) {
        if (entry.font)
            FontFile::close(entry.font);
        if (entry.source)
            entry.source->base.destroy(&entry.source->base);
        entry.font = nullptr;
        entry.source = nullptr;
        entry.failed = true;
    }
    return entry.font;
}

FontFile* TextEngineSession::openDefinition(const void* key, const uint8_t* bytes, uint32_t length) {
    EmbeddedFont& entry = openedDefinitions[key];
    bool opened = entry.font || entry.failed;
    if (opened && (entry.bytes.size() != length || std::memcmp(entry.bytes.data(), bytes, length) != 0)) {
        retiredDefinitions.push_back(std::move(entry));
        entry = EmbeddedFont();
        opened = false;
    }
    if (!opened)
        entry.bytes.assign(bytes, bytes + length);
    return openEmbedded(entry, entry.bytes.data(), uint32_t(entry.bytes.size()));
}

namespace {
void closeEmbedded(TextEngineSession::EmbeddedFont& entry) {
    if (entry.font)
        FontFile::close(entry.font);
    if (entry.source)
        entry.source->base.destroy(&entry.source->base);
    entry.font = nullptr;
    entry.source = nullptr;
}
}  // namespace

TextEngineSession::~TextEngineSession() {
    for (auto& [key, entry] : openedDefinitions)
        closeEmbedded(entry);
    for (auto& [key, entry] : scriptFonts)
        closeEmbedded(entry);
    for (EmbeddedFont& entry : retiredDefinitions)
        closeEmbedded(entry);
    if (fontContext)
        FontContext::destroy(fontContext);
    if (fontCache)
        FontCache::destroy(fontCache, nullptr);
    // The source must outlive the fonts opened over it.
    if (fallbackFontFile)
        FontFile::close(fallbackFontFile);
    if (fallbackSource)
        fallbackSource->base.destroy(&fallbackSource->base);
    if (gPageHeap && memoryObserver.fontContext)
        gPageHeap->removeStatusObserver(&memoryObserver);
}

void TextEngineSession::destroyInstance(CoreGlobals*) {
    TextEngineSession* s = gSession;
    if (!s)
        return;
    gSession = nullptr;
    s->~TextEngineSession();
    gFixedMalloc->free(s);
}

void endTextEngineSession(CoreGlobals* globals) { TextEngineSession::destroyInstance(globals); }

void TextEngineGate::acquire(bool& acquired, GateWait wait) {
    acquired = false;
    std::unique_lock<std::mutex> hold(gGateLock);
    while (gGateBusy) {
        if (wait == GateWait::TryOnly)
            return;
        gGateFree.wait(hold);
    }
    gGateBusy = true;
    acquired = true;
}

void TextEngineGate::release(bool& acquired) {
    if (!acquired)
        return;
    std::lock_guard<std::mutex> hold(gGateLock);
    gGateBusy = false;
    gGateFree.notify_one();
    acquired = false;
}

bool TextEngineGate::busy() {
    std::lock_guard<std::mutex> hold(gGateLock);
    return gGateBusy;
}

TextEngineGateScope::TextEngineGateScope(GateWait wait) {
    TextEngineGate::acquire(acquired_, wait);
    if (acquired_)
        if (EnterFrame* f = EnterFrame::current()) {
            f->addUnwindObject(this);
            frame_ = f;
        }
}

void TextEngineGateScope::unwind() {
    if (frame)
        frame->removeUnwindObject(this);
    frame_ = nullptr;
    TextEngineGate::release(acquired_);
}

TextEngineGateScope::~TextEngineGateScope() {
    if (frame)
        frame->removeUnwindObject(this);
    TextEngineGate::release(acquired_);
}

void raiseEngineError(int32_t code, Toplevel* toplevel) {
    uint32_t kind = uint32_t(code) & 0xFF;
    if (kind == 0 || !toplevel)
        return;
    if (kind == kEngineOutOfMemory)
        toplevel->raiseError(kErrorOutOfMemory);
    toplevel->raiseError(kErrorTextLayoutFailed);
}

namespace {

const FloorHookProvider provideTextEngineTeardown(tearDownTextEngine, &endTextEngineSession);

}  // namespace

}  // namespace tuvo

// SwfMovie: one loaded piece of content: the root timeline of the content
// plus the load stream that fills it, its dictionary of characters, its font
// and export tables and its import state.
//
// The URL machinery (or the bundle reader) hands it bytes (dataReceived),
// the announced total (setBytesTotal) and the end (endOfData, loadComplete).
// The first bytes decide the content kind; movie bytes are gathered and
// decompressed into one buffer (MovieByteLoader); other content is wrapped
// into a generated movie and parsed like one. Whoever asked for the load
// hears of its progress and end through a MovieLoadListener.
//
// The record stands below the display list, which reads it. Its load
// stream reaches the movie's playback above it through TimelinePlayback
// (the first frame, the clip events of a load, the records of a level
// movie nobody shows) and the display list through the hooks below; the
// load targets of the URL machinery (policy files, media, debug
// information, plain data) override the stream in player/movie. The core
// keeps top levels and script domains by movie without reading it
// (player/core/MovieCodeFacts.h).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "player/base/geom/SRECT.h"
#include "player/movie/swf/MovieByteLoader.h"
#include "player/moviemodel/LoadedText.h"
#include "player/moviemodel/Timeline.h"

namespace tuvo {

class MovieDebugTables;
class Raz1Object;
class ScriptObject;
class Raz1TargetRef;
struct CsmFontList;
class SecurityContext;
class ScriptDomainEnv;
struct ByteRing;
struct CharacterDef;
struct SwfMovieHandle;

// Content kinds of a load.
enum ContentKind : uint32_t {
    kContentUndecided = 0,
    kContentMovie = 1,
    kContentJpeg = 2,
    kContentMp3Sound = 4,
    kContentMp3Stream = 8,
    kContentPng = 16,
    kContentGif = 32,
    kContentJpegXr = 64,
    kContentDocument = 128,
    kContentKtf = 256,
};

// The kinds of content that are images.
inline bool isImageContentKind(uint32_t kind) {
    return kind == kContentJpeg || kind == kContentPng || kind == kContentGif || kind == kContentJpegXr ||
           kind == kContentKtf;
}

// Flags of the request that made the movie (those the movie looks at).
enum MovieLoadFlags : uint32_t {
    kLoadRootMovie = 0x0008,
    kLoadStreamSound = 0x0800,
    kLoadOneSound = 0x1000,
};

// Load errors reported to the listener.
enum MovieLoadError : int32_t {
    kErrorUrlNotFound = 2035,
    kErrorLoadNeverCompleted = 2036,
    kErrorUnknownType = 2124,
    kErrorLegacyBlocked = 2111,
    kErrorMixedLibrary = 2125,
    kErrorAttachment = 2190,
};

// What whoever asked for a load hears of it: the script-side loader info of
// an ActionScript 3 load, or the host for the root movie. A load ends with
// exactly one of complete or error.
class MovieLoadListener {
public:
    virtual ~MovieLoadListener() = default;
    virtual void loadOpened() {}
    virtual void loadProgress(int64_t bytesLoaded, int64_t bytesTotal) { (void)bytesLoaded, (void)bytesTotal; }
    virtual void loadComplete() {}
    virtual void loadError(int32_t errorId, const char* text) { (void)errorId, (void)text; }
    // A security error of the loaded content (a SecurityErrorEvent).
    virtual void securityError(int32_t errorId, const char* text) { (void)errorId, (void)text; }
    // Whether the loader forbids code import (the movie is then refused).
    virtual bool refusesCodeImport() { return false; }
};

// One header of the response that delivered a load.
struct ResponseHeader {
    std::string name;
    std::string value;
};

// The limits of a movie load.
struct MovieLoadSettings {
    int64_t maxDeclaredLength = MovieByteLoader::kDefaultMaxDeclaredLength;
    // The largest bitmap a wrapped image may have (pixels each way).
    int32_t maxBitmapWidth = 8191;
    int32_t maxBitmapHeight = 8191;
};

class SwfMovie : public Timeline {
public:
    static constexpr int kDictionaryBuckets = 128;
    // framesLoaded once every byte is present.
    static constexpr int32_t kAllFramesLoaded = 16000;

    explicit SwfMovie(CorePlayer* player, const MovieLoadSettings& settings = MovieLoadSettings());
    ~SwfMovie() override;

    // ---- the load stream ----
    virtual void dataReceived(const uint8_t* data, int64_t length);
    virtual void endOfData();
    virtual void setBytesTotal(int64_t total);
    // Movie bytes: header, decompression, then the header of the frames and
    // the frame counting. Sets *stop when the load must not go on.
    virtual void processData(const uint8_t* data, int64_t length, bool* stop);
    virtual void loadComplete(bool success);
    // The response began.
    void markOpened();
    // The load targets of the URL machinery answer these (a movie: false).
    virtual bool isProgressiveMediaTarget() const { return false; }
    virtual bool isDebugInfoTarget() const { return false; }
    // The response's headers (replacing earlier ones). "Content-Disposition",
    // "X-Content-Type-Options" and "Content-Type" change how a movie loads.
    void setResponseHeaders(std::vector<ResponseHeader> headers);
    const std::vector<ResponseHeader>& responseHeaders() const { return responseHeaders_; }
    // The value of a header (its name in any letter case), or null.
    const std::string* responseHeader(const char* name) const;
    // Mode 4: movie bytes are held back (and a completion remembered) until
    // releaseHeldData delivers them, or ends the load as failed.
    void holdData(uint32_t mode) { holdMode = mode; }
    void releaseHeldData(bool deliver);
    // The loaded bytes as a new UTF-8 text (systemFree it; null when a
    // conversion failed), by their byte-order mark or the player's
    // code-page setting.
    char* dataAsText(LoadedTextUse use);
    // Returns the movie to the empty state (run before a new load).
    void unload();
    void reset() override;

    void setListener(MovieLoadListener* l) { listener_ = l; }
    bool hasLoadListener() const { return listener_ != nullptr; }
    // The legacy object a data load goes to (LoadVars, XML, the object of
    // loadVariables): it receives "_bytesLoaded", "_bytesTotal" and, at
    // the end, "onData" with the text. Null for a movie load.
    void setLoadTarget(Raz1Object* target);
    Raz1Object* loadTarget() const;
    // The legacy Sound object told "onLoad" when a loaded sound ends.
    void setSoundTarget(Raz1TargetRef* target) { soundTarget_.set(this, target); }
    void setLoadFlags(uint32_t f) { loadFlags = f; }
    void setUrl(const std::string& u) { url = u; }
    void setSecurityContext(SecurityContext* c);
    SecurityContext* securityContext() const { return securityContext_; }
    // Whether the movie's code is ActionScript 3 as its security context says
    // (DoABC, DoAction and clip actions ask this; without a context, the
    // movie's own flag).
    bool contextIsActionScript3();
    // The response's content type says the data is a movie (the text test of
    // compressed movies is dropped).
    void setServedAsMovie(bool served) { servedAsMovie_ = served; }
    // Whether the response's "Content-Type" says the data is a movie.
    bool contentTypeIsMovie() const;
    void setDataCopy(DataCopy copy) { copyData = copy; }

    // ---- header and progress ----
    // The SWF version this movie follows (51 when unknown, without parent).
    int swfVersion();
    bool usesSwf8Rules();
    // The API number of the movie's version for the VM: 0 below version 10,
    // then the version minus 9 up to 44, 37 for 45 to 49 and above 50, and
    // 36 for version 50.
    int32_t apiVersion();
    // The frame rectangle's size in pixels, by the stage's rule
    // (stageSizeFromFrame); false before the header was read.
    bool frameSizeInPixels(int32_t* width, int32_t* height) const;
    void readFrameHeader();
    // The first-tag checks, once enough bytes are there; sets *stop when
    // the load must not go on.
    void parseHeader(bool* stop);
    // Whether the host's setting or the script flag refuses a loaded legacy
    // movie.
    bool refusesLegacyContent();
    void advance();
    void reportProgress(int64_t length);
    // The variables of the URL's query string and, for the main movie, the
    // host's movie variables, set on the movie's script object (an
    // ActionScript 3 movie's parameters object) once the header is read.
    void passStartVariables();
    // The parameters object of an ActionScript 3 movie, a plain object made
    // on first use when asked; null otherwise or without a top level.
    enum class ParametersLookup : uint8_t { Existing, Make };
    ScriptObject* parametersObject(ParametersLookup lookup);
    // A legacy movie's start variables wait for its root node (made when the
    // first frame is entered): they are set on its object then.
    void setPendingStartVariables();
    bool isRootMovie() const;
    bool isComplete() const { return bytes.complete(); }

    // Asks the URL queue for the movie's debug information (legacy movies;
    // the debugger waits for it before the movie starts).
    void requestDebugInfo();
    // The debug information was requested and has not arrived.
    bool debugInfoPending = false;
    double debugInfoRequestTime = 0;
    // The records before the first frame have not been searched for
    // debugger tags yet.
    bool debugScanPending = true;
    int32_t debugScanPosition = 0;

    // The movie's keep-alive handle, made with the movie's own count on
    // first use; holders retain and release it.
    SwfMovieHandle* getHandle();
    // The URL of a movie's debug information: ".swd" in place of a final
    // ".swf" (letter case counts), else inserted before the query (or
    // appended when there is none).
    static std::string debugInfoUrl(const std::string& movieUrl);
    // The movie's scratch table of 8-byte entries for the drawing code's
    // triangle lists: at least max(n, 64) entries, kept (not cleared) while
    // it is large enough, else replaced by a zero-filled one; freed when the
    // movie unloads.
    uint64_t* scratchTable(uint32_t n);
    // The debugging tables of a legacy movie (made on first use; emptied
    // when the movie unloads).
    MovieDebugTables& debugTables();
    // A debugger's breakpoint on a line key: in the tables of a legacy
    // movie, with the VM's debugger for an ActionScript 3 movie. Whether the
    // line was known.
    bool setBreakpoint(uint32_t key);
    bool clearBreakpoint(uint32_t key);
    uint32_t scratchTableCount() const { return scratchCount_; }

    // ---- the dictionary ----
    CharacterDef* newCharacter(uint16_t id);
    CharacterDef* findCharacter(uint16_t id) const;
    // What freeing a definition does with it: move it to the freed list
    // (instances showing it keep it), or release and free it.
    enum class FreeMode : uint8_t { ToFreedList, Destroy };
    void freeCharacter(uint16_t id, FreeMode mode);
    void freeDictionary();
    int definitionCount() const;

    // ---- fonts, exports, imports ----
    // Font tables: key (style | 0x20, then the name) to the first font entered.
    // One holds the fonts of the classic font tags, the other those of
    // embedded font files.
    enum class FontTable : uint8_t { Classic, FontFile };
    // Whether a search takes the asked style only, or, in version 9 movies,
    // the other styles after it, nearest first.
    enum class StyleMatch : uint8_t { Exact, Nearest };
    bool enterFont(FontTable which, uint8_t style, const char* name, size_t nameLength, CharacterDef* def);
    CharacterDef* findFont(const char* name, uint8_t style, FontTable which, StyleMatch match);
    // One of the two tables itself (DefineFont4 fonts with fontFile), for
    // the script listing of a movie's fonts.
    const std::map<std::string, CharacterDef*>& fontTable(bool fontFile) const {
        return fontFile ? fileFonts_ : classicFonts_;
    }
    CharacterDef* findExport(const char* name);
    std::map<std::string, CharacterDef*> exportNames;
    // The document class (SymbolClass id 0), empty until bound.
    std::string rootClassName;
    // Classes bound to characters by SymbolClass (qualified names).
    std::map<std::string, CharacterDef*> symbolClasses;
    CharacterDef* characterForClass(const char* className) const {
        auto it = symbolClasses.find(className);
        return it == symbolClasses.end() ? nullptr : it->second;
    }
    // The character loses the class SymbolClass bound to it (the root's
    // placeholder its document class): it is made as its kind's default
    // class from then on.
    void dropClassBinding(CharacterDef* def);
    // The movies this one imports from (each entered once by the binding).
    std::set<SwfMovie*> importSources;
    // Gives a definition its export name: a definition exported under the
    // name before loses it, and the table maps the name to `def`.
    void setExportName(CharacterDef* def, const char* name);

    // ---- the import wait ----
    // The remembered ImportAssets record: the position of its body, its
    // end and its code (ImportAssets2 has two reserved bytes after the URL).
    struct ImportRecord {
        int32_t body = -1;
        int32_t end = 0;
        int32_t tagCode = 0;
    };
    ImportRecord importRecord;
    // A cross-movie access check for an import is under way.
    bool importBinding = false;
    // The exporter's script kind differs (reported): the import never binds.
    bool importRefused = false;
    // Whether the imports of this movie are bound (asked by the dispatcher
    // of `asking` before every record): binds them once the exporting
    // movie is ready.
    bool importsReady(Timeline* asking);
    // Completely loaded, not failed, and its own imports ready.
    bool isReadyForImport();
    // Binds the remembered import record to `source`'s exports, after the
    // cross-movie access check.
    void bindImportsFrom(SwfMovie* source);
    // The answer of the access check (the exporter is null when it went away).
    void onImportAccessAnswer(SwfMovie* exporter, bool allowed);
    // Makes the imported characters (aliases of the exporter's definitions)
    // and clears the import state.
    void bindImports(SwfMovie* exporter, bool allowed);
    // A movie the player loaded into a level from this URL (resolved
    // against this movie's), or null.
    SwfMovie* findLoadedMovie(const char* url);
    // A movie the player made into a level (not the root's).
    bool isLevelMovie() const;
    // A level movie its loader shows at the level once it can; any other
    // level movie without a root node only has its records read (a source
    // of imports).
    bool shownAtLevel = false;

    // ---- text rendering settings (TextRenderer) ----
    // The advanced anti-aliasing switch: 1 on, 0 off, 999 unset.
    int32_t textAntiAliasType = 999;
    // The quality level of advanced anti-aliasing: 3, 4 or 7.
    int32_t textMaxLevel = 4;
    // Anti-aliasing tables this movie's scripts installed.
    std::unique_ptr<CsmFontList> csmFonts;

    // ---- fields ----
    // The movie's data was found invalid after its parse went on: the next
    // Shape script makes in it reports the content failed (InvalidSWFError)
    // and clears the mark.
    bool holdsInvalidData = false;
    uint32_t contentKind = kContentUndecided;
    std::string url;
    std::string finalUrl;
    MovieByteLoader bytes;
    std::vector<uint8_t> headBuffer;  // data that is not yet known to be a movie
    int64_t expectedLength = -1;
    int64_t totalReceived = 0;
    uint32_t loadFlags = 0;
    // A movie a script Loader loads, and whether that load has given it an
    // application domain (Timeline::abcBlocked runs its ActionScript 3
    // definitions only then).
    bool loadedByScript = false;
    bool hasApplicationDomain = false;
    // How a script load's content gets its sandbox: that of its URL; the
    // loader's own, when the loading code named its own security domain
    // and the server's policy file lets it (content of the loader's domain
    // keeps its URL's); or the loader's, for content from bytes.
    enum class CodeLoadMode : uint8_t { UrlContext, LoaderContext, FromLoader };
    CodeLoadMode codeLoadMode = CodeLoadMode::UrlContext;
    // The domain environment that Loader named for the movie's definitions;
    // null for the realm's own domain (main movies and movie loads that name
    // none).
    GCMember<ScriptDomainEnv> scriptDomain;
    uint32_t swfVersionByte = 0;
    DataCopy copyData = DataCopy::Copy;
    bool attachmentRefused = false;
    // Held-back movie data (holdData).
    uint32_t holdMode = 0;
    std::vector<uint8_t> heldData;
    bool completionPending = false;
    // Header and progress.
    bool headerRead = false;
    bool headerParsed = false;
    bool isActionScript3 = false;
    uint32_t fileAttributes = 0;
    int32_t framesLoaded = -1;
    int32_t scanPosition = 0;
    SRECT frameRect{0, 1440, 0, 1440};
    // The stage size the root movie asks for, in pixels.
    static constexpr int32_t kMaxStageSide = 16383;
    int32_t stageWidth = 0;
    int32_t stageHeight = 0;
    double frameRate = 0;
    double framePeriod = 1.0;
    bool loadEventSent = false;
    bool started = false;
    bool opened = false;
    bool completed = false;
    bool loadEnded = false;
    // The dictionary.
    CharacterDef* dictionary[kDictionaryBuckets] = {};
    CharacterDef* freedList = nullptr;
    // The JPEG tables of DefineBits characters (their record body).
    const uint8_t* jpegTablesData = nullptr;
    int32_t jpegTablesLength = 0;
    // The movie's debug id (DebugID).
    uint8_t debugId[16] = {};
    bool hasDebugId = false;
    // Import state: the level of the movie being imported from, -1 none.
    int32_t importLevel = -1;
    // The MP3 streaming ring of sound loads.
    std::unique_ptr<ByteRing> ringBuffer;
    // The wrapper of loaded images and sounds.
    void wrapImageOrSound(const uint8_t* data, int64_t length, int type);
    void streamMp3(const uint8_t* data, int64_t length);
    void wrapAsBinaryData(const uint8_t* data, int64_t length);
    // The data way: bytes appended to a buffer that grows as they arrive
    // (MP3 streaming).
    void appendData(const uint8_t* data, int64_t length);
    // Appends to the data block, which grows to the need plus `step` bytes
    // (and 16 spare bytes); false, with nothing appended, when that size
    // does not fit a 32-bit count.
    bool appendToDataBuffer(const uint8_t* data, int64_t length, int64_t step);
    int64_t streamFrameCount = 0;
    // The 44.1 kHz samples of the MPEG frames streamed so far.
    int64_t streamSamples44 = 0;
    uint64_t streamCarry = 0;
    bool streamHeaderWritten = false;

protected:
    MovieLoadListener* listener() const { return listener_; }
    // The append of the load targets that collect a response in the data
    // buffer: a response too large for one buffer sets the status to -2
    // and the rest is dropped.
    void collectIntoDataBuffer(const uint8_t* data, int64_t length);

private:
    void sniffHeadBuffer();
    // A movie served as an attachment is refused (true).
    bool refuseAttachment();
    // A loader that forbids code import refuses movie data, however it is
    // cut into pieces: the load ends with error 3226 and nothing is parsed.
    // True when the movie was refused.
    bool refuseCodeImport();
    void movieWay(const uint8_t* data, int64_t length);
    void debugTagScan();
    // An importer now holds aliases of this movie's definitions: it is told
    // when this movie's dictionary goes away.
    void noteImporter(SwfMovie* importer);
    // Drops the aliases of `gone`'s definitions and the import source.
    void forgetImportsFrom(SwfMovie* gone);
    // Tells the importers that the dictionary goes away.
    void releaseImporters();
    // Queues this movie's DoInitAction records as init actions of an
    // importer that meets it for the first time.
    void queueInitActionsFor(SwfMovie* importer);

    MovieLoadSettings settings_;
    MovieLoadListener* listener_ = nullptr;
    GCMember<SecurityContext> securityContext_;
    bool servedAsMovie_ = false;
    std::vector<ResponseHeader> responseHeaders_;
    RCMember<RefCountedObject> loadTarget_;
    RCMember<RefCountedObject> parameters_;
    // URL-encoded texts with the SWF version to read them in.
    std::vector<std::pair<std::string, int32_t>> pendingStartVariables_;
    GCMember<Raz1TargetRef> soundTarget_;
    // The end of a data load: "onData" of the load target.
    void completeLoadTarget(bool success);
    // "onLoad" of the sound target.
    void completeSoundTarget(bool success);
    // A number property of the load target (when there is one).
    void setTargetNumber(const char* name, double value);
    std::map<std::string, CharacterDef*> classicFonts_;
    std::map<std::string, CharacterDef*> fileFonts_;
    SwfMovieHandle* handle_ = nullptr;
    uint64_t* scratch_ = nullptr;
    std::unique_ptr<MovieDebugTables> debugTables_;
    std::vector<SwfMovieHandle*> importers_;
    // Set while this movie's readiness is asked (ends chains that loop).
    bool importCheck_ = false;
    uint32_t scratchCount_ = 0;
};

// The stage size in pixels of a frame rectangle (twips): each side within
// 0 and 16383, an inverted rectangle 0 by 0.
void stageSizeFromFrame(const SRECT& frame, int32_t* width, int32_t* height);

// What a movie's load asks of the display list above it, which answers at
// start-up: the stage size in pixels the root movie's header declares (a
// display list whose host set a view keeps its own), and the view window
// (pixels; empty before the host gives one) that a root document's
// generated movie is made to fill.
inline FloorHook<void(DisplayList*, int32_t width, int32_t height)> declareMovieStageSize;
inline FloorHook<SRECT(DisplayList*)> displayViewWindow;

// Whether the movie's URL, or its final URL, is url (ASCII letters in
// either case).
bool isMovieOfUrl(const SwfMovie* movie, const char* url);

// The root movie of a player (the host's launch asks for it).
SwfMovie* makeRootMovie(CorePlayer* player);
// Sets the legacy variable "$version" of a movie (the main movie for null;
// a level's) to the player's version text, as content of no particular
// domain would (the current security context is cleared meanwhile).
// Nothing until the movie has its root clip.
void setVersionVariable(CorePlayer* player, SwfMovie* movie = nullptr);
// The main movie's timeline goes to frame (a debugger's frame steps) and
// stops there; unless script is running, the queued work of the new frame
// runs at once (for ActionScript 3 content of version 10 and later, as a
// script's goto does). The next draw shows it.
void gotoRootFrame(CorePlayer* player, int32_t frame);
// The movies the loaders fill: one whose data goes to a legacy object (a
// LoadVars, an XML, the object of loadVariables), one whose variables go
// to a clip or level the loader finds again at the end, and one whose
// sound goes to a legacy Sound (streamed or one event sound: soundKind is
// kLoadStreamSound or kLoadOneSound).
SwfMovie* newLoaderMovie(CorePlayer* player, Raz1Object* target);
SwfMovie* newVariablesMovie(CorePlayer* player);
SwfMovie* newSoundMovie(CorePlayer* player, uint32_t soundKind, Raz1TargetRef* sound);

}  // namespace tuvo

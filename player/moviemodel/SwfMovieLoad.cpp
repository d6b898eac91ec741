// The load stream of a movie: sniffing of the first bytes, the movie bytes
// through MovieByteLoader, the frame header and the count of frames present,
// the start of the root movie, and the end of a load.

#include "player/moviemodel/SwfMovie.h"

#include <strings.h>
#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>

#include "player/base/CStringHelpers.h"
#include "player/base/FloorHook.h"
#include "player/core/AppRuntime.h"
#include "player/core/CorePlayer.h"
#include "player/core/CoreSettings.h"
#include "player/movie/swf/ByteRing.h"
#include "player/movie/swf/ContentSignatures.h"
#include "player/movie/swf/RefCountedBuffer.h"
#include "player/movie/swf/SwfTags.h"
#include "player/moviemodel/CharacterDef.h"
#include "player/moviemodel/CsmFontTables.h"
#include "player/moviemodel/DebugInfoUrl.h"
#include "player/moviemodel/MovieDebugTables.h"
#include "player/moviemodel/PlayerMovieState.h"
#include "player/moviemodel/SwfMovieHandle.h"
#include "player/moviemodel/TimelinePlayback.h"
#include "player/security/SecurityContext.h"
#include "vm/gc/HeapInstance.h"
#include "vm/gc/Telemetry.h"

namespace tuvo {

SwfMovie::SwfMovie(CorePlayer* p, const MovieLoadSettings& settings)
    : Timeline(p), bytes(settings.maxDeclaredLength), settings_(settings) {
    setRoot(this);
    // The load state gets its starting values from unload(), so a new movie and an emptied one
    // begin alike; a field added to the load belongs there too.
    unload();
}

SwfMovie::~SwfMovie() {
    // The pointer is cleared before the count is dropped, because release() may free the handle
    // and nothing may be written to it after that.
    if (handle_) {
        handle_->movie = nullptr;
        handle_->release();
    }
    systemFree(scratch_);
    releaseImporters();
    freeDictionary();
    if (PlayerMovieState* state = existingMovieState(player)) {
        // The loop goes on after a match, so a movie entered under several levels loses each
        // entry. erase() returns the next iterator, since the erased one can no longer be
        // advanced.
        for (auto it = state->levels.begin(); it != state->levels.end();) {
            if (it->second == this)
                it = state->levels.erase(it);
            else
                ++it;
        }
    }
}

void SwfMovie::reset() { Timeline::reset(); }

// Puts the movie back to the state before any byte came. handle_ is not touched here, so holders
// keep the same handle and still find this movie through it.
void SwfMovie::unload() {
    releaseImporters();
    freeDictionary();
    systemFree(scratch_);
    // Nulled because the destructor and a later unload() free the same pointer again.
    scratch_ = nullptr;
    scratchCount_ = 0;
    if (debugTables_)
        debugTables_->clear();
    classicFonts_.clear();
    fileFonts_.clear();
    exportNames.clear();
    importSources.clear();
    importLevel = -1;
    importRecord = ImportRecord();
    importBinding = false;
    importRefused = false;
    bytes.reset();
    headBuffer.clear();
    ringBuffer.reset();
    Timeline::reset();
    firstTagPosition = 0;
    headerRead = headerParsed = false;
    fileAttributes = 0;
    // -1 means no whole frame yet. readFrameHeader() adds one for each ShowFrame tag, so 0 says
    // the first frame is present, which is what advance() tests with framesLoaded >= 0.
    framesLoaded = -1;
    scanPosition = 0;
    loadEventSent = started = opened = completed = loadEnded = false;
    contentKind = kContentUndecided;
    // -1 stands for an unknown length; reportProgress() then gives the bytes received so far as
    // the total.
    expectedLength = -1;
    totalReceived = 0;
    swfVersionByte = 0;
    jpegTablesData = nullptr;
    jpegTablesLength = 0;
    hasDebugId = false;
    streamFrameCount = 0;
    streamSamples44 = 0;
    streamCarry = 0;
    streamHeaderWritten = false;
    responseHeaders_.clear();
    loadTarget_.set(this, nullptr);
    soundTarget_.set(this, nullptr);
    holdMode = 0;
    heldData.clear();
    completionPending = false;
    debugScanPending = true;
    debugScanPosition = 0;
    debugInfoPending = false;
}

// The handle is made at the first request, and its starting count of 1 is the movie's own, dropped
// in the destructor. No count is added for the caller, so one that keeps the pointer has to call
// retain().
SwfMovieHandle* SwfMovie::getHandle() {
    if (!handle_) {
        handle_ = new SwfMovieHandle();
        handle_->movie = this;
    }
    return handle_;
}

std::string SwfMovie::debugInfoUrl(const std::string& movieUrl) { return tuvo::debugInfoUrl(movieUrl); }

void SwfMovie::markOpened() {
    opened = true;
    if (listener_)
        listener_->loadOpened();
}

// A negative total means the length is not known: expectedLength keeps the negative value, while
// the target's _bytesTotal shows 0.
void SwfMovie::setBytesTotal(int64_t total) {
    expectedLength = total;
    setTargetNumber("_bytesTotal", total < 0 ? 0 : static_cast<double>(total));
}

MovieDebugTables& SwfMovie::debugTables() {
    if (!debugTables_)
        debugTables_ = std::make_unique<MovieDebugTables>();
    return *debugTables_;
}

void SwfMovie::setResponseHeaders(std::vector<ResponseHeader> headers) { responseHeaders_ = std::move(headers); }

// Names match in any letter case and the first match wins. The result points into
// responseHeaders_, so it is good only until the headers are replaced or unload() clears them;
// null means there is no such header.
const std::string* SwfMovie::responseHeader(const char* name) const {
    for (const ResponseHeader& h : responseHeaders_)
        if (strcasecmp(h.name.c_str(), name) == 0)
            return &h.value;
    return nullptr;
}

namespace {

// Whether a header value contains a word, in any letter case.
bool containsNoCase(const std::string* value, const char* word) {
    if (!value)
        return false;
    // Only the copy of the value is lowered, so the word has to be passed in lower case to match.
    std::string lower = *value;
    // The cast to unsigned char is needed because tolower() is undefined for negative values,
    // which a plain char above 127 may be.
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower.find(word) != std::string::npos;
}

}  // namespace

bool SwfMovie::contentTypeIsMovie() const {
    const std::string* type = responseHeader("Content-Type");
    return type && skipPrefixNoCase(type->c_str(), "application/x-thundle-zarvel");
}

// Returns true when the load is refused. With loadEnded set, later calls of dataReceived() and
// loadComplete() return at their first test, so no second report follows.
bool SwfMovie::refuseAttachment() {
    if (!containsNoCase(responseHeader("Content-Disposition"), "attachment"))
        return false;
    status = kLoadRefused;
    attachmentRefused = true;
    // The refusal is the load's one report.
    loadEnded = true;
    if (listener_) {
        std::string text =
            "The attempted load of " + url + " failed as it had a Content-Disposition of attachment set.";
        listener_->loadError(kErrorAttachment, text.c_str());
    } else {
        std::fprintf(stderr, "movie: warning 100: %s is served as an attachment and is not played\n", url.c_str());
    }
    return true;
}

void SwfMovie::releaseHeldData(bool deliver) {
    if (loadEnded)
        return;
    // The hold has to be lifted first. With holdMode still set, dataReceived() could store the
    // same bytes again and loadComplete() would only note the completion instead of running it.
    holdMode = 0;
    if (!deliver) {
        completionPending = false;
        loadComplete(false);
        return;
    }
    // The bytes are moved out before they are delivered, so heldData is already empty while
    // dataReceived() works on them.
    std::vector<uint8_t> held;
    held.swap(heldData);
    if (!held.empty())
        dataReceived(held.data(), static_cast<int64_t>(held.size()));
    // A completion that came during the hold is run only now, after the bytes it belongs to.
    // endOfData() has to come before loadComplete(), which ends the load.
    if (completionPending) {
        completionPending = false;
        if (contentKind == kContentUndecided)
            endOfData();
        loadComplete(true);
    }
}

namespace {

// A piece's length as a telemetry value.
int32_t pieceValue(int64_t length) { return static_cast<int32_t>(std::min<int64_t>(length, INT32_MAX)); }

}  // namespace

// Routes each piece by content kind. Movie bytes go straight to the parser, or to heldData during
// a hold; everything else gathers in headBuffer, where it is sniffed and, for images and single
// sounds, kept until endOfData() wraps it.
void SwfMovie::dataReceived(const uint8_t* data, int64_t length) {
    if (length <= 0 || loadEnded)
        return;
    totalReceived += length;
    // The kind is settled here only while nothing is buffered. A load with a target counts as a
    // movie whatever its bytes look like, so its data is never sniffed.
    if (headBuffer.empty() && contentKind == kContentUndecided &&
        (isSwfSignature(data, length) || isXmlDeclarationStart(data, length) || loadTarget()))
        contentKind = kContentMovie;
    // This test stands before the hold, so that a refused attachment is not stored first.
    if (isSwfSignature(data, length) && refuseAttachment())
        return;
    if (contentKind == kContentMovie && holdMode == 4) {
        // Held back until the load is approved; below 2 GiB in all.
        if (static_cast<int64_t>(heldData.size()) + length >= (int64_t{1} << 31))
            abortOnTooLargeAllocation();
        heldData.insert(heldData.end(), data, data + length);
        return;
    }
    if (contentKind == kContentMovie) {
        if (refuseCodeImport())
            return;
        TelemetryValueSpan span(".network.swf.received", player ? player->telemetry().session() : nullptr,
                                pieceValue(length));
        movieWay(data, length);
        return;
    }
    TelemetryValueSpan span(".network.image.received", player ? player->telemetry().session() : nullptr,
                            pieceValue(length));
    headBuffer.insert(headBuffer.end(), data, data + length);
    if (contentKind == kContentUndecided)
        sniffHeadBuffer();
    // Sniffing may have found a movie and refused it, which ends the load; no progress may be
    // reported after that error.
    if (loadEnded)
        return;
    if (contentKind == kContentMp3Stream) {
        // A streamed sound does not wait for the end of the load. The gathered bytes are handed on
        // at once and headBuffer starts empty for the next piece.
        std::vector<uint8_t> pieces;
        pieces.swap(headBuffer);
        streamMp3(pieces.data(), static_cast<int64_t>(pieces.size()));
        advance();
    }
    reportProgress(length);
}

// The listener decides whether code may be imported. A refusal reports its error once, because
// loadEnded keeps later pieces from getting this far.
bool SwfMovie::refuseCodeImport() {
    if (!listener_ || !listener_->refusesCodeImport())
        return false;
    loadEnded = true;
    listener_->loadError(3226, "Cannot import a SWF file when LoaderContext.allowCodeImport is false.");
    return true;
}

// Looks at all bytes gathered so far, not just the newest piece, so a signature split over two
// pieces is found once the second one is in. If nothing matches, the kind stays undecided and the
// next piece brings another try.
void SwfMovie::sniffHeadBuffer() {
    const uint8_t* b = headBuffer.data();
    int64_t n = static_cast<int64_t>(headBuffer.size());
    if (isSwfSignature(b, n) || isXmlDeclarationStart(b, n)) {
        contentKind = kContentMovie;
        // A sound load that turns out to hold a movie gets the movie kind, but its bytes are not
        // parsed; movieWay() ignores later pieces for the same reason.
        if (!(loadFlags & (kLoadStreamSound | kLoadOneSound))) {
            // The signature came in pieces too short to show it: the
            // refusal of the first piece's way applies here.
            if (refuseCodeImport()) {
                headBuffer.clear();
                return;
            }
            std::vector<uint8_t> gathered;
            gathered.swap(headBuffer);
            movieWay(gathered.data(), static_cast<int64_t>(gathered.size()));
        }
        return;
    }
    // JPEG is recognized at any version. The formats below need swfVersion() of 8 or more, so at 7
    // a PNG stays undecided.
    if (isJpegSignature(b, n)) {
        contentKind = kContentJpeg;
        return;
    }
    if (swfVersion() >= 8) {
        if (isPngSignature(b, n))
            contentKind = kContentPng;
        else if (isGifSignature(b, n))
            contentKind = kContentGif;
        else if (isJpegXrSignature(b, n))
            contentKind = kContentJpegXr;
        else if (isKtfSignature(b, n))
            contentKind = kContentKtf;
        if (contentKind != kContentUndecided)
            return;
    }
    // Sound is tried last and only when the load asked for it, so an image signature wins over the
    // MP3 test.
    if ((loadFlags & (kLoadStreamSound | kLoadOneSound)) && looksLikeMp3(b, n))
        contentKind = (loadFlags & kLoadStreamSound) ? kContentMp3Stream : kContentMp3Sound;
}

void SwfMovie::movieWay(const uint8_t* data, int64_t length) {
    if (loadFlags & (kLoadStreamSound | kLoadOneSound))
        return;
    // stop is set when parseHeader() refuses the movie; advance() must then not run, or refused
    // content could start.
    bool stop = false;
    processData(data, length, &stop);
    if (!stop)
        advance();
    reportProgress(length);
}

void SwfMovie::processData(const uint8_t* data, int64_t length, bool* stop) {
    // The player may be absent, so the sink can be null here and is tested before the metric is
    // recorded.
    TelemetrySink* telemetry = player ? player->telemetry().session() : nullptr;
    if (loadTarget() && !ringBuffer) {
        // The data way: a data load's bytes are only collected.
        if (status == kLoadOutOfMemory)
            return;
        TelemetrySpan span(".swf.data", telemetry);
        appendData(data, length);
        setTargetNumber("_bytesLoaded", dataEnd);
        return;
    }
    if (status != kLoadNormal)
        return;
    TelemetrySpan span(".swf.parse", telemetry);
    bytes.setServedAsMovie(servedAsMovie_ || contentTypeIsMovie());
    int16_t result = bytes.addBytes(data, length, reader.block, copyData);
    // Done while the version byte is still 0, so the version and the size metric are taken when
    // the header completes and not again for later pieces.
    if (bytes.headerComplete() && swfVersionByte == 0) {
        swfVersionByte = bytes.version();
        // The declared size of the movie, once its header is there.
        if (telemetry && telemetry->isActive())
            telemetry->recordMetric(".swf.size", std::to_string(bytes.capacity()).c_str());
    }
    // A failed result stays in status, and the status test above then turns away the pieces that
    // follow.
    if (result != kLoadNormal) {
        status = result;
        return;
    }
    if (bytes.textLookalikeFound())
        failContent();
    if (!bytes.headerComplete())
        return;
    // The frame rectangle starts at offset 8, after three signature bytes, one version byte and
    // the four-byte length.
    if (reader.position == 0)
        reader.position = 8;
    dataEnd = static_cast<int32_t>(bytes.present());
    if (!headerParsed)
        parseHeader(stop);
    if (status != kLoadNormal)
        return;
    // The frame header waits for parseHeader(), which may still refuse the movie. A streamed sound
    // load does not wait for it.
    if (headerParsed || (loadFlags & kLoadStreamSound))
        readFrameHeader();
}

void SwfMovie::readFrameHeader() {
    int64_t present = bytes.present();
    if (!headerRead && present > 20) {
        SwfReader r;
        r.initShared(reader.block, 8, static_cast<int32_t>(present));
        r.readRect(frameRect);
        uint32_t rate = r.readU16();
        // The rate is 8.8 fixed point: 0x1800 is 6144, and 6144 / 256 gives 24 frames a second and
        // a period of about 41.7 ms. A rate of 0 gets a period of 1.0 to avoid dividing by zero.
        frameRate = rate / 256.0;
        framePeriod = rate == 0 ? 1.0 : 1000.0 / frameRate;
        frameCount = static_cast<int32_t>(r.readU16());
        // Too few bytes is not a failure of the load: headerRead stays false, so the next piece
        // reads the header again from offset 8.
        if (r.error)
            return;
        firstTagPosition = r.position;
        // Counting and playback both start at the first tag, but scanPosition and reader.position
        // then move separately, so frames are counted ahead of the one being played.
        scanPosition = r.position;
        reader.position = r.position;
        currentFrame = -1;
        frameLabel = nullptr;
        headerRead = true;
        stageSizeFromFrame(frameRect, &stageWidth, &stageHeight);
        // Only the root movie sets the player's rate; a loaded movie keeps its own in frameRate.
        if (isRootMovie() && player)
            player->frameSettings().setRate(frameRate);
        if (isRootMovie() && displayList && declareMovieStageSize)
            declareMovieStageSize(displayList, stageWidth, stageHeight);
    }
    if (!headerRead)
        return;
    // While bytes are missing, frames are counted by their ShowFrame tags. scanPosition moves only
    // past tags that were accepted, so after kNotYet the next piece resumes at the same tag. Two
    // ShowFrame tags take framesLoaded from -1 to 1, the index of the last whole frame.
    if (present < bytes.capacity()) {
        SwfReader r;
        r.initShared(reader.block, scanPosition, static_cast<int32_t>(present));
        while (true) {
            int code = r.readTagHeader(static_cast<int32_t>(present));
            if (code == SwfReader::kNotYet)
                break;
            if (code == SwfReader::kBadHeader) {
                tuvo::failContent(player, -1, r.tagStart);
                break;
            }
            scanPosition = r.end;
            r.position = r.end;
            if (code == kTagShowFrame) {
                ++framesLoaded;
                timelinePlayback().dispatchClipEvent(*this, kClipData);
            }
        }
    } else {
        framesLoaded = kAllFramesLoaded;
    }
}

void SwfMovie::parseHeader(bool* stop) {
    int64_t present = bytes.present();
    // 35 bytes cover the longest usual start: 8 of header, a rectangle of up to 17 (5 + 4 × 31
    // bits), 4 for rate and frame count, then a short FileAttributes tag of 2 + 4. A complete file
    // may be shorter, since nothing more will come.
    if (present <= 34 && !bytes.complete())
        return;
    SwfReader r;
    r.initShared(reader.block, 8, static_cast<int32_t>(present));
    SRECT rect;
    r.readRect(rect);
    if (r.error)
        return;
    int code = -1;
    int32_t length = 0;
    // The 10 bytes are the rate and frame count (4), a short tag header (2) and the attributes
    // (4).
    if (r.position + 10 <= present) {
        r.skipBytes(4);
        code = r.readTagHeader(static_cast<int32_t>(present), &length);
        if (code == SwfReader::kBadHeader)
            return;
        if (code == SwfReader::kNotYet) {
            // An incomplete FileAttributes waits; anything else counts as its
            // absence.
            if (r.position + 2 <= present) {
                // A tag header is little-endian, with the code in the upper 10 bits and the short
                // length in the lower 6. Bytes 44 11 make 0x1144, which is code 69 with length 4.
                uint32_t h = reader.block->data[r.position] | reader.block->data[r.position + 1] << 8;
                if ((h >> 6) == kTagFileAttributes && !bytes.complete())
                    return;
            }
            code = -1;
        }
    } else if (!bytes.complete()) {
        return;
    }
    if (code == kTagFileAttributes && length >= 4) {
        r.enterRecord();
        fileAttributes = r.readU32();
        if (fileAttributes & kAttributeActionScript3) {
            // When ActionScript 3 is blocked for this movie, isActionScript3 is not set here, so
            // the legacy test below can apply to it as well.
            if (!timelinePlayback().abcBlocked(*this))
                isActionScript3 = true;
            if (swfVersion() <= 8 && contentKind == kContentMovie)
                tuvo::failContent(player, kTagFileAttributes, r.tagStart);
        }
    }
    // Set once the attributes are settled, so this method does not run again and the start
    // variables are passed one time.
    headerParsed = true;
    if (!isActionScript3 && refusesLegacyContent()) {
        status = kLoadRefused;
        loadEnded = true;
        if (stop)
            *stop = true;
        if (listener_)
            listener_->loadError(kErrorLegacyBlocked,
                                 "Security.disableRAZ1Loading is true so the current load of the ActionScript 1.0/2.0 "
                                 "SWF file has been blocked.");
        return;
    }
    passStartVariables();
}

// With a setting of 0, or an exempt context, the movie state's flag decides. Otherwise only a
// setting of 1 refuses: with setting 1 and the flag off, an ordinary context is refused, while one
// in the application sandbox is let through.
bool SwfMovie::refusesLegacyContent() {
    // The player's own root movie is not a load another movie asked for.
    if (isRootMovie() || !player)
        return false;
    const CoreSettings* settings = player->settings();
    int32_t setting = settings ? settings->disableRaz1Loading : 0;
    bool flag = movieStateOf(player).disableRaz1Loading;
    SecurityContext* c = securityContext_;
    bool exempt = c && (c->sandboxType() == kSandboxApplication || c->hasPrivilegedRealm());
    if (setting == 0)
        return flag;
    if (exempt)
        return flag;
    return setting == 1;
}

// The security context's answer takes precedence; the movie's own flag counts only when there is
// no context.
bool SwfMovie::contextIsActionScript3() {
    SecurityContext* c = securityContext_;
    return c ? c->isAs3() : isActionScript3;
}

SwfMovie* makeRootMovie(CorePlayer* player) {
    auto* movie = new (player->collector(), AllocWithPointers) SwfMovie(player);
    movie->setLoadFlags(kLoadRootMovie);
    // Entered as level 0 in the player's movie state; the destructor takes the entry out again.
    movieStateOf(player).levels[0] = movie;
    return movie;
}

SwfMovie* newLoaderMovie(CorePlayer* player, Raz1Object* target) {
    auto* movie = new (player->collector(), AllocWithPointers) SwfMovie(player);
    // The target sends this movie's bytes down the data way of processData(), where they are
    // collected instead of parsed.
    movie->setLoadTarget(target);
    return movie;
}

SwfMovie* newVariablesMovie(CorePlayer* player) {
    return new (player->collector(), AllocWithPointers) SwfMovie(player);
}

SwfMovie* newSoundMovie(CorePlayer* player, uint32_t soundKind, Raz1TargetRef* sound) {
    auto* movie = new (player->collector(), AllocWithPointers) SwfMovie(player);
    // The sound kind is used directly as load flags, which decide whether sniffing picks a
    // streamed sound or one wrapped at the end.
    movie->setLoadFlags(soundKind);
    movie->setSoundTarget(sound);
    return movie;
}

void SwfMovie::advance() {
    if (!headerRead)
        return;
    if (dataEnd > 0)
        debugTagScan();
    // Neither the root's start nor the load event may come before the debug scan and any debug
    // information are finished; a later call of advance() picks up from here.
    if (debugScanPending || debugInfoPending)
        return;
    if (isRootMovie() && !started) {
        // Content served as something else with "nosniff" never starts.
        if (containsNoCase(responseHeader("X-Content-Type-Options"), "nosniff") && !contentTypeIsMovie()) {
            failContent();
            return;
        }
        // While the text check is still running the content may yet be rejected, so the start
        // waits for its verdict or for the last byte.
        if (bytes.textCheckActive() && !bytes.complete())
            return;
        bool compressed = bytes.compressed();
        // An uncompressed movie may try its first frame at once. A compressed one waits until a
        // whole frame has been counted or the file is complete. If the seek does not finish,
        // started stays false and the next piece tries again, unless the file is complete.
        if (!compressed || framesLoaded >= 0 || bytes.complete()) {
            int32_t result = timelinePlayback().seekFrame(*this, 0, SeekKind::Goto);
            if (result == kTagDone && currentFrame >= 0)
                started = true;
            else if (bytes.complete())
                started = true;
        }
        if (started && player)
            player->frameSettings().setPlaying(true);
        return;
    }
    // A loaded movie gets its load event as soon as the first frame is present, not at the end of
    // the load. loadEventSent is shared with loadComplete(), so the event goes out from whichever
    // comes first.
    if (!isRootMovie() && !loadEventSent && !hasFlag(kLoadDone) && (framesLoaded >= 0 || bytes.complete())) {
        loadEventSent = true;
        timelinePlayback().dispatchClipEvent(*this, kClipLoad);
    }
}

void SwfMovie::reportProgress(int64_t length) {
    (void)length;
    if (listener_)
        listener_->loadProgress(totalReceived, expectedLength < 0 ? totalReceived : expectedLength);
}

void SwfMovie::endOfData() {
    static const int kWrapTypes[][2] = {{kContentJpeg, 1}, {kContentMp3Sound, 0}, {kContentPng, 2},
                                        {kContentGif, 3},  {kContentJpegXr, 4},   {kContentKtf, 5}};
    std::vector<uint8_t> data;
    data.swap(headBuffer);
    bool wrapped = false;
    for (const auto& [kind, type] : kWrapTypes) {
        if (contentKind == static_cast<uint32_t>(kind)) {
            wrapImageOrSound(data.data(), static_cast<int64_t>(data.size()), type);
            wrapped = true;
        }
    }
    // What is left matched no known kind. The root movie shows it as a document of binary data,
    // while another movie passes it to the parser, which sets the status if it is bad.
    if (!wrapped && contentKind != kContentMp3Stream && !(loadFlags & (kLoadStreamSound | kLoadOneSound)) &&
        !data.empty()) {
        if (isRootMovie()) {
            contentKind = kContentDocument;
            wrapAsBinaryData(data.data(), static_cast<int64_t>(data.size()));
        } else {
            bool stop = false;
            processData(data.data(), static_cast<int64_t>(data.size()), &stop);
        }
    }
    // Runs even when no bytes were left, since a start that was waiting for the complete file may
    // now be possible.
    advance();
}

void SwfMovie::loadComplete(bool success) {
    if (loadEnded)
        return;
    if (holdMode) {
        // Remembered until the held data is released.
        if (success && player && !player->isClosing() && !player->isShutDown())
            completionPending = true;
        return;
    }
    // Set before any event or report goes out, so a nested call from a listener returns at the
    // top.
    loadEnded = true;
    if (success && contentKind == kContentMp3Stream) {
        // Two zero bytes are an End tag, code 0 with length 0, which closes the tag stream built
        // up for the sound.
        static const uint8_t kEnd[2] = {0, 0};
        bool stop = false;
        processData(kEnd, 2, &stop);
        framesLoaded = kAllFramesLoaded;
    }
    bool lookalike = bytes.textCheckActive() || bytes.textLookalikeFound();
    bytes.endDecompression();
    if (lookalike && contentKind == kContentMovie) {
        failContent();
        if (listener_)
            listener_->loadError(kErrorUnknownType, "Loaded file is an unknown type.");
        return;
    }
    // A data load ends with its target: no clip events are sent and none of the reports below
    // apply.
    if (loadTarget()) {
        completeLoadTarget(success);
        return;
    }
    if (success) {
        // A level movie nobody shows (the source of imports) does not play
        // its timeline: its records (the definitions and exports an import
        // binds to) are read now.
        if (isLevelMovie() && !node && !shownAtLevel)
            timelinePlayback().parseToFrame(*this, frameCount);
        else if (!isRootMovie())
            timelinePlayback().dispatchClipEvent(*this, kClipData);
    }
    completeSoundTarget(success);
    if (success && !loadEventSent && !hasFlag(kLoadDone)) {
        loadEventSent = true;
        timelinePlayback().dispatchClipEvent(*this, kClipLoad);
    }
    // A load ends with exactly one report: an error when it failed or when
    // what arrived was not usable, else complete.
    auto fail = [&](int32_t id, const char* text) {
        if (listener_)
            listener_->loadError(id, text);
    };
    if (!success) {
        // A connection that was opened but failed is told apart from one that never opened, which
        // counts as not found.
        if (opened)
            fail(kErrorLoadNeverCompleted, "Load Never Completed.");
        else
            fail(kErrorUrlNotFound, "URL Not Found.");
        return;
    }
    // An image whose header could not be read was never wrapped: nothing
    // arrived that can be shown.
    bool image = isImageContentKind(contentKind);
    // A movie whose header never completed is an error only from version 13 on; at 12 the same
    // load goes on to report completion, unless its status is one of the failures listed here.
    if (contentKind == kContentUndecided ||
        (contentKind == kContentMovie && !bytes.headerComplete() && swfVersion() >= 13) ||
        (image && !bytes.headerComplete()) || status == kLoadInvalidHeader || status == kLoadDecompressionFailed ||
        status == kLoadOutOfMemory) {
        fail(kErrorUnknownType, "Loaded file is an unknown type.");
        return;
    }
    // Set before the listener is called, so it already finds the movie marked as completed.
    completed = true;
    if (listener_)
        listener_->loadComplete();
}

namespace {

// Constructing this object at program start ties makeRootMovie to the createRootMovie hook, so the
// core can make a root movie without naming this function.
const FloorHookProvider provideRootMovie(createRootMovie, &makeRootMovie);

}  // namespace

}  // namespace tuvo

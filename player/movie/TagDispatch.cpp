// The tag dispatcher: one record of a timeline's tag stream to its handler.
// Every handler reads through the timeline's reader bounded by the record's
// end, so a short record sets the error flag instead of taking fields of the
// next record; after the record the reader moves to its end, and an error
// flag marks the player's content failed.

#include <cstring>

#include "player/core/CorePlayer.h"
#include "player/display/DisplayList.h"
#include "player/movie/StreamSound.h"
#include "player/movie/TimelineTags.h"
#include "player/movie/swf/SwfTags.h"
#include "player/moviemodel/CharacterDef.h"
#include "player/moviemodel/PlayerMovieState.h"
#include "player/moviemodel/SwfMovie.h"

namespace tuvo {


// Walks the record headers without reading the bodies and returns the offset just past the last
// record before the End tag, or before the point where no further header can be read yet. The End
// record is not counted. A bad header fails the content and gives 0, whatever was passed before
// it.
int32_t readTagStreamLength(CorePlayer* player, const uint8_t* data, int32_t length) {
    SwfReader r;
    r.init(data, 0, length);
    int32_t available = length < 0 ? 0x1fffffff : length;
    int32_t end = 0;
    while (true) {
        int code = r.readTagHeader(available);
        if (code == SwfReader::kBadHeader) {
            tuvo::failContent(player, -1, r.tagStart);
            return 0;
        }
        if (code == SwfReader::kNotYet || code == kTagEnd)
            return end;
        end = r.end;
        r.position = r.end;
    }
}

// Tells whether the movie's ABC records must be left alone. An extra level blocks every movie;
// otherwise the movie on level 0 passes, a script-loaded one passes only with an application
// domain, and another passes if its own level is 0 and it is a root load or has a load listener.
bool abcBlocked(Timeline& t) {
    SwfMovie* movie = t.root;
    if (!t.player || !movie)
        return true;
    PlayerMovieState& state = movieStateOf(t.player);
    for (const auto& [level, m] : state.levels) {
        (void)m;
        // Level 0 and the three levels 0x7efffffd to 0x7effffff do not count; a movie on level 1
        // blocks at once.
        if (level != 0 && (level < 0x7efffffd || level > 0x7effffff))
            return true;
    }
    auto first = state.levels.find(0);
    if (first != state.levels.end() && first->second == movie)
        return false;
    if (movie->loadedByScript)
        return !movie->hasApplicationDomain;
    if (movie->level != 0)
        return true;
    // A movie a script loader loads has its loader's listener.
    return !(movie->loadFlags & kLoadRootMovie) && !movie->hasLoadListener();
}

// Handles the bitmaps, JPEG tables and file attributes that head the stream, before the first
// frame. It peeks at each code without moving the reader, so the first record of another kind is
// left whole for normal dispatch.
void defineLeadingBitmaps(Timeline& t) {
    while (t.currentFrame < 0 && !t.hasFlag(Timeline::kEndReached)) {
        int32_t p = t.reader.position;
        // Both header bytes must lie within the timeline's data and within what the reader holds;
        // 64-bit differences cannot overflow here.
        if (!t.reader.data() || p < 0 || int64_t(t.dataEnd) - p < 2 || int64_t(t.reader.length()) - p < 2)
            return;
        const uint8_t* d = t.reader.data() + p;
        // The code is the upper ten bits of a little-endian word: bytes 0x44 0x11 make 0x1144,
        // which shifted by 6 is code 69.
        int code = (d[0] | d[1] << 8) >> 6;
        switch (code) {
        case kTagFileAttributes:
        case kTagJpegTables:
        case kTagDefineBits:
        case kTagDefineBitsLossless:
        case kTagDefineBitsJpeg2:
        case kTagDefineBitsJpeg3:
        case kTagDefineBitsLossless2:
        case kTagDefineBitsJpeg4:
            // Any result but done ends the loop: after a wait for imports the reader is still at
            // the same record, which would be tried again without end.
            if (dispatchNextTag(t) != kTagDone)
                return;
            break;
        default:
            return;
        }
    }
}

// Takes one record in two passes: the first switch handles definitions and settings, and only
// codes it does not know can go on to the second, which builds frames, runs actions and starts
// sounds. When no record is taken the result says why; otherwise it is the timeline's status,
// unless the player is shutting down.
int32_t dispatchNextTag(Timeline& t) {
    if (t.hasFlag(Timeline::kEndReached))
        return kTagEndOfStream;
    SwfMovie* movie = t.root;
    if (!t.player || !movie)
        return kTagNoMovie;
    bool importsReady = movie->importsReady(&t);
    if (t.player->isClosing() || t.player->isShutDown())
        return kTagShuttingDown;
    // Nothing has been read yet, so this wait leaves the record for the next call. A movie loaded
    // as a stream sound does not wait for imports.
    if (!importsReady && !(movie->loadFlags & kLoadStreamSound)) {
        if (!t.isPlaying())
            t.flags |= Timeline::kStalled;
        return kTagWait;
    }
    int32_t length = 0;
    int code = t.reader.readTagHeader(t.dataEnd, &length);
    if (code == SwfReader::kBadHeader) {
        tuvo::failContent(t.player, -1, t.reader.position + t.fileOffset);
        return kTagCorrupt;
    }
    if (code == SwfReader::kNotYet) {
        // For image content on its last frame, running out of data counts as the end: with
        // frameCount 1 and currentFrame 0 the difference is 1. With frameCount 2 it would be 2,
        // and the timeline waits.
        if (movie->isActionScript3 && isImageContentKind(movie->contentKind) && t.isPlaying() &&
            t.frameCount - t.currentFrame < 2)
            return kTagEndOfStream;
        if (!t.isPlaying())
            t.flags |= Timeline::kStalled;
        return kTagWait;
    }
    t.reader.enterRecord();
    bool handled = true;
    switch (code) {
    case kTagEnd:
        setEmbeddedMediaPlaying(t, false);
        // The next call stops at its first test; this one still returns the timeline's status.
        t.flags |= Timeline::kEndReached;
        break;
    case kTagDefineShape:
    case kTagDefineShape2:
    case kTagDefineShape3:
    case kTagDefineShape4: defineShape(t); break;
    case kTagFreeCharacter:
        movie->freeCharacter(static_cast<uint16_t>(t.reader.readU16()), SwfMovie::FreeMode::ToFreedList);
        break;
    case kTagDefineBits:
    case kTagDefineBitsLossless:
    case kTagDefineBitsJpeg2:
    case kTagDefineBitsJpeg3:
    case kTagDefineBitsLossless2:
    case kTagDefineBitsJpeg4: defineBitmap(t); break;
    case kTagDefineButton:
    case kTagDefineButton2: defineButton(t); break;
    case kTagJpegTables: jpegTables(t); break;
    case kTagDefineFont: defineFont1(t); break;
    case kTagDefineText:
    case kTagDefineText2: defineText(t); break;
    case kTagDefineFontInfo:
    case kTagDefineFontInfo2: defineFontInfo(t); break;
    case kTagDefineSound:
    case kTagSoundFile: defineSound(t, t.reader); break;
    case kTagDefineButtonSound:
    case kTagDefineButtonCxform: defineButtonExtra(t); break;
    case kTagDefineEditText: defineEditText(t); break;
    case kTagDefineSprite: defineSprite(t); break;
    case kTagDefineMorphShape:
    case kTagDefineMorphShape2: defineMorphShape(t); break;
    case kTagDefineFont2:
    case kTagDefineFont3: defineFont2(t); break;
    case kTagExportAssets:
        if (!movie->isActionScript3)
            exportAssets(t);
        break;
    case kTagImportAssets:
        if (movie->swfVersion() <= 7)
            importAssets(t, code);
        break;
    case kTagDefineVideoStream: defineVideoStream(t); break;
    case kTagDebugId: debugId(t); break;
    case kTagEnableDebugger2: {
        PlayerMovieState& state = movieStateOf(t.player);
        int32_t kind = movie->isActionScript3 ? PlayerMovieState::kDebuggerActionScript3 : PlayerMovieState::kDebuggerOther;
        // The first such record sets the kind; while it stays set, a movie of the other kind does
        // not match and its record enables nothing.
        if (state.debuggerKind == PlayerMovieState::kDebuggerNone)
            state.debuggerKind = kind;
        if (state.debuggerKind == kind)
            enableDebugger(t);
        break;
    }
    case kTagScriptLimits: scriptLimits(t); break;
    case 67:
    case 68:
    case 80:
    case 81:
    case 254:
        // Records without a handler whose codes the control table must not see.
        break;
    case kTagFileAttributes:
        break;
    case kTagImportAssets2: importAssets(t, code); break;
    case kTagDefineFontAlignZones: defineFontAlignZones(t); break;
    case kTagCsmTextSettings: csmTextSettings(t); break;
    case kTagDefineScalingGrid: defineScalingGrid(t); break;
    case kTagPlaceBitmap: placeBitmap(t); break;
    case kTagDefineSceneAndFrameLabelData: readSceneData(t); break;
    case kTagDefineBinaryData: defineBinaryData(t); break;
    case kTagDefineFont4: defineFont4(t); break;
    case kTagEnableTelemetry: enableTelemetry(t); break;
    default:
        handled = false;
        break;
    }
    bool levelMovie = movie->isLevelMovie();
    // The first of these records only notes where it starts, and later ones keep that position. A
    // DoAbc followed by a SymbolClass is thus noted at the first and processed at the second.
    if ((code == kTagDoAbcPlain || code == kTagSymbolClass || code == kTagDoAbc) && levelMovie) {
        if (t.pendingAbcPosition < 0)
            t.pendingAbcPosition = t.reader.tagStart;
        else if (code == kTagSymbolClass)
            processAbcTags(t);
    }
    // A level movie that is not shown (a source of imports, without a root
    // node) only reads its definitions; a shown one plays.
    bool runControl = !handled && ((movie->loadFlags & kLoadStreamSound) || &t != movie || !levelMovie || t.node);
    if (runControl) {
        bool seeking = t.hasFlag(Timeline::kSeeking);
        // While the stream has a channel, its read-ahead in pullStreamBlock takes the sound blocks
        // and starts the event sounds of these same records, so the cases below must pass over
        // them or they would be heard twice.
        bool streamPlaying = t.streamSound && t.streamSound->channel;
        switch (code) {
        case kTagShowFrame: showFrame(t); break;
        case kTagPlaceObject: placeObject1(t); break;
        case kTagRemoveObject:
        case kTagRemoveObject2: removeObject(t); break;
        case kTagSetBackgroundColor: {
            uint32_t color = t.reader.readColor(Alpha::Without);
            if (t.displayList)
                t.displayList->setBackgroundColor(color, 1);
            break;
        }
        case kTagDoAction: doAction(t); break;
        case kTagStartSound:
            if (!streamPlaying && !seeking)
                startSound(t, t.reader);
            break;
        case kTagSoundStreamHead:
        case kTagSoundStreamHead2: soundStreamHead(t); break;
        case kTagSoundStreamBlock:
            // The block that starts the channel also becomes the read-ahead's first record; later
            // blocks are skipped here until the stream is stopped.
            if (!streamPlaying && !seeking)
                soundStreamBlock(t);
            break;
        case kTagPlaceObject2:
            placeObjectRecord(t, 2);
            // A record that ran past its end fails the content at once.
            if (t.reader.error)
                t.failContent();
            break;
        case kTagFrameLabel: t.frameLabel = t.reader.readString(); break;
        case kTagDoInitAction:
            if (!movie->contextIsActionScript3())
                doInitAction(t);
            break;
        case kTagVideoFrame: videoFrame(t); break;
        case kTagSetTabIndex: setTabIndex(t); break;
        case kTagPlaceObject3: placeObjectRecord(t, 3); break;
        case kTagDoAbcPlain:
        case kTagSymbolClass:
        case kTagDoAbc:
            if (t.pendingAbcPosition < 0 && !abcBlocked(t))
                t.pendingAbcPosition = t.reader.tagStart;
            break;
        case kTagStartSound2:
            if (!streamPlaying && !seeking)
                startSound2(t, t.reader);
            break;
        case kTagPlaceObject4: placeObjectRecord(t, 4); break;
        default:
            break;
        }
    }
    if (t.reader.error)
        t.failContent();
    t.reader.leaveRecord();
    // A handler may have closed the player, so shutdown is tested again and replaces whatever
    // status the handlers left.
    if (t.player->isClosing() || t.player->isShutDown()) {
        t.status = kTagShuttingDown;
        return kTagShuttingDown;
    }
    return t.status;
}

}  // namespace tuvo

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

bool Timeline::abcBlocked() {
    SwfMovie* movie = root;
    if (!player || !movie)
        return true;
    PlayerMovieState& state = movieStateOf(player);
    for (const auto& [level, m] : state.levels) {
        (void)m;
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

void Timeline::defineLeadingBitmaps() {
    while (currentFrame < 0 && !hasFlag(kEndReached)) {
        int32_t p = reader.position;
        if (!reader.data() || p < 0 || int64_t(dataEnd) - p < 2 || int64_t(reader.length()) - p < 2)
            return;
        const uint8_t* d = reader.data() + p;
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
            if (dispatchNextTag() != kTagDone)
                return;
            break;
        default:
            return;
        }
    }
}

int32_t Timeline::dispatchNextTag() {
    if (hasFlag(kEndReached))
        return kTagEndOfStream;
    SwfMovie* movie = root;
    if (!player || !movie)
        return kTagNoMovie;
    bool importsReady = movie->importsReady(this);
    if (player->isClosing() || player->isShutDown())
        return kTagShuttingDown;
    if (!importsReady && !(movie->loadFlags & kLoadStreamSound)) {
        if (!isPlaying())
            flags |= kStalled;
        return kTagWait;
    }
    int32_t length = 0;
    int code = reader.readTagHeader(dataEnd, &length);
    if (code == SwfReader::kBadHeader) {
        tuvo::failContent(player, -1, reader.position + fileOffset);
        return kTagCorrupt;
    }
    if (code == SwfReader::kNotYet) {
        if (movie->isActionScript3 && isImageContentKind(movie->contentKind) && isPlaying() && frameCount - currentFrame < 2)
            return kTagEndOfStream;
        if (!isPlaying())
            flags |= kStalled;
        return kTagWait;
    }
    reader.enterRecord();
    bool handled = true;
    switch (code) {
    case kTagEnd:
        setEmbeddedMediaPlaying(false);
        flags |= kEndReached;
        break;
    case kTagDefineShape:
    case kTagDefineShape2:
    case kTagDefineShape3:
    case kTagDefineShape4: defineShape(*this); break;
    case kTagFreeCharacter:
        movie->freeCharacter(static_cast<uint16_t>(reader.readU16()), SwfMovie::FreeMode::ToFreedList);
        break;
    case kTagDefineBits:
    case kTagDefineBitsLossless:
    case kTagDefineBitsJpeg2:
    case kTagDefineBitsJpeg3:
    case kTagDefineBitsLossless2:
    case kTagDefineBitsJpeg4: defineBitmap(*this); break;
    case kTagDefineButton:
    case kTagDefineButton2: defineButton(*this); break;
    case kTagJpegTables: jpegTables(*this); break;
    case kTagDefineFont: defineFont1(*this); break;
    case kTagDefineText:
    case kTagDefineText2: defineText(*this); break;
    case kTagDefineFontInfo:
    case kTagDefineFontInfo2: defineFontInfo(*this); break;
    case kTagDefineSound:
    case kTagSoundFile: defineSound(*this, reader); break;
    case kTagDefineButtonSound:
    case kTagDefineButtonCxform: defineButtonExtra(*this); break;
    case kTagDefineEditText: defineEditText(*this); break;
    case kTagDefineSprite: defineSprite(*this); break;
    case kTagDefineMorphShape:
    case kTagDefineMorphShape2: defineMorphShape(*this); break;
    case kTagDefineFont2:
    case kTagDefineFont3: defineFont2(*this); break;
    case kTagExportAssets:
        if (!movie->isActionScript3)
            exportAssets(*this);
        break;
    case kTagImportAssets:
        if (movie->swfVersion() <= 7)
            importAssets(code);
        break;
    case kTagDefineVideoStream: defineVideoStream(*this); break;
    case kTagDebugId: debugId(*this); break;
    case kTagEnableDebugger2: {
        PlayerMovieState& state = movieStateOf(player);
        int32_t kind = movie->isActionScript3 ? PlayerMovieState::kDebuggerActionScript3 : PlayerMovieState::kDebuggerOther;
        if (state.debuggerKind == PlayerMovieState::kDebuggerNone)
            state.debuggerKind = kind;
        if (state.debuggerKind == kind)
            enableDebugger(*this);
        break;
    }
    case kTagScriptLimits: scriptLimits(*this); break;
    case 67:
    case 68:
    case 80:
    case 81:
    case 254:
        // Records without a handler whose codes the control table must not see.
        break;
    case kTagFileAttributes:
        break;
    case kTagImportAssets2:
        importAssets(code);
        break;
    case kTagDefineFontAlignZones: defineFontAlignZones(*this); break;
    case kTagCsmTextSettings: csmTextSettings(*this); break;
    case kTagDefineScalingGrid: defineScalingGrid(*this); break;
    case kTagPlaceBitmap: placeBitmap(*this); break;
    case kTagDefineSceneAndFrameLabelData:
        readSceneData();
        break;
    case kTagDefineBinaryData: defineBinaryData(*this); break;
    case kTagDefineFont4: defineFont4(*this); break;
    case kTagEnableTelemetry: enableTelemetry(*this); break;
    default:
        handled = false;
        break;
    }
    bool levelMovie = movie->isLevelMovie();
    if ((code == kTagDoAbcPlain || code == kTagSymbolClass || code == kTagDoAbc) && levelMovie) {
        if (pendingAbcPosition < 0)
            pendingAbcPosition = reader.tagStart;
        else if (code == kTagSymbolClass)
            processAbcTags();
    }
    // A level movie that is not shown (a source of imports, without a root
    // node) only reads its definitions; a shown one plays.
    bool runControl = !handled && ((movie->loadFlags & kLoadStreamSound) || this != movie || !levelMovie || node);
    if (runControl) {
        bool seeking = hasFlag(kSeeking);
        bool streamPlaying = streamSound && streamSound->channel;
        switch (code) {
        case kTagShowFrame:
            showFrame();
            break;
        case kTagPlaceObject: placeObject1(*this); break;
        case kTagRemoveObject:
        case kTagRemoveObject2: removeObject(*this); break;
        case kTagSetBackgroundColor: {
            uint32_t color = reader.readColor(Alpha::Without);
            if (displayList)
                displayList->setBackgroundColor(color, 1);
            break;
        }
        case kTagDoAction:
            doAction();
            break;
        case kTagStartSound:
            if (!streamPlaying && !seeking)
                startSound();
            break;
        case kTagSoundStreamHead:
        case kTagSoundStreamHead2:
            soundStreamHead();
            break;
        case kTagSoundStreamBlock:
            if (!streamPlaying && !seeking)
                soundStreamBlock();
            break;
        case kTagPlaceObject2:
            placeObjectRecord(*this, 2);
            // A record that ran past its end fails the content at once.
            if (reader.error)
                failContent();
            break;
        case kTagFrameLabel:
            frameLabel = reader.readString();
            break;
        case kTagDoInitAction:
            if (!movie->contextIsActionScript3())
                doInitAction();
            break;
        case kTagVideoFrame: videoFrame(*this); break;
        case kTagSetTabIndex: setTabIndex(*this); break;
        case kTagPlaceObject3: placeObjectRecord(*this, 3); break;
        case kTagDoAbcPlain:
        case kTagSymbolClass:
        case kTagDoAbc:
            if (pendingAbcPosition < 0 && !abcBlocked())
                pendingAbcPosition = reader.tagStart;
            break;
        case kTagStartSound2:
            if (!streamPlaying && !seeking)
                startSound2();
            break;
        case kTagPlaceObject4: placeObjectRecord(*this, 4); break;
        default:
            break;
        }
    }
    if (reader.error)
        failContent();
    reader.leaveRecord();
    if (player->isClosing() || player->isShutDown()) {
        status = kTagShuttingDown;
        return kTagShuttingDown;
    }
    return status;
}

}  // namespace tuvo

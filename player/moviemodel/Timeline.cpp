// The record of a timeline: its life, the tag stream of its definition and
// the frame labels in it, its links to the root movie, display list and
// node, and its handle. What plays it (stream sound, the display list's
// registry) is reached through TimelinePlayback.
#include "player/moviemodel/Timeline.h"

#include <strings.h>
#include <cstring>

#include "player/core/CorePlayer.h"
#include "player/core/PlayerVMCore.h"
#include "player/legacy/Raz1Object.h"
#include "player/legacy/Raz1PlayerState.h"
#include "player/movie/swf/RefCountedBuffer.h"
#include "player/movie/swf/SwfTags.h"
#include "player/moviemodel/CharacterDef.h"
#include "player/moviemodel/PlayerMovieState.h"
#include "player/moviemodel/SwfMovie.h"
#include "player/moviemodel/TimelinePlayback.h"
#include "vm/gc/HeapInstance.h"

namespace tuvo {

// The qualified call runs this class's own reset; a derived override cannot be reached while the
// base is being built. The assignment after it replaces whatever reset left in flags, so a new
// timeline starts with exactly these three set.
Timeline::Timeline(CorePlayer* p) : player(p) {
    Timeline::reset();
    flags = kStreamRestart | kLoop | kPlaying;
}

Timeline::~Timeline() { destroy(); }

// Puts the timeline before its first frame with no tag data, but keeps its links, handle and
// script object. Flags not named here, such as kLoadDone and kFrozen, survive.
void Timeline::reset() {
    currentFrame = -1;
    frameLabel = nullptr;
    setFlag(kEndReached | kSkipAdvance | kSeeking, false);
    dataEnd = 0;
    reader.position = 0;
    RefCountedBuffer::release(reader.block);
    RefCountedBuffer::ensure(reader.block, player ? player->collector() : nullptr);
    reader.error = 0;
    if (streamSound && timelinePlayback)
        timelinePlayback().rewindStreamSound(*this);
    frameCount = 0;
    status = 0;
    flags |= kLoop | kPlaying;
}

void Timeline::destroy() {
    if (destroyed)
        return;
    // Set before the playback is told, so a destroy reached again from there or from the
    // destructor returns at once.
    destroyed = true;
    dataEnd = 0;
    if (timelinePlayback)
        timelinePlayback().endPlayback(*this);
    if (PlayerMovieState* state = existingMovieState(player)) {
        for (Timeline*& t : state->streamSoundTimelines) {
            if (t == this)
                t = nullptr;
        }
    }
    if (handle) {
        // Others may still hold a count on the handle and must find a null target from now on.
        // Only the timeline's own count is given up here; the last release frees the memory.
        handle->timeline = nullptr;
        handle->release();
        handle = nullptr;
    }
    heldActions.reset();
}

void Timeline::setRoot(SwfMovie* movie) { root.set(this, movie); }

Raz1Object* Timeline::raz1Object() {
    // An object already made is returned even after destroy; only making a new one needs a player,
    // a node and a live timeline.
    if (!scriptObject.get()) {
        if (!player || !node || destroyed)
            return nullptr;
        scriptObject.set(this, Raz1ClipObject::makeClipScriptObject(player, node));
    }
    return static_cast<Raz1Object*>(scriptObject.get());
}

void Timeline::setDisplayList(DisplayList* list) {
    if (displayList == list)
        return;
    displayList.set(this, list);
}

void Timeline::setDisplayNode(DisplayNode* n) { node.set(this, n); }

// firstTagPosition and dataEnd are relative to whichever data the reader ends up on, and the label
// scans rely on both. A 50-byte body that begins 200 bytes into the movie's block gives 200 and
// 250; the same body outside it gives 0 and 50. A negative length is read as an empty stream.
void Timeline::openDefinition(const CharacterDef* def) {
    SwfMovie* movie = root;
    RefCountedBuffer* block = movie ? movie->reader.block : nullptr;
    // A body outside the movie's data (one the player made) is read where
    // it lies.
    bool inMovieData = block && block->data && def->data >= block->data &&
                       (!block->isBounded() || def->data < block->data + block->length);
    if (!inMovieData || def->dataLength < 0) {
        reader.init(def->data, 0, def->dataLength < 0 ? 0 : def->dataLength);
        firstTagPosition = 0;
        dataEnd = def->dataLength < 0 ? 0 : def->dataLength;
    } else {
        int32_t start = static_cast<int32_t>(def->data - block->data);
        reader.initShared(block, start, start + def->dataLength);
        firstTagPosition = start;
        dataEnd = start + def->dataLength;
    }
    reader.error = 0;
    frameCount = def->kind == kCharSprite ? def->payload.sprite.frameCount : 0;
    currentFrame = -1;
}

// The count of 1 is the timeline's own, given back in destroy. The call adds none for the caller.
TimelineHandle* Timeline::getHandle() {
    if (!handle) {
        handle = static_cast<TimelineHandle*>(systemMalloc(sizeof(TimelineHandle), SystemZero));
        handle->timeline = this;
        handle->count = 1;
    }
    return handle;
}

void TimelineHandle::release() {
    if (--count <= 0)
        systemFree(this);
}

Toplevel* Timeline::toplevel() {
    PlayerVMCore* core = player ? player->vmCore() : nullptr;
    SwfMovie* movie = root;
    if (!core || !movie)
        return nullptr;
    return reinterpret_cast<Toplevel*>(core->toplevelForContext(movie->securityContext(), movie));
}

// Counts the ShowFrame records passed, so a label belongs to the frame that the next ShowFrame
// completes: in label a, ShowFrame, label b, a search for b gives 1. The scan uses a reader of its
// own, which leaves the play position alone.
int32_t Timeline::findFrameWithLabel(const char* label, int32_t fromFrame, LabelCase labelCase) {
    SwfReader r;
    r.initShared(reader.block, firstTagPosition, dataEnd);
    int32_t frame = 0;
    while (true) {
        int code = r.readTagHeader(dataEnd);
        if (code == SwfReader::kBadHeader) {
            failContent();
            return -1;
        }
        if (code < 0 || code == kTagEnd)
            return -1;
        r.enterRecord();
        if (code == kTagShowFrame) {
            ++frame;
        } else if (code == kTagFrameLabel && frame >= fromFrame) {
            const char* name = r.readString();
            if (name && (labelCase == LabelCase::Match ? std::strcmp(name, label) == 0 : strcasecmp(name, label) == 0))
                return frame;
        }
        r.leaveRecord();
        r.error = 0;
    }
}

const char* Timeline::frameLabelAt(int32_t frame) {
    SwfReader r;
    r.initShared(reader.block, firstTagPosition, dataEnd);
    int32_t count = 0;
    // Ends once the wanted frame's ShowFrame has passed, so an unlabelled frame gives null without
    // reading the rest; a negative frame never enters the loop.
    while (count <= frame) {
        int code = r.readTagHeader(dataEnd);
        if (code == SwfReader::kBadHeader) {
            failContent();
            return nullptr;
        }
        if (code < 0 || code == kTagEnd)
            return nullptr;
        r.enterRecord();
        if (code == kTagShowFrame) {
            ++count;
        } else if (code == kTagFrameLabel && count == frame) {
            return r.readString();
        }
        r.leaveRecord();
        r.error = 0;
    }
    return nullptr;
}

void Timeline::failContent() { tuvo::failContent(player, reader.tagCode, reader.tagStart + fileOffset); }

}  // namespace tuvo

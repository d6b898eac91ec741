// Timeline: the playing state of one clip or loaded movie: the reader over
// its tag stream, the current frame, the play flags, and the links to the
// player, the root movie, the display node it drives and the display list
// it lives in. Every sprite instance owns one; every loaded movie is one
// (SwfMovie derives from it). The tag dispatcher advances it, frame
// navigation moves it, clip events and stream sound hang off it.
//
// The record stands below the display list, whose nodes hold it: its
// members (its life, its links, its definition's tag stream and labels)
// are defined here. What plays it (tag dispatch, navigation, clip events,
// stream sound) is the movie's playback, functions of a timeline in
// player/movie (TimelineTags.h, FrameNavigation.h, StreamSound.h), which
// the floors below reach through TimelinePlayback.
#pragma once

#include <cstdint>
#include <memory>
#include <set>

#include "player/base/FloorHook.h"
#include "player/movie/swf/SwfReader.h"
#include "vm/gc/GC.h"
#include "vm/gc/RefCountedObject.h"
#include "vm/gc/WriteBarrier.h"

namespace tuvo {

class ActionQueue;
class ClipActionList;
class MixerChannel;
struct StreamBlock;
class FedSoundPlayer;
struct FedSoundBlock;
class CorePlayer;
class DisplayList;
class DisplayNode;
class Raz1Object;
class SceneTable;
class SwfMovie;
class Toplevel;
struct CharacterDef;
struct PlaceInfo;
struct StreamSoundState;
struct TimelineHandle;

// Results of the tag dispatcher and of frame seeks.
enum TagResult : int32_t {
    kTagDone = 0,
    kTagWait = 1,         // more data (or an import) is needed
    kTagEndOfStream = 2,  // the End record was reached before
    kTagCorrupt = -1,
    kTagNoRootNode = -2,
    kTagNoMovie = -3,
    kTagShuttingDown = -5,
};

// The clip events of the legacy script engine (the SWF ClipEventFlags bits).
enum ClipEvent : uint32_t {
    kClipLoad = 0x1,
    kClipEnterFrame = 0x2,
    kClipUnload = 0x4,
    kClipMouseMove = 0x8,
    kClipMouseDown = 0x10,
    kClipMouseUp = 0x20,
    kClipKeyDown = 0x40,
    kClipKeyUp = 0x80,
    kClipData = 0x100,
    kClipInitialize = 0x200,
    kClipPress = 0x400,
    kClipRelease = 0x800,
    kClipReleaseOutside = 0x1000,
    kClipRollOver = 0x2000,
    kClipRollOut = 0x4000,
    kClipDragOver = 0x8000,
    kClipDragOut = 0x10000,
    kClipKeyPress = 0x20000,
    kClipConstruct = 0x40000,
};

// Whether a seek is a goto (skipped frames are read while seeking).
enum class SeekKind { Advance, Goto };
// Whether a clip event walks to the alternate button frame.
enum class ButtonTransition { Normal, Alternate };

class Timeline : public GCFinalizedObject {
public:
    enum Flags : uint16_t {
        kLoop = 0x0001,
        kPlaying = 0x0006,   // two bits, set and cleared together
        kLoadDone = 0x0008,  // the clip's load event was handled at its placement
        kEndReached = 0x0010,
        kSkipAdvance = 0x0020,
        kSeeking = 0x0040,
        kStreamRestart = 0x0080,
        kMp3SeekPending = 0x0100,
        kFrozen = 0x0200,
        kOwnsRootNode = 0x0800,
        kStalled = 0x2000,
    };

    explicit Timeline(CorePlayer* player);
    ~Timeline() override;

    // ---- fields ----
    SwfReader reader;
    bool destroyed = false;
    GCMember<SceneTable> scenes;
    uint16_t flags = 0;
    GCMember<DisplayNode> node;
    CorePlayer* player;
    int16_t status = 0;
    GCMember<SwfMovie> root;
    GCMember<SwfMovie> fallbackMovie;
    int32_t currentFrame = -1;
    int32_t stalledFrame = 0;
    int32_t firstTagPosition = 0;
    int32_t dataEnd = 0;
    int32_t fileOffset = 0;
    int32_t frameCount = 0;
    int32_t level = 0;
    int32_t pendingAbcPosition = -1;
    uint32_t clipEventsThisFrame = 0;
    const char* frameLabel = nullptr;
    GCMember<DisplayList> displayList;
    std::set<int32_t> processedAbcRecords;
    StreamSoundState* streamSound = nullptr;
    // The player of audio fed to this clip from outside, and its source.
    FedSoundPlayer* streamPlayer = nullptr;
    const void* streamPlayerSource = nullptr;
    TimelineHandle* handle = nullptr;
    // The clip actions of a legacy clip placed with them.
    GCMember<ClipActionList> clipActions;
    // The clip's legacy object (a Raz1ClipObject), made on first use.
    RCMember<RefCountedObject> scriptObject;
    // Four legacy action queues that hold this timeline's actions while an
    // import is pending (made on first use).
    std::unique_ptr<ActionQueue[]> heldActions;

    bool hasFlag(uint16_t f) const { return (flags & f) == f; }
    void setFlag(uint16_t f, bool on) {
        flags = on ? static_cast<uint16_t>(flags | f) : static_cast<uint16_t>(flags & ~f);
    }
    bool isPlaying() const { return (flags & kPlaying) != 0; }

    // ---- life ----
    virtual void reset();
    // Once; the destructor calls it.
    void destroy();
    void setRoot(SwfMovie* movie);
    void setDisplayList(DisplayList* list);
    void setDisplayNode(DisplayNode* n);
    // Opens a definition's tag stream (a sprite's) for reading from its start.
    void openDefinition(const CharacterDef* def);
    TimelineHandle* getHandle();
    // The top level of the security domain of the root movie.
    Toplevel* toplevel();
    // The clip's legacy object, made for its display node on first use;
    // null without a node or player.
    Raz1Object* raz1Object();

    // ---- the tag stream ----
    // Marks the player's content failed at the current record (logged the
    // first time, with the record's code and offset).
    void failContent();

    // ---- frames ----
    // Whether playing starts from the start again when the timeline stands
    // on its last frame without looping (player/movie/FrameNavigation.h).
    enum class PlayFromEnd : uint8_t { Stay, Restart };
    enum class LabelCase : uint8_t { Ignore, Match };
    int32_t findFrameWithLabel(const char* label, int32_t fromFrame, LabelCase labelCase);
    const char* frameLabelAt(int32_t frame);
};

// The length of the tag stream at the start of `data` (a negative length:
// unbounded): the end of the last record before the End record, each
// record read after the previous one. A corrupt header fails the player's
// content and gives 0; a stream that stops without End gives where it
// stopped.
int32_t readTagStreamLength(CorePlayer* player, const uint8_t* data, int32_t length);

// The timeline that drives the parent of a node (null at the top of a tree
// or under a container no timeline drives), which the display list answers:
// a movie without a version of its own follows the movie it was loaded into.
inline FloorHook<Timeline*(DisplayNode*)> parentTimelineOf;

// The keep-alive handle of a timeline: its target is cleared when the
// timeline is destroyed.
struct TimelineHandle {
    Timeline* timeline;
    int32_t count;
    void release();
};

}  // namespace tuvo

// The playback of a timeline's tag stream: the dispatcher, which reads the
// next record and calls its handler with the timeline's reader entered into
// it, bounded by the record's end, and the handlers of the definition,
// control, frame, sound and settings records. Definitions go to the
// dictionary of the timeline's root movie; placements change the display
// list the timeline drives.
#pragma once

#include <cstdint>

#include "player/moviemodel/Timeline.h"

namespace tuvo {

class ActionQueue;
class DisplayNode;
class MixerChannel;
class Timeline;
struct CharacterDef;
struct PlaceInfo;
struct SwfReader;

// The dispatcher (TagDispatch.cpp): one record; a TagResult.
int32_t dispatchNextTag(Timeline& t);
// Before the first frame: reads the leading records that only define
// bitmaps (and the file attributes), stopping at the first other one;
// what an image's movie begins with, read ahead of its placement.
void defineLeadingBitmaps(Timeline& t);
// Whether the ActionScript 3 records of the timeline's movie wait instead
// of running now.
bool abcBlocked(Timeline& t);

// Frame records (FrameNavigation.cpp, AbcTags.cpp).
void showFrame(Timeline& t);
void doAction(Timeline& t);
void doInitAction(Timeline& t);
void readSceneData(Timeline& t);
void processAbcTags(Timeline& t);
// Places the node a movie's own timeline drives, at the timeline's level
// under the display list's root, when it has none (a seek does so before
// its first frame); false when nothing could be placed.
bool placeRootNode(Timeline& t);
void setEmbeddedMediaPlaying(Timeline& t, bool play);

// Definition records (DefinitionTags.cpp).
void defineShape(Timeline& t);
void defineMorphShape(Timeline& t);
void defineBitmap(Timeline& t);
void jpegTables(Timeline& t);
void defineButton(Timeline& t);
void defineButtonExtra(Timeline& t);
void csmTextSettings(Timeline& t);
void defineText(Timeline& t);
void defineEditText(Timeline& t);
// Read through `r`: the timeline's reader, or the stream sound's read-ahead.
void defineSound(Timeline& t, SwfReader& r);
void defineSprite(Timeline& t);
void defineVideoStream(Timeline& t);
void videoFrame(Timeline& t);
void defineBinaryData(Timeline& t);
void defineScalingGrid(Timeline& t);

// Font records (FontTags.cpp).
void defineFont1(Timeline& t);
void defineFont2(Timeline& t);
void defineFont4(Timeline& t);
void defineFontInfo(Timeline& t);
void defineFontAlignZones(Timeline& t);
void registerFontName(Timeline& t, CharacterDef* def);

// Control records (PlaceObjectTags.cpp).
void placeObject1(Timeline& t);
// PlaceObject2 to PlaceObject4 by `version`.
void placeObjectRecord(Timeline& t, int version);
// Keeps the clip actions of a placement with the placed clip's timeline.
void attachClipActions(Timeline& t, DisplayNode* placed, const PlaceInfo& info);
void removeObject(Timeline& t);
void setTabIndex(Timeline& t);
void placeBitmap(Timeline& t);
// A node this timeline placed gets its script object in the frame's
// queued work when the movie carries ActionScript 3.
void queueScriptObject(Timeline& t, DisplayNode* placed);

// Queues the clip's action records and its handler for the events (into
// `queue` when given, else the player's queue of the event); true when
// something was queued (ClipEvents.cpp).
bool dispatchClipEvent(Timeline& t, uint32_t events, ButtonTransition transition = ButtonTransition::Normal,
                       ActionQueue* queue = nullptr);

// The events of a placement (ClipEvents.cpp). A clip this timeline placed:
// its clip actions kept, initialize sent when it has some, and its load
// event.
void clipPlaced(Timeline& t, DisplayNode* placed, const PlaceInfo& info);
// Construct through a queue of its own, whose handlers run before the
// player's queues go on; true when something was queued.
bool dispatchConstructEvent(Timeline& t);

// Sound records (StreamSound.cpp), read through `r`: the timeline's
// reader, or the stream sound's read-ahead.
void soundStreamHead(Timeline& t);
void soundStreamBlock(Timeline& t);
void startSound(Timeline& t, SwfReader& r);
void startSound2(Timeline& t, SwfReader& r);
// Queues blocks on the stream's channel until leadFrames44 (44.1 kHz
// frames) are queued; false once the stream ends (under the sound lock).
bool feedStreamChannel(Timeline& t, MixerChannel* channel, int64_t leadFrames44);
// The timeline goes: the sounds it started keep playing, owned by no clip
// (no stop by their clip, no clip transform).
void leaveSoundChannels(Timeline& t);

// Import records (MovieImports.cpp): ImportAssets or ImportAssets2 by
// the record's `code`, and the action queues held while an import waits.
void importAssets(Timeline& t, int code);
ActionQueue* heldActionQueues(Timeline& t);

// Movie settings records (MovieSettings.cpp).
void exportAssets(Timeline& t);
void scriptLimits(Timeline& t);
void enableDebugger(Timeline& t);
void enableTelemetry(Timeline& t);
void debugId(Timeline& t);

}  // namespace tuvo

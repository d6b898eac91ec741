// The handlers of a timeline's definition, control and settings records:
// the tag dispatcher (Timeline::dispatchNextTag) calls one for each record
// with the timeline's reader entered into it, bounded by the record's end.
// Definitions go to the dictionary of the timeline's root movie; placements
// change the display list the timeline drives.
#pragma once

#include <cstdint>

namespace tuvo {

class DisplayNode;
struct SwfReader;
class Timeline;
struct CharacterDef;
struct PlaceInfo;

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

// Movie settings records (MovieSettings.cpp).
void exportAssets(Timeline& t);
void scriptLimits(Timeline& t);
void enableDebugger(Timeline& t);
void enableTelemetry(Timeline& t);
void debugId(Timeline& t);

}  // namespace tuvo

// The script objects of timeline content, made as a frame's queued work
// empties the core's frame queues (player/movie/TimelineQueues.h fills
// them), and the objects script makes of library symbols and of a stage.
#pragma once

#include <cstdint>

#include "player/core/PlayerVMCore.h"

namespace tuvo {

class DisplayNode;
class ScriptObject;
class SwfMovie;
struct CharacterDef;

// Whether a new timeline object hears "added" (and "addedToStage" when it is
// on a stage) once its constructor has run.
enum class AddedEvents : uint8_t { Off, On };
// Whether the timeline of a clip that script made plays (a MovieClip) or
// stands on its first frame (a Sprite).
enum class ClipPlayback : uint8_t { Stopped, Plays };

// Empties a queue in tree order (parents before their children).
// Construction makes each waiting node's object; the frame-script pass
// runs each clip's script, then constructs what that script placed.
void processFrameQueue(PlayerVMCore* core, FrameQueue which);
// Makes the script object of a placed node now (when it has none) and
// binds it to its instance name on the parent's object; errors are
// reported. A Sprite's constructor calls it for the children its first
// frame placed, so they exist before the constructor's own code runs.
void constructTimelineObject(PlayerVMCore* core, DisplayNode* node);
// The script object of a node made through its class's constructor; null
// when the node's kind has no script class or construction failed (the
// error is reported).
ScriptObject* constructTimelineScriptObject(PlayerVMCore* core, DisplayNode* node, AddedEvents added);
// The node of a display object that script makes with `new`: `def` (the
// library symbol bound to the object's class) placed with no parent, or,
// without one, the movie's one-frame clip for script-made clips (made on
// first need). A clip's timeline stands on its first frame with its
// children placed, and plays only when asked. Null when nothing was placed
// (the movie's id of that clip holds another kind, or the placement
// failed).
DisplayNode* createDisplayObjectForScript(PlayerVMCore* core, CharacterDef* def, SwfMovie* movie,
                                          ClipPlayback playback);
// The movie's shape of no records that every Shape script makes in it shows
// (made by the first); null when the movie's id of that shape holds another
// kind.
CharacterDef* scriptShapeCharacter(SwfMovie* movie);
// Makes the Stage object of a display list's root node (once), owned by the
// movie that made the stage.
ScriptObject* createStageObject(PlayerVMCore* core, DisplayNode* stageNode, SwfMovie* owner);

}  // namespace tuvo

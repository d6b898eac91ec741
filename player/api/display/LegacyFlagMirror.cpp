// The four interaction switches that the legacy engine's button tracking
// and tab order read as properties of a timeline's legacy object. Script
// setters store them on the display object's flag word and mirror them
// here, so that legacy code running over the same timeline sees them.
#include "player/api/display/DisplayObject.h"
#include "player/core/CorePlayer.h"
#include "player/display/DisplayNode.h"
#include "player/legacy/Raz1Object.h"
#include "player/legacy/Raz1PlayerState.h"
#include "player/legacy/Raz1Value.h"
#include "player/moviemodel/SwfMovie.h"
#include "player/moviemodel/Timeline.h"

namespace tuvo {

namespace {

const char* scriptBoolName(DisplayObject::ScriptBool selector) {
    switch (selector) {
    case DisplayObject::ScriptBool::UseHandCursor:
        return "useHandCursor";
    case DisplayObject::ScriptBool::Enabled:
        return "enabled";
    case DisplayObject::ScriptBool::TrackAsMenu:
        return "trackAsMenu";
    case DisplayObject::ScriptBool::TabEnabled:
        return "tabEnabled";
    }
    return nullptr;
}

}  // namespace

// Only a timeline the node drives itself is written: a node's timeline
// field may name the timeline that placed it, whose legacy object answers
// for the enclosing clip, not for this object. An object without a
// timeline of its own keeps the switch on its flag word alone.
void DisplayObject::setScriptBool(ScriptBool selector, bool value) {
    DisplayNode* n = node();
    Timeline* t = n ? static_cast<Timeline*>(n->timeline) : nullptr;
    const char* name = scriptBoolName(selector);
    if (!t || t->node != n || !t->player || !name)
        return;
    bool made = t->scriptObject.get() == nullptr;
    Raz1Object* object = t->raz1Object();
    if (!object)
        return;
    // A legacy object made here answers to its root movie's security
    // context, as one the legacy engine makes for the timeline would.
    if (made)
        if (SwfMovie* root = t->root)
            object->setSecurityContext(root->securityContext());
    object->setMember(t->player->raz1()->newString(name), Raz1Value::fromBool(value), 0);
}

}  // namespace tuvo

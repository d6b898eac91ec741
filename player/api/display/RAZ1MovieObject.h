// The native half of RAZ1Movie: the display object that stands for a movie
// of the legacy script engine loaded into ActionScript 3 content. The system
// runs no legacy script, so the bridge between the two engines is inert:
// interoperation is never available and the calls do nothing.
#pragma once

#include <cstdint>

#include "player/api/display/DisplayObject.h"
#include "player/legacy/RAZ1MovieList.h"
#include "vm/exec/ClassClosure.h"

namespace tuvo {

class DisplayNode;
class PlayerTopScope;
class RAZ1MovieObject;
struct NativeClassEntry;

class RAZ1MovieObject : public DisplayObject {
public:
    // The instance hook of the class: the object takes the node the player
    // holds for it (see createForNode), or a new node when none is pending.
    static void* create(void* classObject);
    // Constructs a RAZ1Movie for the node of a loaded legacy movie. A script
    // error of the construction passes on (the pending node is cleared
    // first).
    static RAZ1MovieObject* createForNode(PlayerTopScope* scope, DisplayNode* node);

    RAZ1MovieObject(DispatchTable* vt, ScriptObject* proto) : DisplayObject(vt, proto) {}
    ~RAZ1MovieObject() override;

    // The next older object of the player's list.
    RAZ1MovieObject* nextMovie() const { return next_; }

private:
    void linkInto(RAZ1MovieList* list);
    void unlink();
    // What a list that goes first does with the objects still in it.
    static void letGoOfList(RAZ1MovieObject* head);

    // Not traced: the list holds no object alive.
    RAZ1MovieList* list_ = nullptr;
    RAZ1MovieObject* next_ = nullptr;
    RAZ1MovieObject* prev_ = nullptr;
};

class RAZ1MovieClass : public ClassClosure {
public:
    static void* createClass(void* classTable);
    explicit RAZ1MovieClass(DispatchTable* vt);
};

void nativeClass_RAZ1MovieClass(NativeClassEntry& e);

ScriptValue native_RAZ1Movie_get__interopAvailable(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_RAZ1Movie__callAS2(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_RAZ1Movie__setCallAS3(MethodEnv* env, int32_t argc, ScriptValue* argv);

}  // namespace tuvo

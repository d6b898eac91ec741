// The class object of MorphShape: an instance is made only for the node
// the player is constructing a script object for (a morph shape a
// timeline placed); script's own construction raises ArgumentError 2012.
#include <new>

#include "player/api/display/DisplayObject.h"
#include "player/core/PlayerVMCore.h"
#include "player/display/DisplayNode.h"
#include "vm/exec/CompiledBlock.h"
#include "vm/exec/Toplevel.h"

namespace tuvo {

class MorphShapeClass : public ClassClosure {
public:
    static void* createClass(void* classTable) {
        auto* t = static_cast<DispatchTable*>(classTable);
        return ::new (ScriptObject::allocate(gcOf(t), t->traits())) MorphShapeClass(t);
    }
    explicit MorphShapeClass(DispatchTable* vt) : ClassClosure(vt, &createInstance) { createPrototype(); }

private:
    static void* createInstance(void* classObject) {
        auto* c = static_cast<ClassClosure*>(classObject);
        auto* core = static_cast<PlayerVMCore*>(c->toplevel()->core());
        DisplayNode* node = core->constructing;
        if (!node || node->scriptObject.get())
            return createUninstantiable(classObject);
        return DisplayObject::create(classObject);
    }
};

void nativeClass_MorphShapeClass(NativeClassEntry& e) {
    e.createClass = reinterpret_cast<uintptr_t>(&MorphShapeClass::createClass);
    e.classSize = e.classSlotOffset = uint16_t(sizeof(MorphShapeClass));
    e.instanceSize = e.instanceSlotOffset = uint16_t(sizeof(DisplayObject));
}

}  // namespace tuvo

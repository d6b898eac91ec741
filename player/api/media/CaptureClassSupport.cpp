#include "player/api/media/CaptureClassSupport.h"

#include "player/core/PlayerVMCore.h"
#include "vm/builtins/ArrayClass.h"
#include "vm/builtins/ArrayObject.h"
#include "vm/exec/ClassClosure.h"

namespace tuvo {

CorePlayer* playerOfClass(ClassClosure* classObject) {
    return static_cast<PlayerVMCore*>(classObject->core())->player();
}

ScriptValue deviceNameArray(ClassClosure* classObject, const std::vector<std::string>& names) {
    ArrayObject* out = ArrayClass::of(classObject->toplevel())->createArray(0);
    ExecCore* core = classObject->core();
    for (const std::string& n : names)
        out->push(stringToValue(core->newStringFromUTF8CString(n.c_str())));
    return objectToValue(out);
}

}  // namespace tuvo

// The shared-object dispatcher: the legacy native class 2106, one command
// code per operation, through which both script generations reach shared
// objects. Arguments and the answer are legacy values of a Raz1NativeCall
// (undefined on entry); every refusal is silent for the find codes (a null
// answer) and reported as "SharedObject.Failed" for the open codes. The
// instance codes work on the call's this value, which must be a face (a
// legacy object of kind 19 whose native data is its core).
#pragma once

#include <cstdint>

namespace tuvo {

class Raz1Object;
class SharedObjectCore;

enum SharedObjectCommand : uint32_t {
    kSharedObjectConnect = 0,
    kSharedObjectSend = 1,
    kSharedObjectFlush = 2,
    kSharedObjectClose = 3,
    kSharedObjectSize = 4,
    kSharedObjectFps = 5,
    kSharedObjectClear = 6,
    kSharedObjectFindLocal = 202,
    kSharedObjectFindRemote = 203,
    kSharedObjectOpenLocalLegacy = 204,
    kSharedObjectOpenRemoteLegacy = 205,
    kSharedObjectDeleteAll = 206,
    kSharedObjectDiskUsage = 207,
    kSharedObjectOpenLocal = 302,
    kSharedObjectOpenRemote = 303,
};

// The legacy native class number of the dispatcher.
constexpr int32_t kSharedObjectNativeClass = 2106;

// The core of a face; null for anything else.
SharedObjectCore* coreOfFace(Raz1Object* face);

}  // namespace tuvo

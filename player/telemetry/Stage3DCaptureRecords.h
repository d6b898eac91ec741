// The capture records of Stage3D calls: while a profiler's session is
// active and its "3D" category started, every Stage3D call that changes
// state is sent as a metric labelled ".3d.as." and the class and call
// (".3d.as.Context3D.clear"), whose value is a typed object named after
// them ("Context3D_clear") holding the call's arguments after conversion:
// names as their codes, resources as their identities (the resource's id
// on its context's device; 0 for none), byte data as byte arrays.
//
// Each record type has one constant descriptor (class name, sealed member
// names), so the session's stream names a type's traits once and refers
// to them afterwards. Records live on the caller's stack; byte data is
// written from the caller's memory, which must stay valid until the
// write returns.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "player/core/Stage3DCapture.h"

namespace tuvo {

class TelemetrySession;

// Sends the call's record: the values in the descriptor's member order
// (fewer values leave the rest 0, more are ignored).
void writeStage3DCapture(TelemetrySession* session, Stage3DCall call, const Stage3DCaptureValue* values, size_t count);
inline void writeStage3DCapture(TelemetrySession* session, Stage3DCall call,
                                std::initializer_list<Stage3DCaptureValue> values) {
    writeStage3DCapture(session, call, values.begin(), values.size());
}

// The record type's name (the descriptor's class name), for tests.
const char* stage3DCaptureName(Stage3DCall call);

// A texture upload's record ("Texture3D_upload", "CubeTexture3D_upload" or
// "RectangleTexture3D_upload"): block data (source formats 6 and 8) sends
// the first quarter of its rows' bytes; a source wider than its level and
// at least as high sends the level's top-left texels row by row, with the
// row bytes, width and height of what it sent; any other source is sent
// as it is.
void writeStage3DTextureUpload(TelemetrySession* session, Stage3DCall call, const Stage3DTextureUploadCapture& upload);

}  // namespace tuvo

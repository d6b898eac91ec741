/*
 * Turns a Stage3D call and its argument values into one typed metric on a telemetry session. The
 * call's number picks a row of a constant table, which gives the metric label, the type name and
 * the wire form of each member. A record on the stack pairs that row with the values and supplies
 * traits and members to the session's write. Texture uploads first pass a step that works out
 * which bytes to send, cropping a source that is too wide, and then take the same path.
 */
#include "player/telemetry/Stage3DCaptureRecords.h"

#include <algorithm>
#include <string>
#include <vector>

#include "player/telemetry/TelemetrySession.h"
#include "player/telemetry/TlmValue.h"

namespace tuvo {

namespace {

// Selects both the field of a Stage3DCaptureValue that is read and the function that writes it:
// Double reads number, Bytes reads bytes and length, the other kinds read integer.
enum class Kind : uint8_t { Bool, Int, Uint, Id, Double, Bytes };

// Set by the widest row, CubeTexture3D_upload with ten members. CaptureRecord sizes its value
// array by it too.
constexpr uint32_t kMaxMembers = 10;

// One row of the table. members and kinds run in parallel: entry i names the i-th value the caller
// passes and says how it is written, so reordering one of them alone would send values under the
// wrong names.
struct Descriptor {
    const char* label;
    const char* name;
    // How many entries of the two arrays are in use. The rest are zero-filled and must not be read
    // as members, since a zero kind is a valid Bool.
    uint32_t count;
    const char* members[kMaxMembers];
    Kind kinds[kMaxMembers];
};

using K = Kind;

// In the order of Stage3DCall.
const Descriptor kDescriptors[] = {
    {".3d.as.Context3D.configureBackBuffer", "Context3D_configureBackBuffer", 4,
     {"width", "height", "antialias", "depthstencil"}, {K::Int, K::Int, K::Int, K::Bool}},
    {".3d.as.Context3D.clear", "Context3D_clear", 7, {"red", "green", "blue", "alpha", "depth", "stencil", "mask"},
     {K::Double, K::Double, K::Double, K::Double, K::Double, K::Uint, K::Uint}},
    {".3d.as.Context3D.present", "Context3D_present", 0, {}, {}},
    {".3d.as.Context3D.drawTriangles", "Context3D_drawTriangles", 3, {"indexBufferId", "firstIndex", "numTriangles"},
     {K::Id, K::Int, K::Int}},
    {".3d.as.Context3D.drawTrianglesInstanced", "Context3D_drawTrianglesInstanced", 4,
     {"indexBufferId", "numInstances", "firstIndex", "numTriangles"}, {K::Id, K::Int, K::Int, K::Int}},
    {".3d.as.Context3D.setVertexBufferAt", "Context3D_setVertexBufferAt", 4,
     {"index", "vertexBufferId", "bufferOffset", "format"}, {K::Int, K::Id, K::Int, K::Int}},
    {".3d.as.Context3D.setProgram", "Context3D_setProgram", 1, {"programId"}, {K::Id}},
    {".3d.as.Context3D.setProgramConstants", "Context3D_setProgramConstants", 4,
     {"programType", "firstRegister", "data", "numRegisters"}, {K::Int, K::Uint, K::Bytes, K::Uint}},
    {".3d.as.Context3D.setStencilActions", "Context3D_setStencilActions", 5,
     {"triangleFace", "compareMode", "actionOnBothPass", "actionOnDepthFail", "actionOnDepthPassStencilFail"},
     {K::Uint, K::Uint, K::Uint, K::Uint, K::Uint}},
    {".3d.as.Context3D.setStencilReferenceValue", "Context3D_setStencilReferenceValue", 3,
     {"referenceValue", "readMask", "writeMask"}, {K::Uint, K::Uint, K::Uint}},
    {".3d.as.Context3D.setDepthTest", "Context3D_setDepthTest", 2, {"depthMask", "passCompareMode"}, {K::Bool, K::Int}},
    {".3d.as.Context3D.setScissorRectangle", "Context3D_setScissorRectangle", 4, {"x", "y", "w", "h"},
     {K::Int, K::Int, K::Int, K::Int}},
    {".3d.as.Context3D.setTextureAt", "Context3D_setTextureAt", 2, {"sampler", "textureId"}, {K::Int, K::Id}},
    {".3d.as.Context3D.setSamplerStateAt", "Context3D_setSamplerStateAt", 4,
     {"sampler", "wrapi", "filteri", "mipfilteri"}, {K::Int, K::Int, K::Int, K::Int}},
    {".3d.as.Context3D.setCulling", "Context3D_setCulling", 1, {"triangleFaceToCull"}, {K::Uint}},
    {".3d.as.Context3D.setRenderToTexture", "Context3D_setRenderToTexture", 5,
     {"textureId", "enableDepthAndStencil", "surfaceSelector", "antiAlias", "coloroutputindex"},
     {K::Id, K::Bool, K::Uint, K::Uint, K::Uint}},
    {".3d.as.Context3D.setBlendFactors", "Context3D_setBlendFactors", 2, {"sourceFactor", "destFactor"},
     {K::Int, K::Int}},
    {".3d.as.Context3D.setColorMask", "Context3D_setColorMask", 4, {"red", "green", "blue", "alpha"},
     {K::Bool, K::Bool, K::Bool, K::Bool}},
    {".3d.as.Context3D.createIndexBuffer", "Context3D_createIndexBuffer", 2, {"count", "resultId"}, {K::Int, K::Id}},
    {".3d.as.Context3D.createVertexBuffer", "Context3D_createVertexBuffer", 3, {"count", "dwordsPerVertex", "resultId"},
     {K::Int, K::Int, K::Id}},
    {".3d.as.Context3D.createVertexBufferForInstances", "Context3D_createVertexBufferForInstances", 4,
     {"count", "dwordsPerVertex", "instancesPerElement", "resultId"}, {K::Int, K::Int, K::Int, K::Id}},
    {".3d.as.Context3D.createProgram", "Context3D_createProgram", 1, {"resultId"}, {K::Id}},
    {".3d.as.Context3D.createTexture", "Context3D_createTexture", 6,
     {"width", "height", "format", "optimizeForRenderToTexture", "streamingLevels", "resultId"},
     {K::Int, K::Int, K::Int, K::Bool, K::Uint, K::Id}},
    {".3d.as.Context3D.createCubeTexture", "Context3D_createCubeTexture", 5,
     {"size", "format", "optimizeForRenderToTexture", "streamingLevels", "resultId"},
     {K::Int, K::Int, K::Bool, K::Uint, K::Id}},
    {".3d.as.Context3D.createRectangleTexture", "Context3D_createRectangleTexture", 5,
     {"width", "height", "format", "optimizeForRenderToTexture", "resultId"}, {K::Int, K::Int, K::Int, K::Bool, K::Id}},
    {".3d.as.Context3D.drawToBitmapData", "Context3D_drawToBitmapData", 0, {}, {}},
    {".3d.as.Stage3D.requestContext3D", "Stage3D_requestContext3D", 2, {"mode", "profile"}, {K::Uint, K::Uint}},
    {".3d.as.IndexBuffer3D.dispose", "IndexBuffer3D_dispose", 2, {"indexBufferId", "disposedByGC"}, {K::Id, K::Bool}},
    {".3d.as.IndexBuffer3D.upload16", "IndexBuffer3D_upload16", 4, {"indexBufferId", "source", "offset", "count"},
     {K::Id, K::Bytes, K::Uint, K::Uint}},
    {".3d.as.VertexBuffer3D.dispose", "VertexBuffer3D_dispose", 2, {"vertexBufferId", "disposedByGC"},
     {K::Id, K::Bool}},
    {".3d.as.VertexBuffer3D.upload", "VertexBuffer3D_upload", 5,
     {"vertexBufferId", "src", "bytesPerVertex", "startVertex", "numVertices"},
     {K::Id, K::Bytes, K::Uint, K::Uint, K::Uint}},
    {".3d.as.Program3D.dispose", "Program3D_dispose", 2, {"programId", "disposedByGC"}, {K::Id, K::Bool}},
    {".3d.as.Program3D.upload", "Program3D_upload", 3, {"programId", "vertexProgram", "fragmentProgram"},
     {K::Id, K::Bytes, K::Bytes}},
    {".3d.as.Texture3D.dispose", "Texture3D_dispose", 2, {"textureId", "disposedByGC"}, {K::Id, K::Bool}},
    {".3d.as.Texture3D.upload", "Texture3D_upload", 9,
     {"textureId", "srcdata", "srcbytesperline", "srcformat", "srccompressedformat", "srcw", "srch", "inverted",
      "miplevel"},
     {K::Id, K::Bytes, K::Int, K::Int, K::Int, K::Int, K::Int, K::Bool, K::Uint}},
    {".3d.as.CubeTexture3D.dispose", "CubeTexture3D_dispose", 2, {"textureId", "disposedByGC"}, {K::Id, K::Bool}},
    {".3d.as.CubeTexture3D.upload", "CubeTexture3D_upload", 10,
     {"textureId", "srcdata", "srcbytesperline", "srcformat", "srccompressedformat", "srcw", "srch", "inverted",
      "miplevel", "side"},
     {K::Id, K::Bytes, K::Int, K::Int, K::Int, K::Int, K::Int, K::Bool, K::Uint, K::Uint}},
    {".3d.as.RectangleTexture3D.dispose", "RectangleTexture3D_dispose", 2, {"textureId", "disposedByGC"},
     {K::Id, K::Bool}},
    {".3d.as.RectangleTexture3D.upload", "RectangleTexture3D_upload", 8,
     {"textureId", "srcdata", "srcbytesperline", "srcformat", "srccompressedformat", "srcw", "srch", "inverted"},
     {K::Id, K::Bytes, K::Int, K::Int, K::Int, K::Int, K::Int, K::Bool}},
    {".3d.as.Context3D.setProgramConstantsDouble", "Context3D_setProgramConstantsDouble", 4,
     {"programType", "firstRegister", "data", "numRegisters"}, {K::Int, K::Uint, K::Bytes, K::Uint}},
    {".3d.as.VertexBuffer3D.uploadDouble", "VertexBuffer3D_uploadDouble", 4,
     {"vertexBufferId", "source", "startVertex", "countVertices"}, {K::Id, K::Bytes, K::Int, K::Int}},
};
// Stops a call added to the enum without a row, or a row without a call. It compares counts only:
// two swapped rows would still compile and label calls wrongly, so the order has to be kept by
// hand.
static_assert(sizeof kDescriptors / sizeof kDescriptors[0] == size_t(Stage3DCall::Count));

// The traits of each record type: made once, never freed, so the
// session's table keeps finding them by address.
const TlmStaticTraits& traitsOf(Stage3DCall call) {
    // Built in full on first use and not changed afterwards. A growing vector moves its elements,
    // so no address may be handed out before the last row is in; the lambda returns only then.
    static const std::vector<TlmStaticTraits> traits = [] {
        std::vector<TlmStaticTraits> all;
        for (const Descriptor& d : kDescriptors)
            all.emplace_back(d.name, d.members, d.count);
        return all;
    }();
    return traits[size_t(call)];
}

// One call's values bound to its table row, made on the stack for a single write. The values are
// copied in, but byte data is still held by pointer. call must be below Stage3DCall::Count,
// because the constructor indexes the table without a check of its own.
class CaptureRecord final : public TlmRecord {
public:
    CaptureRecord(Stage3DCall call, const Stage3DCaptureValue* values, size_t count)
        : call_(call), descriptor_(kDescriptors[size_t(call)]) {
        // Both limits matter: count keeps the read inside the caller's list, and the row's count
        // keeps the write inside values_.
        for (size_t i = 0; i < count && i < descriptor_.count; ++i)
            values_[i] = values[i];
    }
    const TlmTraits* traits() const override { return &traitsOf(call_); }
    void writeMembers(TlmWriter& w) const override {
        // Runs over the row's count, not over the number of values given, because the traits
        // declare that many sealed members and each needs a value in the stream. Values the caller
        // left out come from the zero-initialized array.
        for (uint32_t i = 0; i < descriptor_.count; ++i) {
            const Stage3DCaptureValue& v = values_[i];
            switch (descriptor_.kinds[i]) {
            case Kind::Bool: writeBool(w, v.integer != 0); break;
            case Kind::Int: writeInt32(w, int32_t(v.integer)); break;
            case Kind::Uint: writeUInt32(w, uint32_t(v.integer)); break;
            // Identities keep all 64 bits, while Int and Uint above cut the stored integer to its
            // low 32.
            case Kind::Id: writeUInt64(w, uint64_t(v.integer)); break;
            case Kind::Double: writeDouble(w, v.number); break;
            case Kind::Bytes: {
                // A wrapper of the caller's bytes, written as a transient
                // array.
                TlmByteArray bytes(v.bytes, v.bytes ? v.length : 0);
                // The wrapper lives on the stack, so a release made during the write must not
                // bring its count to zero. The reference taken here is not given back, which keeps
                // the count above that.
                bytes.retain();
                writeByteArray(w, &bytes);
                break;
            }
            }
        }
    }

private:
    Stage3DCall call_;
    const Descriptor& descriptor_;
    Stage3DCaptureValue values_[kMaxMembers] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
};

}  // namespace

void writeStage3DCapture(TelemetrySession* session, Stage3DCall call, const Stage3DCaptureValue* values, size_t count) {
    // Tested before the record is built, as a call outside the enum would index past the table.
    if (!session || call >= Stage3DCall::Count)
        return;
    CaptureRecord record(call, values, count);
    // An extra reference for the same reason as the byte array wrapper's: the record is a stack
    // object and must not be freed by counting.
    record.retain();
    session->writeMetric(kDescriptors[size_t(call)].label, &record);
}

const char* stage3DCaptureName(Stage3DCall call) {
    return call < Stage3DCall::Count ? kDescriptors[size_t(call)].name : nullptr;
}

// The record has to describe the bytes that are sent, not the ones passed in, so the row bytes,
// width and height are local copies that change together with data when the source is cropped.
void writeStage3DTextureUpload(TelemetrySession* session, Stage3DCall call, const Stage3DTextureUploadCapture& u) {
    if (!session)
        return;
    int32_t rowBytes = u.rowBytes, width = u.width, height = u.height;
    const uint8_t* data = u.data;
    uint32_t length = 0;
    // Declared at function level because data may point into it until the record is written at the
    // end.
    std::vector<uint8_t> cropped;
    // Each mip level halves the size, down to one texel: a 256 by 4 texture at level 3 gives 32 by
    // 1. The cap of 31 keeps the shift defined, as shifting a 32-bit int by 32 or more is not.
    int32_t shift = int32_t(std::min<uint32_t>(u.mipLevel, 31));
    int32_t levelWidth = std::max(1, u.levelWidth >> shift), levelHeight = std::max(1, u.levelHeight >> shift);
    // Negative sizes would become huge lengths in the unsigned conversions below, so nothing is
    // sent for them.
    if (height < 0 || rowBytes < 0 || width < 0)
        return;
    // The product is taken in 64 bits before the division: a height of 64 with 128 row bytes gives
    // 64 * 128 / 4 = 2048 bytes.
    if (u.sourceFormat == 6 || u.sourceFormat == 8) {
        // Block data: four rows of texels a row of blocks.
        length = uint32_t(int64_t(height) * rowBytes / 4);
    } else if (width > levelWidth && height >= levelHeight && data) {
        // Example: a 300 by 200 source with 1200 row bytes and four bytes a texel, for a 256 by
        // 128 level. Each of the 128 rows copies 256 * 4 = 1024 bytes, from offsets 0, 1200, 2400
        // and so on, which makes 131072 bytes with no padding between rows.
        int32_t copiedRow = levelWidth * u.bytesPerTexel;
        cropped.resize(size_t(copiedRow) * size_t(levelHeight));
        for (int32_t y = 0; y < levelHeight; ++y)
            std::copy_n(data + int64_t(y) * rowBytes, copiedRow, cropped.data() + size_t(y) * size_t(copiedRow));
        data = cropped.data();
        length = uint32_t(cropped.size());
        rowBytes = copiedRow, width = levelWidth, height = levelHeight;
    } else {
        // Also reached by a wide source with fewer rows than its level, where copying levelHeight
        // rows would read past the last one.
        length = uint32_t(int64_t(height) * rowBytes);
    }
    // Without data the computed length is replaced by 0, and the record still goes out with its
    // dimensions.
    Stage3DCaptureValue bytes = Stage3DCaptureValue::ofBytes(data, data ? length : 0);
    // The cube record has the side as a tenth member. The other two types share the nine-value
    // list; the rectangle row has only eight members, so CaptureRecord drops the mip level there.
    if (call == Stage3DCall::CubeTextureUpload)
        writeStage3DCapture(session, call,
                            {u.textureId, bytes, rowBytes, u.sourceFormat, u.compressedFormat, width, height, u.inverted,
                             u.mipLevel, u.side});
    else
        writeStage3DCapture(session, call,
                            {u.textureId, bytes, rowBytes, u.sourceFormat, u.compressedFormat, width, height, u.inverted,
                             u.mipLevel});
}

}  // namespace tuvo

// The Stage3D calls a profiler may capture, and their arguments: what the
// Stage3D natives hand the player's telemetry reporter
// (TelemetryReporter::writeStage3DCapture) while it captures them. The
// records' names, labels and member kinds are the telemetry's
// (player/telemetry/Stage3DCaptureRecords.h).
#pragma once

#include <cstddef>
#include <cstdint>

namespace tuvo {

enum class Stage3DCall : uint8_t {
    ConfigureBackBuffer,
    Clear,
    Present,
    DrawTriangles,
    DrawTrianglesInstanced,
    SetVertexBufferAt,
    SetProgram,
    SetProgramConstants,
    SetStencilActions,
    SetStencilReferenceValue,
    SetDepthTest,
    SetScissorRectangle,
    SetTextureAt,
    SetSamplerStateAt,
    SetCulling,
    SetRenderToTexture,
    SetBlendFactors,
    SetColorMask,
    CreateIndexBuffer,
    CreateVertexBuffer,
    CreateVertexBufferForInstances,
    CreateProgram,
    CreateTexture,
    CreateCubeTexture,
    CreateRectangleTexture,
    DrawToBitmapData,
    RequestContext3D,
    IndexBufferDispose,
    IndexBufferUpload16,
    VertexBufferDispose,
    VertexBufferUpload,
    ProgramDispose,
    ProgramUpload,
    TextureDispose,
    TextureUpload,
    CubeTextureDispose,
    CubeTextureUpload,
    RectangleTextureDispose,
    RectangleTextureUpload,
    SetProgramConstantsDouble,
    VertexBufferUploadDouble,
    Count,
};

// One member's value; the record's descriptor says how it is written
// (bool, int, uint, identity, double or bytes).
struct Stage3DCaptureValue {
    int64_t integer = 0;
    double number = 0;
    const uint8_t* bytes = nullptr;
    uint32_t length = 0;

    Stage3DCaptureValue(bool v) : integer(v), number(v) {}
    Stage3DCaptureValue(int32_t v) : integer(v), number(v) {}
    Stage3DCaptureValue(uint32_t v) : integer(v), number(v) {}
    Stage3DCaptureValue(uint64_t v) : integer(int64_t(v)), number(double(v)) {}
    Stage3DCaptureValue(double v) : number(v) {}
    static Stage3DCaptureValue ofBytes(const uint8_t* data, uint32_t count) {
        Stage3DCaptureValue v(0);
        v.bytes = data;
        v.length = count;
        return v;
    }
};

// A texture upload's record: the source's rows of width x height texels
// (bytesPerTexel each, rowBytes apart), sent cropped to the level's size
// when the source is wider than the level and at least as high.
struct Stage3DTextureUploadCapture {
    uint32_t textureId = 0;
    const uint8_t* data = nullptr;
    int32_t rowBytes = 0;
    int32_t sourceFormat = 1;
    int32_t compressedFormat = 0;
    int32_t width = 0, height = 0;
    bool inverted = false;
    uint32_t mipLevel = 0;
    uint32_t side = 0;
    // The texture's level-0 size and bytes per texel.
    int32_t levelWidth = 0, levelHeight = 0;
    int32_t bytesPerTexel = 4;
};

}  // namespace tuvo

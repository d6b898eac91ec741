// BitmapData.encode: the options object picks the encoder (PNG, JPEG or
// JPEG XR) and its settings; the pixels of the rectangle, clipped to the
// bitmap, are written at the position of a ByteArray (a new one unless the
// script gives one) through ByteArrayImageWriter.
//
// The writer never raises: the encoders call it from inside zlib's and
// libjpeg's frames, so a ByteArray that cannot grow answers false and the
// encoding fails with Error 3699 once the encoder has returned.

#include "BuiltinClassNumbers.h"
#include "PlayerClassNumbers.h"
#include "player/api/bitmap/BitmapDataObject.h"
#include "player/api/bitmap/BitmapOperations.h"
#include "player/api/events/GuardedDelivery.h"
#include "player/core/PlayerMessages.h"
#include "player/core/PlayerVMCore.h"
#include "player/image/BitmapDataCore.h"
#include "player/image/ImageWriter.h"
#include "player/image/JpegEncoder.h"
#include "player/image/JpegXrEncoding.h"
#include "player/image/PngEncoder.h"
#include "vm/builtins/ByteArrayObject.h"
#include "vm/builtins/ExclusiveByteArrayUse.h"
#include "vm/core/String.h"
#include "vm/exec/ClassClosure.h"
#include "vm/exec/ExecCore.h"
#include "vm/exec/MethodEnv.h"
#include "vm/exec/Toplevel.h"

namespace tuvo {

namespace {

// Largest quality and quantization, and largest trimFlexBits.
constexpr uint32_t kMaxQuality = 100;
constexpr uint32_t kMaxTrimFlexBits = 255;

// An ImageWriter over a ByteArray: the file starts at the array's position
// when the writer is made; offsets count from there.
class ByteArrayImageWriter final : public ImageWriter {
public:
    explicit ByteArrayImageWriter(ByteArrayCore& bytes) : bytes_(bytes), start_(bytes.position()) {}

    bool begin(const EncoderPixels&) override { return true; }

    bool write(const uint8_t* data, size_t length) override {
        uint64_t end = uint64_t(bytes_.position()) + length;
        if (end > ByteArrayCore::kMaxCapacity)
            return false;
        if (length == 0)
            return true;
        // With the room made first, the array's write neither grows the
        // storage nor raises.
        if (!bytes_.tryEnsureCapacity(uint32_t(end)))
            return false;
        bytes_.write(data, uint32_t(length));
        return true;
    }

    uint64_t position() override { return uint64_t(bytes_.position()) - start_; }

    bool seek(uint64_t offset) override {
        if (start_ + offset > ByteArrayCore::kMaxCapacity)
            return false;
        bytes_.setPosition(uint32_t(start_ + offset));
        return true;
    }

    bool finish() override { return true; }

private:
    ByteArrayCore& bytes_;
    uint64_t start_;
};

ScriptValue propertyOf(MethodEnv* env, ScriptValue object, const char* name) {
    return env->toplevel()->getPublicProperty(object, env->core()->internStringLatin1(name));
}

uint32_t uintProperty(MethodEnv* env, ScriptValue object, const char* name) {
    return uint32_t(env->core()->valueToInt32(propertyOf(env, object, name)));
}

// RangeError 2006 for a setting above its limit.
uint32_t settingAtMost(MethodEnv* env, ScriptValue object, const char* name, uint32_t limit) {
    uint32_t v = uintProperty(env, object, name);
    if (v > limit)
        env->toplevel()->raiseRangeError(kErrorIndexOutOfBounds);
    return v;
}

JpegXrSubsampling subsamplingOf(MethodEnv* env, ScriptValue options) {
    ScriptValue name = propertyOf(env, options, "colorSpace");
    if (isNullOrUndefined(name))
        env->toplevel()->raiseNullArgumentError("colorspace");
    String* s = env->core()->valueToString(name);
    if (s->equalsLatin1("4:4:4") || s->equalsLatin1("auto"))
        return JpegXrSubsampling::Yuv444;
    if (s->equalsLatin1("4:2:2"))
        return JpegXrSubsampling::Yuv422;
    if (s->equalsLatin1("4:2:0"))
        return JpegXrSubsampling::Yuv420;
    env->toplevel()->raiseArgumentError(kErrorInvalidParameter);
}

}  // namespace

ScriptValue native_BitmapData_encode(MethodEnv* env, int32_t, ScriptValue* argv) {
    BitmapDataCore* core = static_cast<BitmapDataObject*>(valuePointer(argv[0]))->checkValid(env);
    if (isNullOrUndefined(argv[1]))
        env->toplevel()->raiseNullArgumentError("rectangle");
    if (isNullOrUndefined(argv[2]))
        env->toplevel()->raiseNullArgumentError("compressor");
    SRECT area = clipToBitmap(pixelRectOf(env, argv[1]), core->width(), core->height());
    if (area.isEmpty() || area.xmax <= area.xmin || area.ymax <= area.ymin)
        env->toplevel()->raiseArgumentError(kErrorIndexOutOfBounds);

    ScriptValue target = argv[3];
    if (isNullOrUndefined(target)) {
        ClassClosure* byteArrayClass = env->toplevel()->builtinClass(kClassByteArray);
        ScriptValue constructArgs[1] = {byteArrayClass->toValue()};
        target = byteArrayClass->construct(0, constructArgs);
    }
    ByteArrayCore& bytes = static_cast<ByteArrayObject*>(valuePointer(target))->bytes();
    ExclusiveByteArrayUse inUse(bytes);

    // The settings are read before the pixels are taken.
    enum class Format : uint8_t { Png, Jpeg, JpegXr };
    ScriptValue options = argv[2];
    auto* object = isObjectValue(options) ? static_cast<ScriptObject*>(valuePointer(options)) : nullptr;
    Format format;
    PngCompression compression = PngCompression::Normal;
    uint32_t quality = 0;
    JpegXrSettings jpegXr;
    if (object && isPlayerClassInstance(object, kPlayerPNGEncoderOptions)) {
        format = Format::Png;
        if (booleanOf(propertyOf(env, options, "fastCompression")))
            compression = PngCompression::Fast;
    } else if (object && isPlayerClassInstance(object, kPlayerJPEGEncoderOptions)) {
        format = Format::Jpeg;
        quality = settingAtMost(env, options, "quality", kMaxQuality);
    } else if (object && isPlayerClassInstance(object, kPlayerJPEGXREncoderOptions)) {
        format = Format::JpegXr;
        jpegXr.quantization = settingAtMost(env, options, "quantization", kMaxQuality);
        jpegXr.subsampling = subsamplingOf(env, options);
        jpegXr.trimFlexBits = settingAtMost(env, options, "trimFlexBits", kMaxTrimFlexBits);
    } else {
        env->toplevel()->raiseArgumentError(kErrorInvalidParameter);
    }

    EncoderPixels pixels{reinterpret_cast<const uint8_t*>(core->row(area.ymin) + area.xmin), core->rowStride(),
                         area.xmax - area.xmin, area.ymax - area.ymin, core->transparent()};
    ByteArrayImageWriter writer(bytes);
    bool encoded = false;
    switch (format) {
    case Format::Png:
        encoded = encodePng(pixels, writer, compression);
        break;
    case Format::Jpeg:
        // The whole bitmap, not only the area, must fit libjpeg's limit.
        encoded = core->width() <= kJpegMaxEncodeDimension && core->height() <= kJpegMaxEncodeDimension &&
                  encodeJpeg(pixels, int32_t(quality), writer);
        break;
    case Format::JpegXr:
        encoded = encodeJpegXr(pixels, jpegXr, writer);
        break;
    }
    if (!encoded) {
        auto* vm = static_cast<PlayerVMCore*>(env->core());
        vm->raisePlayerError(env->toplevel()->builtinClass(kClassError), kErrorOperationFailed);
    }
    return target;
}

}  // namespace tuvo

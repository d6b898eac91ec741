#include "player/moviemodel/CharacterPixels.h"

#include <memory>
#include <mutex>

#include "platform/linux/port/PlatformClock.h"
#include "vm/gc/Telemetry.h"

#include "player/base/BackgroundJob.h"
#include "player/core/CorePlayer.h"
#include "player/image/BitmapDataCore.h"
#include "player/image/ImageDecodeJob.h"
#include "player/image/ImageDecodeTask.h"
#include "player/image/PixelBuffer.h"
#include "player/moviemodel/CharacterDef.h"
#include "player/moviemodel/ShapeRasterFills.h"
#include "player/moviemodel/SwfMovie.h"

namespace tuvo {

namespace {

// Decodes a definition's record into its buffer; a damaged record marks the
// movie's content as failed. The definition's bytes outlive the source (it
// goes with the definition); a decode ahead (ImageDecodeTask) reads them on
// the background work thread, and the buffer, which goes with the
// definition too, waits for that decode before it goes.
class EncodedImageSource final : public PixelSource {
public:
    EncodedImageSource(CharacterDef* def, PixelBuffer* buffer, PixelCache* cache)
        : PixelSource(cache, kPixelCacheImage, buffer), def_(def) {}

    EncodedImage imageOf() const {
        SwfMovie* movie = def_->owner;
        EncodedImage image;
        image.record = def_->data;
        image.length = def_->dataLength == CharacterDef::kLengthUnknown ? 0 : def_->dataLength;
        if (movie) {
            image.jpegTables = movie->jpegTablesData;
            image.jpegTablesLength = movie->jpegTablesLength;
            image.swfVersion = movie->swfVersion();
        }
        return image;
    }
    // Whether the present pixels came from a decode ahead.
    bool restoredAhead = false;

    // Pixels of the movie's shared JPEG tables stay while anything uses
    // them.
    bool canPurge() const override {
        PixelBuffer* b = buffer();
        if (b->sharedTablesJpeg && (b->pinCount() > 0 || b->lockCount() > 0 || b->texture() || b->mipLevel()))
            return false;
        return PixelSource::canPurge();
    }

    bool restoreScaled(PixelBuffer& level, int32_t scale) override {
        CorePlayer* player = def_->owner ? def_->owner->player : nullptr;
        TelemetrySpan span(".rend.buildbits", player ? player->telemetry().session() : nullptr);
        return decodeSwfBitmapScaled(level, imageOf(), scale);
    }

protected:
    void restorePixels(PixelBuffer& buffer) override {
        restoredAhead = false;
        CorePlayer* player = def_->owner ? def_->owner->player : nullptr;
        bool contentError = false;
        {
            TelemetrySpan span(".rend.buildbits", player ? player->telemetry().session() : nullptr);
            decodeNow(buffer, imageOf(), DecodeExtent::Whole, &contentError);
        }
        if (contentError && player)
            player->contentError().raise();
    }

private:
    CharacterDef* def_;
};

class CharacterBitmapSource final : public ShapeBitmapSource {
public:
    RasterBitmap* bitmapOf(const CharacterDef* def) override {
        return characterPixels(const_cast<CharacterDef*>(def));
    }
};

}  // namespace

// The definition's holder, made (without pixels) when missing; null for
// any other kind.
SharedPixelsRef* characterPixelsHolder(CharacterDef* def) {
    if (!def || def->kind != kCharBitmap || !def->data)
        return nullptr;
    auto* holder = static_cast<SharedPixelsRef*>(def->payload.bitmap.character);
    if (!holder) {
        auto* buffer = new PixelBuffer();
        CorePlayer* player = def->owner ? def->owner->player : nullptr;
        buffer->setSource(
            std::make_unique<EncodedImageSource>(def, buffer, player ? &player->caches().pixelCache() : nullptr));
        holder = SharedPixelsRef::acquire(buffer);
        def->payload.bitmap.character = holder;
    }
    return holder;
}

PixelBuffer* characterPixels(CharacterDef* def) {
    SharedPixelsRef* holder = characterPixelsHolder(def);
    if (!holder)
        return nullptr;
    holder->buffer()->ensurePixels();
    return holder->buffer();
}

namespace {

// The source of a bitmap definition's buffer (always an EncodedImageSource
// while it has one), or null.
EncodedImageSource* encodedSourceOf(const CharacterDef* def) {
    if (!def || def->kind != kCharBitmap)
        return nullptr;
    auto* holder = static_cast<SharedPixelsRef*>(def->payload.bitmap.character);
    return holder ? static_cast<EncodedImageSource*>(holder->buffer()->source()) : nullptr;
}

// The decode ahead of a definition's pixels, while its buffer is linked to
// one.
ImageDecodeTask* decodeTaskOf(const CharacterDef* def) {
    if (!def || def->kind != kCharBitmap)
        return nullptr;
    auto* holder = static_cast<SharedPixelsRef*>(def->payload.bitmap.character);
    return holder ? holder->buffer()->decodeTask : nullptr;
}

// A decode ahead ended with its pixels in the buffer (main thread; the
// definition lives, since its buffer was still linked to the task).
void decodeAheadEnded(void* context, bool contentError) {
    auto* def = static_cast<CharacterDef*>(context);
    if (EncodedImageSource* source = encodedSourceOf(def))
        source->restoredAhead = static_cast<SharedPixelsRef*>(def->payload.bitmap.character)->buffer()->bits();
    if (contentError && def->owner && def->owner->player)
        def->owner->player->contentError().raise();
}

}  // namespace

ImageDecodeTask* startAsyncImageDecode(CharacterDef* def) {
    SharedPixelsRef* holder = characterPixelsHolder(def);
    CorePlayer* player = def && def->owner ? def->owner->player : nullptr;
    if (!holder || !player)
        return nullptr;
    PixelBuffer* buffer = holder->buffer();
    auto* source = static_cast<EncodedImageSource*>(buffer->source());
    if (buffer->bits() || buffer->decodeTask || !source)
        return nullptr;
    {
        std::lock_guard<std::mutex> hold(buffer->mutex);
        if (buffer->decodePending)
            return nullptr;
    }
    auto* task = new ImageDecodeTask(*buffer, source->imageOf(), decodeAheadEnded, def);
    if (!postBackgroundJob(player, task)) {
        // No worker: the pixels are decoded on demand.
        task->abort();
        BackgroundJob::dispose(task);
        return nullptr;
    }
    return task;
}

bool characterDecodeRunning(const CharacterDef* def) {
    ImageDecodeTask* task = decodeTaskOf(def);
    if (!task || task->cancelled())
        return false;
    // On a virtual clock the decode is waited for, so that runs repeat
    // frame for frame; else the frames go on until it ended, and its
    // pixels are taken at once rather than when the worker's message
    // comes.
    if (!platformClock()->isVirtual() && !task->runEnded())
        return true;
    task->finish();
    return false;
}

void cancelImageDecode(const CharacterDef* def) {
    if (ImageDecodeTask* task = decodeTaskOf(def))
        task->markCancelled();
}

bool characterPixelsCameAhead(const CharacterDef* def) {
    EncodedImageSource* source = encodedSourceOf(def);
    return source && source->restoredAhead;
}

SharedPixelsRef* shareCharacterPixels(CharacterDef* def) {
    PixelBuffer* buffer = characterPixels(def);
    if (!buffer || !buffer->bits())
        return nullptr;
    return SharedPixelsRef::acquire(buffer);
}

void releaseCharacterPixels(CharacterDef* def) {
    if (!def || def->kind != kCharBitmap)
        return;
    auto* holder = static_cast<SharedPixelsRef*>(def->payload.bitmap.character);
    def->payload.bitmap.character = nullptr;
    if (!holder)
        return;
    if (holder->count() > 1) {
        // The sharers keep the pixels; the source, which reads the
        // definition, goes with it.
        holder->buffer()->ensurePixels();
        holder->buffer()->setSource(nullptr);
        holder->buffer()->markDiscardable();
    }
    SharedPixelsRef::release(holder);
}

ShapeBitmapSource* characterBitmapSource() {
    static CharacterBitmapSource source;
    return &source;
}

BitmapDataCore* coreFromLibraryBitmap(const CharacterDef* def) {
    if (!def || def->kind != kCharBitmap || !def->data || def->dataLength == CharacterDef::kLengthUnknown)
        return nullptr;
    // The core shows the definition's decoded pixels in place until it is
    // written to.
    SharedPixelsRef* pixels = shareCharacterPixels(const_cast<CharacterDef*>(def));
    if (!pixels)
        return nullptr;
    auto* core = new BitmapDataCore();
    core->initFromCharacter(pixels);
    SharedPixelsRef::release(pixels);
    return core;
}

}  // namespace tuvo

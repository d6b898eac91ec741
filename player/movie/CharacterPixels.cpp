#include "player/movie/CharacterPixels.h"

#include <atomic>
#include <memory>

#include "platform/linux/shell/TSafeThread.h"

#include "player/core/CorePlayer.h"
#include "player/image/BitmapDataCore.h"
#include "player/image/ImageDecodeJob.h"
#include "player/image/PixelBuffer.h"
#include "player/movie/CharacterDef.h"
#include "player/movie/ShapeRasterFills.h"
#include "player/movie/SwfMovie.h"

namespace tuvo {

namespace {

// Decodes a definition's record into its buffer; a damaged record marks the
// movie's content as failed. A decode ahead runs on a thread of its own
// into a buffer of its own, which nothing else touches until the thread has
// been joined: restore then takes its pixels instead of decoding. The
// definition's bytes outlive the source (it goes with the definition), and
// the source joins its thread before it goes.
class EncodedImageSource final : public PixelSource {
public:
    EncodedImageSource(CharacterDef* def, PixelBuffer* buffer, PixelCache* cache)
        : PixelSource(cache, kPixelCacheImage, buffer), def_(def) {}
    ~EncodedImageSource() override {
        if (thread_)
            thread_->join();
    }

    bool restoreAhead() override {
        if (thread_ || buffer()->bits())
            return false;
        EncodedImage image = imageOf();
        thread_ = std::make_unique<TSafeThread>("Image decode", [this, image] {
            aheadFailed_ = !decodeNow(ahead_, image, DecodeExtent::Whole, &aheadContentError_);
            aheadDone_.store(true, std::memory_order_release);
        });
        if (!thread_->start()) {
            thread_.reset();
            return false;
        }
        return true;
    }
    bool restoringAhead() const override { return thread_ && !aheadDone_.load(std::memory_order_acquire); }
    // Whether the last pixels came from a decode ahead.
    bool restoredAhead() const { return restoredAhead_; }

protected:
    void restorePixels(PixelBuffer& buffer) override {
        SwfMovie* movie = def_->owner;
        bool contentError = false;
        restoredAhead_ = false;
        if (thread_) {
            // Pixels on their way: waited for rather than decoded twice.
            thread_->join();
            thread_.reset();
            contentError = aheadContentError_;
            restoredAhead_ = !aheadFailed_ && buffer.takePixelsFrom(ahead_);
            ahead_.releasePixels();
        }
        if (!restoredAhead_ && !contentError)
            decodeNow(buffer, imageOf(), DecodeExtent::Whole, &contentError);
        if (contentError && movie && movie->player)
            movie->player->raiseContentError();
    }

private:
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

    CharacterDef* def_;
    // The decode ahead: its buffer and results belong to its thread until
    // the thread is joined.
    PixelBuffer ahead_;
    bool aheadFailed_ = false;
    bool aheadContentError_ = false;
    std::atomic<bool> aheadDone_{false};
    bool restoredAhead_ = false;
    std::unique_ptr<TSafeThread> thread_;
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
            std::make_unique<EncodedImageSource>(def, buffer, player ? &player->pixelCache() : nullptr));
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

bool decodeCharacterAhead(CharacterDef* def) {
    SharedPixelsRef* holder = characterPixelsHolder(def);
    PixelSource* source = holder ? holder->buffer()->source() : nullptr;
    return source && source->restoreAhead();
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

}  // namespace

bool characterDecodeRunning(const CharacterDef* def) {
    EncodedImageSource* source = encodedSourceOf(def);
    return source && source->restoringAhead();
}

bool characterPixelsCameAhead(const CharacterDef* def) {
    EncodedImageSource* source = encodedSourceOf(def);
    return source && source->restoredAhead();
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
    core->share(pixels);
    SharedPixelsRef::release(pixels);
    return core;
}

}  // namespace tuvo

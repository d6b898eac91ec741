#include "player/movie/CharacterPixels.h"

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
// movie's content as failed.
class EncodedImageSource final : public PixelSource {
public:
    EncodedImageSource(CharacterDef* def, PixelBuffer* buffer, PixelCache* cache)
        : PixelSource(cache, kPixelCacheImage, buffer), def_(def) {}

protected:
    void restorePixels(PixelBuffer& buffer) override {
        SwfMovie* movie = def_->owner;
        EncodedImage image;
        image.record = def_->data;
        image.length = def_->dataLength == CharacterDef::kLengthUnknown ? 0 : def_->dataLength;
        if (movie) {
            image.jpegTables = movie->jpegTablesData;
            image.jpegTablesLength = movie->jpegTablesLength;
            image.swfVersion = movie->swfVersion();
        }
        bool contentError = false;
        decodeImageNow(buffer, image, DecodeExtent::Whole, &contentError);
        if (contentError && movie && movie->player)
            movie->player->raiseContentError();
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

PixelBuffer* characterPixels(CharacterDef* def) {
    if (!def || def->kind != kCharBitmap || !def->data)
        return nullptr;
    auto* holder = static_cast<SharedPixels*>(def->payload.bitmap.character);
    if (!holder) {
        auto* buffer = new PixelBuffer();
        CorePlayer* player = def->owner ? def->owner->player : nullptr;
        buffer->setSource(
            std::make_unique<EncodedImageSource>(def, buffer, player ? &player->pixelCache() : nullptr));
        holder = new SharedPixels(buffer);
        def->payload.bitmap.character = holder;
    }
    holder->buffer()->ensurePixels();
    return holder->buffer();
}

SharedPixels* shareCharacterPixels(CharacterDef* def) {
    PixelBuffer* buffer = characterPixels(def);
    if (!buffer || !buffer->bits())
        return nullptr;
    auto* holder = static_cast<SharedPixels*>(def->payload.bitmap.character);
    holder->retain();
    return holder;
}

void releaseCharacterPixels(CharacterDef* def) {
    if (!def || def->kind != kCharBitmap)
        return;
    auto* holder = static_cast<SharedPixels*>(def->payload.bitmap.character);
    def->payload.bitmap.character = nullptr;
    if (!holder)
        return;
    if (holder->count() > 1) {
        // The sharers keep the pixels; the source, which reads the
        // definition, goes with it.
        holder->buffer()->ensurePixels();
        holder->buffer()->setSource(nullptr);
    }
    holder->release();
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
    SharedPixels* pixels = shareCharacterPixels(const_cast<CharacterDef*>(def));
    if (!pixels)
        return nullptr;
    auto* core = new BitmapDataCore();
    core->share(pixels);
    pixels->release();
    return core;
}

}  // namespace tuvo

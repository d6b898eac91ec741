/*
 * Turns the tag data of a shape or morph shape definition into GPU meshes on first request and
 * keeps them in the shape cache, where later calls find them. While the tag is read, bitmap ids in
 * its fills are resolved through the owning movie to textures, which the same cache keeps per
 * definition. The finished entry takes a share in each texture it was given.
 */
#include "player/display/GpuDefinitionMeshes.h"

#include <functional>
#include <memory>
#include <vector>

#include "player/image/BitmapDataCore.h"
#include "player/movie/swf/SwfReader.h"
#include "player/movie/swf/SwfTags.h"
#include "player/moviemodel/CharacterDef.h"
#include "player/moviemodel/CharacterPixels.h"
#include "player/moviemodel/ShapeMeshReader.h"
#include "player/moviemodel/SwfMovie.h"
#include "player/render/gpu/BitmapTextures.h"
#include "player/render/gpu/GpuShapeCache.h"
#include "player/render/gpu/MorphShape.h"
#include "player/render/gpu/RenderCache.h"

namespace tuvo {

namespace {

// The texture of a bitmap definition's pixels, made on first use; null for
// another kind or pixels that cannot be decoded.
std::shared_ptr<BitmapTexture> libraryBitmap(const CharacterDef* def, GpuShapeCache& shapes) {
    if (!def || def->kind != kCharBitmap)
        return nullptr;
    if (std::shared_ptr<BitmapTexture> kept = shapes.texture(def, def->data))
        return kept;
    BitmapDataCore* core = coreFromLibraryBitmap(def);
    if (!core) {
        shapes.keepTexture(def, nullptr, nullptr);
        return nullptr;
    }
    // The texture holds its own reference on the core.
    std::shared_ptr<BitmapTexture> texture = shapes.bitmaps().sourceFor(core);
    core->release();
    shapes.keepTexture(def, def->data, texture);
    return texture;
}

// The textures of the bitmaps a shape's fills name, found in the shape's
// movie; the meshes' entry keeps those it handed out.
class LibraryBitmapLookup final : public ShapeBitmapLookup {
public:
    using Find = std::function<std::shared_ptr<BitmapTexture>(uint16_t)>;
    explicit LibraryBitmapLookup(Find find) : find_(std::move(find)) {}
    GpuTextureSource* bitmapFor(uint16_t id, bool& translucent) override {
        std::shared_ptr<BitmapTexture> texture = find_(id);
        if (!texture)
            return nullptr;
        translucent = texture->core()->transparent();
        // The caller gets a bare pointer, so this share keeps the texture alive until the entry
        // takes it over.
        used.push_back(texture);
        return texture.get();
    }
    std::vector<std::shared_ptr<BitmapTexture>> used;

private:
    Find find_;
};

}  // namespace

GpuShape* definitionMeshes(const CharacterDef* def, GpuShapeCache& shapes) {
    // A definition freed and another made at its address is told apart by
    // its data.
    if (GpuShape* kept = shapes.find(def, def->data, 0))
        return kept;
    // The reader needs a real end to its data; nothing is kept here, so a later call tries again.
    if (!def->data || def->dataLength <= 0 || def->dataLength == CharacterDef::kLengthUnknown)
        return nullptr;
    SwfReader reader;
    reader.init(def->data, 0, def->dataLength);
    ShapeParseContext context;
    context.reader = &reader;
    // Without an owner, version 51 passes the version 10 test below, and no bitmap id resolves.
    context.swfVersion = def->owner ? def->owner->swfVersion() : 51;
    SwfMovie* movie = def->owner;
    LibraryBitmapLookup bitmaps([&shapes, movie](uint16_t id) {
        return libraryBitmap(movie ? movie->findCharacter(id) : nullptr, shapes);
    });
    context.bitmaps = &bitmaps;
    LineStyleKind lines = LineStyleKind::Basic;
    CoordinateRange range = CoordinateRange::Small;
    SRECT b = def->bounds;
    // A bound of 32767 still counts as small, 32768 as large; empty bounds stay small.
    if (!b.isEmpty() && (b.xmin < -32767 || b.ymin < -32767 || b.xmax > 32767 || b.ymax > 32767))
        range = CoordinateRange::Large;
    MeshBuilder& builder = shapes.shapeBuilder();
    ShapeMeshReader reading;
    GpuShape* entry = nullptr;
    if (def->kind == kCharShape) {
        bool rgba = def->tagCode == kTagDefineShape3 || def->tagCode == kTagDefineShape4;
        context.colors = rgba ? Alpha::With : Alpha::Without;
        context.evenOdd = true;
        if (def->tagCode == kTagDefineShape4) {
            lines = LineStyleKind::Extended;
            // Bit 0x04 asks for the nonzero winding rule, honoured from version 10: with the bit
            // set, version 9 still fills even-odd.
            context.evenOdd = !((def->payload.shape.shapeFlags & 0x04) && context.swfVersion >= 10);
        }
        entry = reading.readShape(builder, context, lines, range);
    } else if (def->kind == kCharMorphShape) {
        // Both morph tags store colours with alpha, so the tag only decides the line style format.
        context.colors = Alpha::With;
        if (def->tagCode == kTagDefineMorphShape2)
            lines = LineStyleKind::Extended;
        MorphRecorder recorder(&builder);
        entry = reading.readMorphShape(recorder, context, lines, range);
    }
    if (!entry)
        return nullptr;
    // Must come before the entry is handed to the cache, as the lookup drops its own shares when
    // this call returns.
    for (std::shared_ptr<BitmapTexture>& texture : bitmaps.used)
        entry->keepBitmap(std::move(texture));
    return shapes.keep(def, def->data, 0, std::unique_ptr<GpuShape>(entry));
}

}  // namespace tuvo

// The GPU form of shape and morph-shape definitions: a definition's records
// read once (ShapeMeshReader, player/movie/) into the meshes of a render
// cache entry kept in the GPU paint device's shape cache, its bitmap fills
// sampling textures of the movie's library bitmaps.
#pragma once

namespace tuvo {

class GpuShape;
class GpuShapeCache;
struct CharacterDef;

// The meshes of a shape or morph-shape definition, read when the cache has
// none for it; null for a definition without readable records.
GpuShape* definitionMeshes(const CharacterDef* def, GpuShapeCache& shapes);

}  // namespace tuvo

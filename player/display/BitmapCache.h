// The bitmap caches of display nodes (PaintTarget.h): which nodes are
// cached, their upkeep in the calculation pass and the painting of their
// pictures.
#pragma once

#include <cstdint>
#include <vector>

#include "player/base/ColorTransform.h"
#include "player/base/geom/SMATRIX.h"
#include "player/base/geom/SRECT.h"
#include "player/base/FilterRecord.h"

namespace tuvo {

class DisplayList;
class DisplayNode;
class PaintTarget;
struct BitmapCacheSettings;
struct ProjectedPicture;
struct Scale9Mapping;

// What the node's settings ask of its cache (BitmapCacheSettings); no
// reasons for a clip layer or a mask, which are never cached.
BitmapCacheSettings bitmapCacheSettings(const DisplayNode* node);
// The reasons the node is cached (PaintTarget::CacheFlags); 0 for a node
// without a cache, a clip layer or a mask.
uint8_t bitmapCacheRequest(const DisplayNode* node);
// Whether the node is drawn through a bitmap cache.
inline bool hasActiveBitmapCache(const DisplayNode* node) { return bitmapCacheRequest(node) != 0; }
// Whether the node was drawn through its cache when the calculation pass
// last prepared it.
bool hadActiveBitmapCache(const DisplayNode* node);

// The calculation pass's step for a node that has or wants a cache, visited
// with `changes` (the node's change flags before the pass cleared them, and
// kDirty when an ancestor changed) under `parentMatrix` (the parent's
// content space to raster units): makes or drops the record, marks the
// picture stale when what it shows changed, brings the cache's device
// bounds up to date and invalidates what the stage shows of it.
// The nearest `skipLevels` ancestors move with the change whole
// (invalidateLocalRect).
void prepareCache(DisplayNode* node, const SMATRIX& parentMatrix, uint32_t changes, bool visible,
                  DisplayList* list, int32_t skipLevels = 0);

// The cacheAsBitmapMatrix of a node drawn through its bitmap cache
// (`request`: its reasons): the matrix (node twips to twips of the
// picture's space) its picture is painted under whatever matrix it is drawn
// with. Null without one, and for a node not cached for cacheAsBitmap or
// drawn in 3D, whose pictures follow the stage.
const SMATRIX* cacheAsBitmapMatrixOf(const DisplayNode* node, uint8_t request);

// The picture of a node with a cacheAsBitmapMatrix, painted under
// `pictureMatrix` (cacheAsBitmapDeviceMatrix) and drawn under `nodeMatrix`
// (the node's twips to raster units at factor `aa` of the target): how its
// pixels land on the target (the picture's own raster units taken back
// through `pictureMatrix`, then through `nodeMatrix`), with the box they
// cover. False when `pictureMatrix` cannot be inverted or the picture is
// empty or lands out of range.
bool placeCachedPicture(const SMATRIX& pictureMatrix, const SMATRIX& nodeMatrix, int32_t offsetX, int32_t offsetY,
                        int32_t width, int32_t height, int32_t aa, ProjectedPicture& out);

// The node's cache record, made (its memory counted for the list's player)
// when it has none.
PaintTarget* ensurePaintTarget(DisplayNode* node, DisplayList* list);

// Invalidates what the stage (and the pictures of its cached ancestors but
// the nearest `skipLevels`) show of the node's cache and forgets it (the
// node leaves the stage, is hidden or moves).
void invalidateBitmapCacheArea(DisplayNode* node, DisplayList* list, int32_t skipLevels = 0);

// Invalidates an area a node drew or draws (raster units): on the stage,
// and in the pictures of its cached ancestors, which repaint that part
// alone. The nearest `skipLevels` ancestors are left out: a change of their
// own placement moves their pictures whole.
void invalidateLocalRect(DisplayNode* node, const SRECT& area, DisplayList* list, int32_t skipLevels = 0);
// Invalidates many small areas of a node at once (raster units), each as a
// band of the stage's dirty region; under a cached ancestor, their union as
// invalidateLocalRect does.
void invalidateLocalAreas(DisplayNode* node, const std::vector<SRECT>& areas, DisplayList* list,
                          int32_t skipLevels = 0);

// Whether painting a picture runs the node's filters over it: a renderer
// that runs them itself (the GPU walk) paints the picture without them.
// The node's mask when it masks the node's picture through the alpha of
// its own pixels: the node is cached (`request`, not in 3D) and so is the
// mask (cacheAsBitmap or filters), neither has an opaque background, and
// the mask is neither a clip layer nor drawn in 3D. Null otherwise: the
// mask then clips with its outlines where the picture is drawn.
DisplayNode* bitmapMaskOf(const DisplayNode* node, uint8_t request);

// Each pixel of `row` times the alpha of the same pixel of `maskRow`
// (premultiplied A R G B words): alpha 0 clears it, 255 keeps it, any
// other a makes each channel c * a >> 8.
void multiplyRowByAlpha(uint32_t* row, const uint32_t* maskRow, int32_t count);

enum class CacheFilters : uint8_t { Apply, Leave };

// Makes the picture of `cache` right for `matrix` (the node's space to
// raster units at anti-alias factor `aa`): moves it when only whole device
// pixels separate it, else paints the node's subtree (its scroll
// rectangle's view) anew and runs its filters. False when the picture would
// be empty or larger than a cache may be: the node is then drawn directly.
// `colorTransform` is the one the picture is drawn under: a filtered
// picture may take it into its pixels (PaintTarget::cacheCxform), and is
// then drawn without it.
// `scale9` is the scale-9 mapping the node is drawn through where the
// picture is drawn (raster units; null for none): the picture holds the
// node drawn through it.
bool updateCacheSurface(DisplayNode* node, PaintTarget& cache, const SMATRIX& matrix, int32_t aa,
                        CacheFilters filters = CacheFilters::Apply, const SCXFORM& colorTransform = SCXFORM{},
                        const Scale9Mapping* scale9 = nullptr);

// The scale-9 mapping `mapping` (raster units of the target a picture is
// drawn into) as it applies inside a picture whose corner lies at raster
// (x, y) of that target: copied into `out` and moved by (-x, -y). Null
// without a mapping.
const Scale9Mapping* scale9ContextForCache(const Scale9Mapping* mapping, int64_t x, int64_t y, Scale9Mapping& out);

// Paints the picture of a node with a cacheAsBitmapMatrix under
// `pictureMatrix` (updateCacheSurface: only when it is stale or the matrix
// changed, not when the node moves, turns or scales) and places it under
// `nodeMatrix` (placeCachedPicture). False when the node is to be drawn
// without its cache.
bool renderToBitmapCache(DisplayNode* node, PaintTarget& cache, const SMATRIX& pictureMatrix,
                         const SMATRIX& nodeMatrix, int32_t aa, CacheFilters filters, const SCXFORM& colorTransform,
                         ProjectedPicture& placed);

// The device area (raster units at factor `aa`) the cache of a node under
// `matrix` covers: the subtree's bounds rounded out to whole device pixels
// and grown by the reach of `filters` (the node's, at the cache's filter
// scale).
SRECT computeCacheBounds(const DisplayNode* node, const SMATRIX& matrix, int32_t aa, const FilterList& filters);
// The 3D branch of the bounds: `picture`, the area (raster units of the
// picture) of a 3D node painted under its pure scale, which sets the
// cache's filter size, and where its projection lands on the device
// (returned).
SRECT calculateBounds3D(DisplayNode* node, PaintTarget& cache, int32_t aa, const FilterList& filters, SRECT& picture);
// The device area a 3D node's cache covers: its picture painted under
// `pictureMatrix` (picture3DMatrix) projected onto the device; empty when
// it cannot be drawn.
SRECT computeProjectedBounds(const DisplayNode* node, const SMATRIX& pictureMatrix, int32_t aa,
                             const FilterList& filters);

}  // namespace tuvo

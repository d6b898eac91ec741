/*
 * Converts between legacy script values and a node's stored blend mode, bitmap caching, filters
 * and scale-9 grid. A getter with nothing to report leaves call.result as it came. The setters
 * check the argument count first, then store the converted value and mark the node for redrawing.
 * Blend mode and caching skip that work when the value is unchanged, while filters and the grid
 * are stored and marked on each accepted call.
 */
#include "player/display/LegacyDisplayProperties.h"

#include "player/base/FilterRecord.h"
#include "player/base/geom/Scale9Mapping.h"
#include "player/core/CorePlayer.h"
#include "player/display/DisplayNode.h"
#include "player/display/DisplayNodeExtras.h"
#include "player/display/GraphicsRecorder.h"
#include "player/display/NodeBounds.h"
#include "player/legacy/LegacyValueHelpers.h"
#include "player/legacy/Raz1Filters.h"
#include "player/legacy/Raz1Geometry.h"
#include "player/legacy/Raz1NativeTable.h"
#include "player/legacy/Raz1Object.h"
#include "player/legacy/Raz1PlayerState.h"
#include "player/moviemodel/SwfMovie.h"
#include "player/moviemodel/Timeline.h"

namespace tuvo {

void markChangedByScript(DisplayNode* node) {
    node->markDirty(DisplayNode::kDirty);
    if (getSwfVersion(node) >= 9)
        node->flags |= DisplayNode::kScriptControlled;
}

void legacyGetBlendMode(DisplayNode* node, Raz1NativeCall& call) {
    if (const char* name = blendModeName(node->blendMode()))
        call.result = call.player->raz1()->newString(name);
}

void legacySetBlendMode(DisplayNode* node, Raz1NativeCall& call) {
    if (call.argc < 1)
        return;
    uint8_t mode = 0;
    // The comparison comes second because mode holds the requested value only after the conversion
    // has succeeded.
    if (!blendModeOfValue(call.player, call.args[0], &mode) || mode == node->blendMode())
        return;
    node->setBlendMode(mode);
    markChangedByScript(node);
}

void legacyGetCacheAsBitmap(DisplayNode* node, Raz1NativeCall& call) {
    call.result = Raz1Value::fromBool(node->cacheAsBitmap != 0);
}

void legacySetCacheAsBitmap(DisplayNode* node, Raz1NativeCall& call) {
    if (call.argc < 1)
        return;
    // Reduced to 1 or 0 so that it compares equal to the stored form; setting the same state again
    // then causes no redraw.
    uint8_t on = call.player->raz1()->toBoolean(call.args[0]) ? 1 : 0;
    if (node->cacheAsBitmap == on)
        return;
    node->cacheAsBitmap = on;
    markChangedByScript(node);
}

void legacyGetFilters(DisplayNode* node, Raz1NativeCall& call) {
    const FilterList* list = node->extras().filters;
    call.result = toRaz1Array(call.player, list ? *list : FilterList());
}

void legacySetFilters(DisplayNode* node, Raz1NativeCall& call) {
    if (call.argc < 1)
        return;
    DisplayNodeExtras& extras = node->ensureOwnExtras();
    if (!extras.filters)
        extras.filters = new FilterList();
    FilterList& list = *extras.filters;
    setFromRaz1Array(list, call.args[0]);
    // The list object stays allocated when emptied, so kFilters is what records whether it has
    // entries. List and flag must change together.
    extras.appearanceFlags = list.empty() ? uint8_t(extras.appearanceFlags & ~DisplayNodeExtras::kFilters)
                                          : uint8_t(extras.appearanceFlags | DisplayNodeExtras::kFilters);
    markChangedByScript(node);
}

void legacyGetScale9Grid(DisplayNode* node, Raz1NativeCall& call) {
    const SRECT& grid = node->scale9Grid();
    if (grid.isEmpty())
        return;
    // The grid is stored in twips, 20 to a pixel, and answered as x, y, width and height: xmin 200
    // and xmax 1200 give x 10 and width 50.
    call.result = Raz1Geometry::newRectangle(call.player, grid.xmin / 20, grid.ymin / 20,
                                             (grid.xmax - grid.xmin) / 20, (grid.ymax - grid.ymin) / 20);
}

void legacySetScale9Grid(DisplayNode* node, Raz1NativeCall& call) {
    call.result = Raz1Value::fromBool(false);
    if (call.argc != 1)
        return;
    // Starting from an empty grid makes a non-object, a failed conversion and a zero or negative
    // size all clear the setting, with the answer still false.
    SRECT grid = SRECT::empty();
    SRECT pixels;
    if (call.args[0].isObject() && call.player->raz1()->toRectangle(call.args[0], &pixels) &&
        pixels.xmax > pixels.xmin && pixels.ymax > pixels.ymin)
        grid = {pixels.xmin * 20, pixels.xmax * 20, pixels.ymin * 20, pixels.ymax * 20};
    node->setScale9Grid(grid);
    if (!grid.isEmpty()) {
        // The fit is tested under an identity matrix, so the node's own placement plays no part in
        // the answer.
        SMATRIX identity;
        identity.setIdentity(PlayerRules::Swf8);
        call.result = Raz1Value::fromBool(scale9GridApplies(node, identity));
    }
    node->markDirty(DisplayNode::kDirty);
    if (GraphicsRecorder::contentVersion(node) >= 9)
        node->flags |= DisplayNode::kScriptControlled;
}

}  // namespace tuvo

// The display benchmarks' software stage: a test player whose stage is
// painted through the render pass into a memory surface, with nodes the
// benchmark places (each showing a definition of the movie) and moves; and
// the timing helpers their rounds share.
#pragma once

#include <time.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "player/display/ChildList.h"
#include "player/display/DisplayList.h"
#include "player/display/DisplayNode.h"
#include "player/display/RenderPass.h"
#include "player/display/tests/StagePainting.h"
#include "player/movie/tests/MoviePlayerSupport.h"
#include "player/render/gl/CgBitmapSurface.h"
#include "player/render/raster/RasterContext.h"
#include "player/render/raster/RasterPlayerLink.h"

namespace tuvo::bench {

// Processor time of the calling thread, seconds.
inline double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

inline double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

class RasterStage {
public:
    // The movie (a moviec description) on a stage of this size, anti-alias
    // factor `factor`, painted once.
    RasterStage(const std::string& movie, int32_t width, int32_t height, int32_t factor) {
        player_.load(test::compileDescription(movie.c_str()));
        surface_.reset(CgOwnedBitmapSurface::create(nullptr, width, height, kRaster32, kSurfaceCreatable));
        context_ = std::make_unique<RasterContext>(&globals_, &link_);
        player_.enter([&] {
            test::layOutTestStage(player_.player->displayList(), width, height, factor);
            render();
        });
    }
    ~RasterStage() {
        player_.enter([&] {
            context_.reset();
            surface_.reset();
        });
    }
    RasterStage(const RasterStage&) = delete;
    RasterStage& operator=(const RasterStage&) = delete;

    CorePlayer* player() const { return player_.player; }
    const RasterContext* context() const { return context_.get(); }
    DisplayNode* stage() const { return player_.stage(); }
    DisplayNode* rootClip() const { return player_.root()->node; }
    template <typename Work>
    void enter(Work&& work) {
        player_.enter(std::forward<Work>(work));
    }

    // Inside the player: a visible node showing `def` at (x, y) pixels,
    // inserted into `parent` at `index`; the moves move it.
    DisplayNode* place(DisplayNode* parent, CharacterDef* def, int32_t x, int32_t y, int32_t index) {
        auto* n = new (player_.player->collector(), AllocWithPointers) DisplayNode();
        n->setDefinition(def);
        n->flags |= DisplayNode::kVisible;
        n->matrix.tx = x * 20;
        n->matrix.ty = y * 20;
        insertChild(player_.player, n, parent, index, TreeEvents::Skip);
        nodes_.push_back(n);
        at_.push_back({x * 20, y * 20});
        return n;
    }
    // Inside the player: the frame drawn (what changed since the last).
    void render() { renderDisplayList(player_.player->displayList(), context_.get(), surface_.get()); }
    // A frame with every placed node moved by `shift` pixels from its place.
    void movedFrame(int32_t shift) {
        player_.enter([&] {
            for (size_t i = 0; i < nodes_.size(); ++i) {
                nodes_[i]->matrix.tx = at_[i].first + shift * 20;
                nodes_[i]->matrix.ty = at_[i].second + shift * 20;
                nodes_[i]->markDirty(DisplayNode::kDirty);
            }
            render();
        });
    }

private:
    test::MoviePlayer player_;
    std::unique_ptr<CgOwnedBitmapSurface> surface_;
    RasterPlayerLink link_;
    RasterGlobals globals_;
    std::unique_ptr<RasterContext> context_;
    std::vector<DisplayNode*> nodes_;
    std::vector<std::pair<int32_t, int32_t>> at_;
};

}  // namespace tuvo::bench

// A shape moved frame after frame paints what the same shape placed there
// from the start paints, pixel for pixel: the edges a node keeps from one
// frame to the next (moved when only the translation changed) are those a
// new build makes. Each case moves one node through a path of matrices and
// compares every frame of a window's canvas (which paints only what
// changed) with the whole stage painted on a new canvas from paint data
// built anew.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "player/display/DisplayList.h"
#include "player/display/DisplayNode.h"
#include "player/display/tests/StagePainting.h"
#include "player/movie/tests/MoviePlayerSupport.h"

namespace tuvo {
namespace {

using test::MoviePlayer;

constexpr int32_t kMoveStageWidth = 120, kMoveStageHeight = 90, kMoveFactor = 4;

const char kMoveShapes[] =
    "movie version=10 width=120 height=90\n"
    "shape Blob\n  fill f solid #c02040\n"
    "  path fill=f \"M 0 0 Q 15 -8 30 0 Q 38 15 30 30 Q 15 38 0 30 Q -8 15 0 0 Z\"\nend\n"
    "shape Two\n  fill f solid #20a040\n  fill g solid #2040c0\n"
    "  path fill=f \"M 0 0 H 20 V 20 H 0 Z\"\n  path fill=g \"M 10 10 Q 25 5 30 20 L 10 30 Z\"\nend\n"
    "shape Ramp\n  fill g linear stops=0:#ff0000,255:#0000ff box=0,0,30,20\n"
    "  path fill=g \"M 0 0 H 30 V 20 H 0 Z\"\nend\n"
    "shape Framed\n  fill f solid #ffff00\n  line l width=3 color=#000080\n"
    "  path fill=f line=l \"M 0 0 H 30 V 15 H 0 Z\"\nend\n"
    "frame\n  place Blob depth=1 name=s matrix=1,0,0,1,10,10\n"
    // The definitions a node is given, shown far off the stage.
    "  place Blob depth=2 name=Blob matrix=1,0,0,1,-500,-500\n"
    "  place Two depth=3 name=Two matrix=1,0,0,1,-500,-500\n"
    "  place Ramp depth=4 name=Ramp matrix=1,0,0,1,-500,-500\n"
    "  place Framed depth=5 name=Framed matrix=1,0,0,1,-500,-500\n";

struct Step {
    double a, b, c, d;
    int32_t txTwips, tyTwips;
    const char* definition;  // the symbol the node shows from this step, or null
    int16_t redMultiplier;   // 256: none
};

struct MoveCase {
    const char* name;
    std::vector<Step> steps;
};

void PrintTo(const MoveCase& c, std::ostream* os) { *os << c.name; }

CharacterDef* definitionNamed(MoviePlayer& p, const char* name) {
    DisplayNode* shown = p.root()->node->childNamed(name);
    EXPECT_NE(shown, nullptr) << name;
    return shown ? shown->def : nullptr;
}

// Gives the node the step's definition, matrix and colour transform.
void apply(MoviePlayer& p, DisplayNode* node, const Step& s) {
    if (s.definition)
        node->setDefinition(definitionNamed(p, s.definition));
    SMATRIX m{};
    m.setFloats(static_cast<float>(s.a), static_cast<float>(s.b), static_cast<float>(s.c), static_cast<float>(s.d));
    m.tx = s.txTwips;
    m.ty = s.tyTwips;
    m.mode = kMatrixFloat;
    node->matrix = m;
    SCXFORM cx;
    cx.redMultiplier = s.redMultiplier;
    cx.updateFlags();
    node->setColorTransform(cx);
    node->markDirty(DisplayNode::kDirty);
}

class MovedShapes : public ::testing::TestWithParam<MoveCase> {};

TEST_P(MovedShapes, PaintAsTheyWouldPlacedThereFirst) {
    const MoveCase& c = GetParam();
    MoviePlayer p;
    p.load(test::compileDescription(kMoveShapes));
    DisplayNode* node = nullptr;
    p.enter([&] { node = p.root()->node->childNamed("s"); });
    ASSERT_NE(node, nullptr);
    test::StageCanvas canvas(p, kMoveStageWidth, kMoveStageHeight, kMoveFactor);
    canvas.paint();
    for (size_t i = 0; i < c.steps.size(); ++i) {
        p.enter([&] { apply(p, node, c.steps[i]); });
        std::vector<uint32_t> ours = canvas.paint();
        // The same stage painted whole on a new canvas, the node's paint
        // data built afresh for where it is now.
        p.enter([&] { node->freeRenderCache(); });
        std::vector<uint32_t> expected = test::paintStagePixels(p, kMoveStageWidth, kMoveStageHeight, kMoveFactor);
        int32_t differing = 0;
        for (size_t k = 0; k < expected.size(); ++k)
            differing += ours[k] != expected[k];
        EXPECT_EQ(differing, 0) << c.name << ", step " << i;
    }
}

const MoveCase kMoves[] = {
    {"WholePixels", {{1, 0, 0, 1, 400, 200, nullptr, 256}, {1, 0, 0, 1, 420, 180, nullptr, 256},
                     {1, 0, 0, 1, 1200, 900, nullptr, 256}}},
    // 7 twips: 1.4 sub-pixels at factor 4, rounded where the matrices meet.
    {"PartPixels", {{1, 0, 0, 1, 207, 203, nullptr, 256}, {1, 0, 0, 1, 214, 210, nullptr, 256},
                    {1, 0, 0, 1, 221, 199, nullptr, 256}, {1, 0, 0, 1, 3, 11, nullptr, 256}}},
    {"PartlyOffStage", {{1, 0, 0, 1, -300, -250, nullptr, 256}, {1, 0, 0, 1, 2200, 1600, nullptr, 256},
                        {1, 0, 0, 1, -100000, 500, nullptr, 256}, {1, 0, 0, 1, 300, 300, nullptr, 256}}},
    {"Rotated", {{0.8f, 0.6f, -0.6f, 0.8f, 1000, 200, nullptr, 256}, {0.8f, 0.6f, -0.6f, 0.8f, 1013, 231, nullptr, 256}}},
    {"ScaledThenMoved", {{1.5, 0, 0, 0.75, 500, 500, nullptr, 256}, {1.5, 0, 0, 0.75, 517, 480, nullptr, 256},
                         {1, 0, 0, 1, 517, 480, nullptr, 256}}},
    {"TwoFills", {{1, 0, 0, 1, 400, 400, "Two", 256}, {1, 0, 0, 1, 433, 421, nullptr, 256}}},
    {"Gradient", {{1, 0, 0, 1, 400, 400, "Ramp", 256}, {1, 0, 0, 1, 437, 415, nullptr, 256}}},
    {"Stroked", {{1, 0, 0, 1, 400, 400, "Framed", 256}, {1, 0, 0, 1, 411, 433, nullptr, 256},
                 {1, 0, 0, 1, 440, 460, nullptr, 256}}},
    // Another definition at the same place, then moved: its own edges.
    {"DefinitionSwapped", {{1, 0, 0, 1, 400, 200, nullptr, 256}, {1, 0, 0, 1, 400, 200, "Two", 256},
                           {1, 0, 0, 1, 460, 240, "Blob", 256}}},
    {"ColourTransformed", {{1, 0, 0, 1, 400, 200, nullptr, 128}, {1, 0, 0, 1, 440, 220, nullptr, 128},
                           {1, 0, 0, 1, 460, 240, nullptr, 0}}},
};

INSTANTIATE_TEST_SUITE_P(Cases, MovedShapes, ::testing::ValuesIn(kMoves),
                         [](const ::testing::TestParamInfo<MoveCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tuvo

// A shape moved frame after frame paints what the same shape placed there
// from the start paints, pixel for pixel: the edges a node keeps from one
// frame to the next (moved when only the translation changed) are those a
// new build makes. Each case moves one node through a path of matrices and
// compares every frame of a window's canvas (which paints only what
// changed) with the whole stage painted on a new canvas from paint data
// built anew. The same for drawings, also when the drawing changes between
// moves.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "player/display/DisplayList.h"
#include "player/display/ChildList.h"
#include "player/display/DisplayNode.h"
#include "player/display/GraphicsRecorder.h"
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

// Applies each step in turn (inside the player) and compares the frame a
// window's canvas paints with the stage painted whole from paint data built
// afresh.
void movePainting(MoviePlayer& p, DisplayNode* node, size_t steps, const std::function<void(size_t)>& step,
                  const char* name) {
    test::StageCanvas canvas(p, kMoveStageWidth, kMoveStageHeight, kMoveFactor);
    canvas.paint();
    for (size_t i = 0; i < steps; ++i) {
        p.enter([&] { step(i); });
        std::vector<uint32_t> ours = canvas.paint();
        // The same stage painted whole on a new canvas, the node's paint
        // data built afresh for where it is now.
        p.enter([&] { node->freeRenderCache(); });
        std::vector<uint32_t> expected = test::paintStagePixels(p, kMoveStageWidth, kMoveStageHeight, kMoveFactor);
        int32_t differing = 0;
        for (size_t k = 0; k < expected.size(); ++k)
            differing += ours[k] != expected[k];
        EXPECT_EQ(differing, 0) << name << ", step " << i;
    }
}

class MovedShapes : public ::testing::TestWithParam<MoveCase> {};

TEST_P(MovedShapes, PaintAsTheyWouldPlacedThereFirst) {
    const MoveCase& c = GetParam();
    MoviePlayer p;
    p.load(test::compileDescription(kMoveShapes));
    DisplayNode* node = nullptr;
    p.enter([&] { node = p.root()->node->childNamed("s"); });
    ASSERT_NE(node, nullptr);
    movePainting(p, node, c.steps.size(), [&](size_t i) { apply(p, node, c.steps[i]); }, c.name);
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

// Drawings (twips): what each draws into a recorder.
struct DrawingCase {
    const char* name;
    std::function<void(DisplayNode*, GraphicsRecorder&)> draw;
};

void PrintTo(const DrawingCase& c, std::ostream* os) { *os << c.name; }

void lensAndBox(DisplayNode* n, GraphicsRecorder& g) {
    g.beginFill(n, 0xc02040, 100);
    g.moveTo(n, 0, 0);
    g.curveTo(n, 300, -160, 600, 0);
    g.curveTo(n, 760, 300, 600, 600);
    g.lineTo(n, 0, 600);
    g.endFill(n);
    g.beginFill(n, 0x2040c0, 60);
    g.moveTo(n, 200, 200);
    g.lineTo(n, 500, 230);
    g.lineTo(n, 330, 520);
    g.endFill(n);
}

const DrawingCase kDrawings[] = {
    {"LinesAndCurves", lensAndBox},
    {"Cubic",
     [](DisplayNode* n, GraphicsRecorder& g) {
         g.beginFill(n, 0x20a040, 100);
         g.moveTo(n, 0, 0);
         g.cubicCurveTo(n, 700, -300, -100, 900, 600, 600);
         g.lineTo(n, 0, 0);
         g.endFill(n);
     }},
    {"Triangles",
     [](DisplayNode* n, GraphicsRecorder& g) {
         g.beginFill(n, 0xc0c020, 100);
         const double vertices[] = {0, 0, 25, 2, 6.5, 23.5, 26, 26};  // pixels
         const int32_t indices[] = {0, 1, 2, 1, 3, 2};
         g.drawTriangles(n, vertices, 8, indices, 6, nullptr, 0, 0);
         g.endFill(n);
     }},
    {"Stroked",
     [](DisplayNode* n, GraphicsRecorder& g) {
         g.lineStyle(n, 3, 0x000080, 0, 3, 100);
         lensAndBox(n, g);
     }},
};

class MovedDrawings : public ::testing::TestWithParam<DrawingCase> {};

// Moved by translations (whole and part pixels), scaled, drawn on while
// moving, cleared and drawn anew.
TEST_P(MovedDrawings, PaintAsTheyWouldDrawnThereFirst) {
    const DrawingCase& c = GetParam();
    MoviePlayer p;
    p.load(test::compileDescription(kMoveShapes));
    DisplayNode* node = nullptr;
    p.enter([&] {
        node = new (p.player->collector(), AllocWithPointers) DisplayNode();
        node->flags |= DisplayNode::kVisible;
        insertChild(p.player, node, p.root()->node, 0, TreeEvents::Skip);
        c.draw(node, node->ensureGraphics());
    });
    const Step moves[] = {{1, 0, 0, 1, 400, 200, nullptr, 256}, {1, 0, 0, 1, 420, 180, nullptr, 256},
                          {1, 0, 0, 1, 427, 193, nullptr, 256}, {1, 0, 0, 1, 427, 193, nullptr, 256},
                          {1, 0, 0, 1, 1003, 611, nullptr, 256}, {1.25, 0, 0, 1, 1003, 611, nullptr, 256},
                          {1.25, 0, 0, 1, 1040, 650, nullptr, 256}, {1, 0, 0, 1, 460, 240, nullptr, 128},
                          {1, 0, 0, 1, 473, 251, nullptr, 128}};
    movePainting(p, node, std::size(moves) + 2, [&](size_t i) {
        if (i < std::size(moves)) {
            apply(p, node, moves[i]);
            // Drawn on at one place, then moved on.
            if (i == 3) {
                GraphicsRecorder& g = node->ensureGraphics();
                g.beginFill(node, 0x00ffff, 100);
                g.moveTo(node, 700, 0);
                g.lineTo(node, 900, 100);
                g.lineTo(node, 720, 300);
                g.endFill(node);
            }
            return;
        }
        // Cleared and drawn anew without a move, then moved.
        if (i == std::size(moves)) {
            node->ensureGraphics().clear(node);
            lensAndBox(node, node->ensureGraphics());
        } else {
            apply(p, node, {1, 0, 0, 1, 300, 333, nullptr, 256});
        }
    }, c.name);
}

INSTANTIATE_TEST_SUITE_P(Cases, MovedDrawings, ::testing::ValuesIn(kDrawings),
                         [](const ::testing::TestParamInfo<DrawingCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tuvo

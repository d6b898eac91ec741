// Graphics from ActionScript on a launched player: what each drawing call
// records in the owner node's recorder (pixels to twips, alphas to
// percent x 255, style names to flag bits), the rounded rectangles, and
// the argument errors.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "PlayerClassNumbers.h"
#include "platform/linux/player/PlatformPlayer.h"
#include "player/api/display/DisplayObject.h"
#include "player/core/AppRuntime.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerEntry.h"
#include "player/core/PlayerTopScope.h"
#include "player/core/PlayerVMCore.h"
#include "player/core/tests/HostTestSupport.h"
#include "player/display/DisplayNode.h"
#include "player/display/GraphicsRecorder.h"
#include "player/image/BitmapDataCore.h"
#include "player/render/raster/GradientRamp.h"

namespace tuvo {
namespace {

using Lines = std::vector<std::string>;

// Runs ActionScript on a launched player and reads back what it drew. A shape survives from run()
// to commands() because the script stores it on Sprite.prototype, which native code can reach
// through the player's class table. A test therefore calls run() first, with its shape in keep[0],
// and then commands(), which turns the recorder's byte commands into text lines to compare with an
// expected list. A later run() that sets keep anew replaces the shape being read.
class GraphicsScript : public testing::LaunchedHost {
protected:
    // The order matters: the base class tears the host down first, and the shell heap must then
    // answer 0 when it is shut down. Checked earlier, the heap would still be in use by the
    // launched player.
    void TearDown() override {
        LaunchedHost::TearDown();
        EXPECT_EQ(shutdownShellHeap(), 0u);
    }
    // The imports go in front of the source so that test programs can name display and geometry
    // classes directly. The result holds the lines the program traced, among them the error
    // numbers printed by its catch blocks.
    Lines run(const std::string& source) {
        return LaunchedHost::run("import zarvel.display.*;\nimport zarvel.geom.*;\n" + source);
    }
    // The commands recorded for the Shape a program left in
    // Sprite.prototype.keep[0], one line each.
    Lines commands() {
        Lines out;
        // The lookup touches script objects and interned strings, so it runs inside enterPlayer. A
        // return within the lambda leaves just the lambda, and out still reaches the caller with
        // what was gathered so far.
        enterPlayer(host->player(), [&] {
            auto* core = static_cast<PlayerVMCore*>(host->player()->vmCore());
            PlayerTopScope* scope = core->toplevelForContext(host->movieSecurityContext(), nullptr);
            ScriptValue proto = objectToValue(scope->playerClass(kPlayerSprite)->prototype());
            // The prototype comes from the movie's own security context, so this is the object the
            // script wrote to. The array element below is fetched as a property named "0".
            ScriptValue keep = scope->getPublicProperty(proto, core->internStringLatin1("keep"));
            ScriptValue shape = scope->getPublicProperty(keep, core->internStringLatin1("0"));
            // The cast is unchecked: a program must have left a display object in keep[0] before
            // commands() is called.
            auto* object = static_cast<DisplayObject*>(valuePointer(shape));
            GraphicsRecorder* g = object->node()->graphics();
            // A node without a recorder gives a line of its own, which keeps it apart from a
            // recorder that holds no commands and would give an empty list.
            if (!g) {
                out.push_back("no recorder");
                return;
            }
            using R = GraphicsRecorder;
            // The walk follows recorded order until next() gives null. The numbers passed to the
            // At helpers are byte offsets from the start of the command and differ by kind, so the
            // cases below must change together with the recorder's layout.
            for (const uint8_t* c = g->first(); c; c = g->next(c)) {
                std::ostringstream line;
                switch (R::kindOf(c)) {
                    case kGraphicsSolidFill:
                        // Colour prints in hex and alpha in decimal, where 25500 is opaque and
                        // 12750 is half. A nonzero byte 4 marks a fill that is switched off,
                        // though its colour and alpha are still stored.
                        line << "fill " << std::hex << R::int32At(c, 8) << std::dec << " " << R::int16At(c, 6)
                             << (c[4] ? " none" : "");
                        break;
                    case kGraphicsGradientFill: {
                        // The stops lie outside the command, behind the pointer at 16, with alpha
                        // in the top byte of each colour. Byte 5 tells a line gradient from a fill
                        // gradient.
                        auto* record = static_cast<const GradientRecord*>(R::pointerAt(c, 16));
                        line << (c[5] ? "line-gradient " : "gradient ") << (R::int16At(c, 6) ? "linear" : "radial")
                             << " flags " << std::hex << R::int32At(c, 24) << std::dec << " stops";
                        // The cast prints the ratio as a number, where a byte type would come out
                        // of the stream as a character.
                        for (int i = 0; i < record->count; ++i)
                            line << " " << std::hex << record->colors[i] << std::dec << "@" << int(record->ratios[i]);
                        break;
                    }
                    case kGraphicsMoveTo:
                        // A move with byte 2 set prints no coordinates. In the expected lists it
                        // stands before a path or triangles command that starts a new figure.
                        line << (c[2] ? "placeholder" : "move ") ;
                        if (!c[2])
                            line << R::int32At(c, 4) << " " << R::int32At(c, 8);
                        break;
                    case kGraphicsLineTo:
                        line << "line " << R::int32At(c, 4) << " " << R::int32At(c, 8);
                        break;
                    case kGraphicsCurveTo:
                        line << "curve " << R::int32At(c, 4) << " " << R::int32At(c, 8) << " " << R::int32At(c, 12)
                             << " " << R::int32At(c, 16);
                        break;
                    case kGraphicsCubicTo:
                        line << "cubic " << R::int32At(c, 4) << " " << R::int32At(c, 8) << " " << R::int32At(c, 12)
                             << " " << R::int32At(c, 16) << " " << R::int32At(c, 20) << " " << R::int32At(c, 24);
                        break;
                    case kGraphicsLineStyle:
                        // With byte 2 set the command ends stroking, so the remaining fields are
                        // not printed. The break leaves the switch, and the line is still added to
                        // the list.
                        if (c[2]) {
                            line << "no-line";
                            break;
                        }
                        // One 32-bit word holds two values: flags in the upper half and the miter
                        // limit, in 1/256, in the lower half. The mask after the shift drops sign
                        // bits. For example, 0x02a00200 prints as flags 2a0 and miter 512, a limit
                        // of 2.
                        line << "style " << R::int16At(c, 8) << " alpha " << R::int16At(c, 10) << " flags "
                             << std::hex << (R::int32At(c, 4) >> 16 & 0xffff) << std::dec << " miter "
                             << (R::int32At(c, 4) & 0xffff) << " colour " << std::hex << R::int32At(c, 12);
                        break;
                    case kGraphicsEndFill:
                        line << "end";
                        break;
                    case kGraphicsBitmapFill: {
                        // The scales are in twips for each bitmap pixel, so an identity matrix
                        // from the script prints as 20 20. The offsets tx and ty are whole twips.
                        auto* m = static_cast<const SMATRIX*>(R::pointerAt(c, 8));
                        line << (c[5] ? "line-bitmap " : "bitmap ") << R::bitmapAt(c)->width() << "x"
                             << R::bitmapAt(c)->height() << (c[6] ? " clipped" : " repeated")
                             << (c[7] ? " smooth" : "") << " matrix " << m->getA() << " " << m->getD() << " "
                             << m->tx << " " << m->ty;
                        break;
                    }
                    case kGraphicsPath: {
                        // Paths of one recorder share two arrays, and the command stores just
                        // index ranges into them: 4 to 8 for commands and 12 to 16 for
                        // coordinates. The end index is exclusive, so equal bounds print an empty
                        // list.
                        const GraphicsPathData* d = g->pathData();
                        line << "path winding " << R::int32At(c, 20) << " continues " << R::int32At(c, 24) << " [";
                        for (int32_t i = R::int32At(c, 4); i < R::int32At(c, 8); ++i)
                            line << " " << d->commands[size_t(i)];
                        line << " ] (";
                        for (int32_t i = R::int32At(c, 12); i < R::int32At(c, 16); ++i)
                            line << " " << d->coordinates[size_t(i)];
                        line << " )";
                        break;
                    }
                    case kGraphicsTriangles:
                        // Three ranges are stored as start and end indices, and their differences
                        // are the counts. The values themselves are not printed, so the tests see
                        // how many were recorded but not which.
                        line << "triangles " << (R::int32At(c, 8) - R::int32At(c, 4)) << " coordinates "
                             << (R::int32At(c, 16) - R::int32At(c, 12)) << " indices "
                             << (R::int32At(c, 24) - R::int32At(c, 20)) << " uvt culling " << R::int32At(c, 28);
                        break;
                    // A kind without a case here still yields a line, so an unexpected command
                    // shows up in a comparison instead of vanishing.
                    default:
                        line << "kind " << int(R::kindOf(c));
                }
                out.push_back(line.str());
            }
        });
        return out;
    }
};

// Covers how odd numbers and names are taken without an error. Unknown scale and cap names leave
// the flags at 0, and the limit of 1000 given with round joints is stored as 0, while miter joints
// do store theirs.
TEST_F(GraphicsScript, StylesAndPens) {
    run("var s1:Shape = new Shape(); Sprite.prototype.keep = [s1];\n"
        "var g:Graphics = s1.graphics;\n"
        "trace(g == s1.graphics);\n"
        "g.lineStyle();\n"
        "g.lineStyle(0.4);\n"
        "g.lineStyle(1.5, 0xFF8000, 2);\n"
        "g.lineStyle(2.5, 0, NaN, true, 'none', 'square', 'miter', 0.5);\n"
        "g.lineStyle(300, 0, 1, false, 'vertical', 'none', 'miter', 1000);\n"
        "g.lineStyle(-3, 0, 0.5, false, 'odd', 'odd', 'round', 1000);\n"
        "g.beginFill(0xFFFFFFFF);\n"
        "g.beginFill(0x123456, NaN);\n"
        "g.moveTo(1.5, NaN); g.lineTo(0.025, -0.075); g.curveTo(1, 2, 3, 4); g.cubicCurveTo(1, 2, 3, 4, 5, 6);\n"
        "g.endFill();\n");
    // Thickness is rounded to whole pixels before it becomes twips: 0.4 gives 0, while 1.5 and 2.5
    // both give 2 pixels, or 40. It is held between 0 and 255 pixels, so 300 becomes 5100 and -3
    // becomes 0. Alpha 2 is held at 25500 and NaN gives 0. Coordinates round to whole twips with
    // halves going to even: 0.025 is 0.5 twips and becomes 0, -0.075 is -1.5 and becomes -2.
    EXPECT_EQ(commands(),
              (Lines{"no-line", "style 0 alpha 25500 flags 0 miter 0 colour 0",
                     "style 40 alpha 25500 flags 0 miter 0 colour ff8000",
                     "style 40 alpha 0 flags 2a7 miter 256 colour 0",
                     "style 5100 alpha 25500 flags 162 miter 65535 colour 0",
                     "style 0 alpha 12750 flags 0 miter 0 colour 0", "fill ffffff 25500 none", "fill 123456 0",
                     "move 30 0", "line 0 -2", "curve 20 40 60 80", "cubic 20 40 60 80 100 120", "end"}));
}

// Null alphas mean opaque and null ratios mean an even spread. Arrays of different lengths record
// nothing and raise nothing, while a type in the wrong case raises 2008 and a null type or null
// colours raise 2007.
TEST_F(GraphicsScript, Gradients) {
    EXPECT_EQ(run("var s2:Shape = new Shape(); Sprite.prototype.keep = [s2];\n"
                  "var g:Graphics = s2.graphics;\n"
                  "g.beginGradientFill('linear', [0xFF0000, 0x00FF00, 0x0000FF], null, null);\n"
                  "g.beginGradientFill('radial', [0xFF0000], [0.5], [7], null, 'reflect', 'linearRGB', 2);\n"
                  "g.lineGradientStyle('radial', [1, 2], [1, 1], [0, 255], null, 'repeat', 'rgb', -2);\n"
                  "g.beginGradientFill('linear', [1, 2, 3], [1, 1], null);\n"
                  "var many:Array = []; for (var i:int = 0; i < 20; ++i) many.push(i);\n"
                  "g.beginGradientFill('linear', many, null, null);\n"
                  "try { g.beginGradientFill('LINEAR', [1], null, null); } catch (e:ArgumentError) { trace(e.errorID); }\n"
                  "try { g.beginGradientFill(null, [1], null, null); } catch (e:TypeError) { trace(e.errorID); }\n"
                  "try { g.beginGradientFill('linear', null, null, null); } catch (e:TypeError) { trace(e.errorID); }\n"),
              (Lines{"2008", "2007", "2007"}));
    Lines c = commands();
    // Four commands remain from eight calls: the one with three colours and two alphas and the
    // three that throw add none. The check stops the test before a short list is indexed.
    ASSERT_EQ(c.size(), 4u);
    // The middle of three stops lies at 255 / 2 = 127.5, which is cut to 127.
    EXPECT_EQ(c[0], "gradient linear flags 0 stops ffff0000@0 ff00ff00@127 ff0000ff@255");
    // Alpha 0.5 times 255 is cut in the same way, to 127, which gives the top byte 7f.
    EXPECT_EQ(c[1], "gradient radial flags aff stops 7fff0000@7");
    EXPECT_EQ(c[2], "line-gradient radial flags 1101 stops ff000001@0 ff000002@255");
    // Twenty colours keep the first sixteen, ratios spread over them.
    EXPECT_EQ(c[3].substr(0, 40), "gradient linear flags 0 stops ff000000@0");
    // The last colour kept has index 15 and ratio 255. Spread over the twenty colours passed in,
    // it would have been at 15 * 255 / 19, about 201.
    EXPECT_NE(c[3].find("ff00000f@255"), std::string::npos) << c[3];
}

// Corner figures are checked through the number of commands and a few points. A full rounded
// rectangle has 13 commands: one move, then two curves and a line for each of the four corners.
TEST_F(GraphicsScript, RectanglesAndRoundedRectangles) {
    run("var s3:Shape = new Shape(); Sprite.prototype.keep = [s3];\n"
        "s3.graphics.drawRect(NaN, 1, 10.025, 5);\n"
        "s3.graphics.drawRoundRect(0, 0, 100, 50, 0);\n");
    // A NaN x counts as 0, and the width of 10.025 pixels is 200.5 twips, rounded to 200. drawRect
    // starts at the top left, while drawRoundRect with a zero ellipse starts at the bottom right
    // and goes round through the bottom left, with no curves.
    EXPECT_EQ(commands(), (Lines{"move 0 20", "line 200 20", "line 200 120", "line 0 120", "line 0 20",
                                 "move 2000 1000", "line 0 1000", "line 0 0", "line 2000 0", "line 2000 1000"}));
    // Radii of 10 pixels (ellipse height omitted): the bottom-right corner
    // from (100, 40) through its 45 degree point to (90, 50).
    run("var s4:Shape = new Shape(); Sprite.prototype.keep = [s4];\n"
        "s4.graphics.drawRoundRect(0, 0, 100, 50, 20);\n");
    Lines c = commands();
    ASSERT_EQ(c.size(), 13u);
    EXPECT_EQ(c[0], "move 2000 800");
    // In twips the corner has its centre at (1800, 800) and a radius of 200. The 45 degree point
    // is 200 * 0.7071 = 141 away on both axes, giving (1941, 941). The control point lies 200 *
    // tan(22.5 degrees) = 83 below the start, giving 883.
    EXPECT_EQ(c[1], "curve 2000 883 1941 941");
    EXPECT_EQ(c[2], "curve 1883 1000 1800 1000");
    EXPECT_EQ(c[3], "line 200 1000");
    // The last line returns to the starting point and so closes the figure.
    EXPECT_EQ(c[12], "line 2000 800");
    // A diameter past the size is held at it: radii 50 and 25 pixels.
    run("var s5:Shape = new Shape(); Sprite.prototype.keep = [s5];\n"
        "s5.graphics.drawRoundRect(0, 0, 100, 50, 300);\n");
    c = commands();
    ASSERT_EQ(c.size(), 13u);
    EXPECT_EQ(c[0], "move 2000 500");
    // With a horizontal radius of 50 pixels the two bottom corners meet at x = 50, so this line
    // ends where the curve before it ended and has no length.
    EXPECT_EQ(c[3], "line 1000 1000");
    // A circle: eight curves and four lines of zero length.
    run("var s6:Shape = new Shape(); Sprite.prototype.keep = [s6];\n"
        "s6.graphics.drawCircle(10, 10, 10);\n");
    c = commands();
    ASSERT_EQ(c.size(), 13u);
    // The figure starts at the rightmost point, (20, 10) pixels, the same place as for the rounded
    // rectangles.
    EXPECT_EQ(c[0], "move 400 200");
    EXPECT_EQ(c[3], "line 200 400");
    EXPECT_EQ(c[12], "line 400 200");
    run("var s7:Shape = new Shape(); Sprite.prototype.keep = [s7];\n"
        "s7.graphics.drawRoundRectComplex(0, 0, 100, 40, 30, 30, 0, 0);\n");
    c = commands();
    // The two corners with radius 0 add no curves: one move, four lines and four curves make nine
    // commands.
    ASSERT_EQ(c.size(), 9u);
    EXPECT_EQ(c[0], "move 2000 800");
    EXPECT_EQ(c[1], "line 0 800");
    // The radius of 30 is kept although it is more than half the height of 40: the left edge ends
    // 30 pixels down, at 600 twips.
    EXPECT_EQ(c[2], "line 0 600");
    // The control point is 600 - 600 * 0.4142 = 351 and the 45 degree point 600 - 424.3 = 176,
    // after rounding.
    EXPECT_EQ(c[3], "curve 0 351 176 176");
    EXPECT_EQ(c[4], "curve 351 0 600 0");
    EXPECT_EQ(c[5], "line 1400 0");
    EXPECT_EQ(c[8], "line 2000 800");
}

// NaN is refused in a width, an ellipse size or a corner radius, unlike the NaN x of drawRect,
// which counts as 0.
TEST_F(GraphicsScript, ErrorsAndCopies) {
    EXPECT_EQ(run("var s8:Shape = new Shape(); Sprite.prototype.keep = [s8];\n"
                  "try { s8.graphics.drawRect(0, 0, NaN, 1); } catch (e:ArgumentError) { trace(e.errorID); }\n"
                  "try { s8.graphics.drawRoundRect(0, 0, 1, 1, NaN); } catch (e:ArgumentError) { trace(e.errorID); }\n"
                  "try { s8.graphics.drawRoundRectComplex(0, 0, 1, 1, 0, NaN, 0, 0); } catch (e:ArgumentError) { trace(e.errorID); }\n"
                  "s8.graphics.beginShaderFill(null); s8.graphics.lineShaderStyle(null);\n"),
              (Lines{"2004", "2004", "2004"}));
    // The refused calls and the null shaders leave nothing behind. Not even a recorder exists,
    // although the graphics property was read several times.
    EXPECT_EQ(commands(), (Lines{"no recorder"}));
    run("var a:Shape = new Shape(); a.graphics.beginFill(0xFF); a.graphics.drawRect(0, 0, 1, 1);\n"
        "var s9:Shape = new Shape(); Sprite.prototype.keep = [s9];\n"
        "s9.graphics.lineTo(5, 5);\n"
        "s9.graphics.copyFrom(a.graphics);\n"
        "a.graphics.clear();\n");
    // The copy replaces what the target held, so the line to (5, 5) is gone. It is also
    // independent of its source, which the script clears after copying.
    EXPECT_EQ(commands(), (Lines{"fill ff 25500", "move 0 0", "line 20 0", "line 20 20", "line 0 20", "line 0 0"}));
    run("var s10:Shape = new Shape(); Sprite.prototype.keep = [s10];\n"
        "s10.graphics.lineTo(5, 5);\n"
        "s10.graphics.copyFrom(s10.graphics);\n");
    // Copying a Graphics onto itself empties it: the earlier line is lost and no recorder is left.
    EXPECT_EQ(commands(), (Lines{"no recorder"}));
}

// Checks argument errors and recording in one program. A null bitmap gives 2007 and a disposed one
// 2015. Paths with an odd number of coordinates give 2004. Triangles give 2004 for 3 or 10
// coordinates without indices, for 4 indices, and for 5 uvt values on 3 vertices. Null or empty
// input to drawTriangles is ignored, and drawPath with empty commands returns without objecting to
// the winding 'odd'.
TEST_F(GraphicsScript, BitmapFillsPathsAndTriangles) {
    EXPECT_EQ(run("var s11:Shape = new Shape(); Sprite.prototype.keep = [s11];\n"
                  "var g:Graphics = s11.graphics;\n"
                  "var b:BitmapData = new BitmapData(3, 2);\n"
                  "g.beginBitmapFill(b);\n"
                  "g.lineBitmapStyle(b, new Matrix(2, 0, 0, 0.5, 1.5, -0.07), false, true);\n"
                  "try { g.beginBitmapFill(null); } catch (e:TypeError) { trace(e.errorID); }\n"
                  "var gone:BitmapData = new BitmapData(1, 1); gone.dispose();\n"
                  "try { g.beginBitmapFill(gone); } catch (e:ArgumentError) { trace(e.errorID); }\n"
                  "g.drawPath(new <int>[1, 2, 6], new <Number>[0, 0, 1.5, 0, 1, 1, 2, 2, 3, 3], 'nonZero');\n"
                  "g.drawPath(new <int>[2], new <Number>[4, 4], 'nonZero');\n"
                  "g.drawPath(new <int>[2], new <Number>[5, 5]);\n"
                  "g.drawPath(new <int>[], new <Number>[5, 5], 'odd');\n"
                  "g.drawPath(null, new <Number>[5, 5]);\n"
                  "try { g.drawPath(new <int>[1], new <Number>[1, 2, 3]); } catch (e:ArgumentError) { trace(e.errorID); }\n"
                  "try { g.drawPath(new <int>[1], new <Number>[1, 2], 'odd'); } catch (e:ArgumentError) { trace(e.errorID); }\n"
                  "g.drawTriangles(new <Number>[0, 0, 1, 0, 0, 1, 1, 1, 2, 1, 1, 2]);\n"
                  "g.drawTriangles(new <Number>[0, 0, 1, 0, 0, 1, 1, 1], new <int>[0, 1, 2], "
                  "new <Number>[0, 0, 1, 1, 0, 0, 1, 1, 0, 1, 1, 1], 'positive');\n"
                  "g.drawTriangles(null); g.drawTriangles(new <Number>[]);\n"
                  "var bad:Array = [[new <Number>[0, 0, 1]], [new <Number>[0, 0, 1, 0, 0, 1, 1, 1, 2, 1]],\n"
                  "  [new <Number>[0, 0, 1, 0, 0, 1], new <int>[0, 1, 2, 0]],\n"
                  "  [new <Number>[0, 0, 1, 0, 0, 1], null, new <Number>[0, 0, 1, 1, 0]]];\n"
                  "for each (var args:Array in bad)\n"
                  "  try { g.drawTriangles.apply(g, args); } catch (e:ArgumentError) { trace(e.errorID); }\n"
                  "try { g.drawTriangles(new <Number>[0, 0, 1, 0, 0, 1], null, null, 'both'); }\n"
                  "catch (e:ArgumentError) { trace(e.errorID); }\n"),
              (Lines{"2007", "2015", "2004", "2008", "2004", "2004", "2004", "2004",
                     "2008"}));
    // Each path gains a final move to 0 0 that the caller did not pass. The second path has the
    // same winding as the first, so it continues it without a placeholder; the third changes the
    // winding and starts afresh. In the line bitmap, scales 2 and 0.5 become 40 and 10, and the
    // offset -0.07 is -1.4 twips, rounded to -1. The refused calls in between leave no trace in
    // the list.
    EXPECT_EQ(commands(),
              (Lines{"bitmap 3x2 repeated matrix 20 20 0 0", "line-bitmap 3x2 clipped smooth matrix 40 10 30 -1",
                     "placeholder", "path winding 2 continues 0 [ 1 2 6 1 ] ( 0 0 30 0 20 20 40 40 60 60 0 0 )",
                     "path winding 2 continues 1 [ 2 1 ] ( 80 80 0 0 )", "placeholder",
                     "path winding 1 continues 0 [ 2 1 ] ( 100 100 0 0 )", "placeholder",
                     "triangles 12 coordinates 0 indices 0 uvt culling 0", "placeholder",
                     "triangles 8 coordinates 3 indices 12 uvt culling 1"}));
}

TEST_F(GraphicsScript, GraphicsDataObjects) {
    // Constructors check names at once and give 2008 even for null, where beginGradientFill gives
    // 2007 for a null type; the spread name 'none' is accepted. Arguments are evaluated from left
    // to right, so the trace of joints runs after the failed assignment and shows that the old
    // value stayed. wideMoveTo stores command 4 with two zeros ahead of its point.
    EXPECT_EQ(run("function err(f:Function):String { try { f(); } catch (e:Error) { return String(e.errorID); } return 'ok'; }\n"
                  "trace(err(function():void { new GraphicsStroke(2, false, 'normal', null); }));\n"
                  "trace(err(function():void { new GraphicsGradientFill('linear', null, null, null, null, 'none'); }));\n"
                  "trace(err(function():void { new GraphicsGradientFill('LINEAR'); }));\n"
                  "trace(err(function():void { new GraphicsPath(null, null, 'odd'); }));\n"
                  "trace(err(function():void { new GraphicsTrianglePath(null, null, null, null); }));\n"
                  "var st:GraphicsStroke = new GraphicsStroke();\n"
                  "trace(st.thickness + ' ' + st.caps + ' ' + st.joints + ' ' + st.scaleMode + ' ' + st.miterLimit);\n"
                  "trace(err(function():void { st.joints = 'sharp'; }) + ' ' + st.joints);\n"
                  "var p:GraphicsPath = new GraphicsPath();\n"
                  "p.wideMoveTo(10, 20); p.cubicCurveTo(1, 2, 3, 4, 5, 6);\n"
                  "trace(p.commands + ' / ' + p.data + ' ' + p.winding);\n"
                  "trace(GraphicsPathCommand.CUBIC_CURVE_TO + ' ' + GraphicsPathWinding.NON_ZERO + ' ' + TriangleCulling.NEGATIVE);\n"),
              (Lines{"2008", "ok", "2008", "2008", "2008", "NaN none round normal 3", "2008 round",
                     "4,6 / 0,0,10,20,1,2,3,4,5,6 evenOdd", "6 nonZero negative"}));
    // Replayed objects record what the calls they stand for record; a
    // stroke whose fill is an end fill records nothing, one without a fill
    // ends stroking.
    run("var s12:Shape = new Shape(); Sprite.prototype.keep = [s12];\n"
        "var path:GraphicsPath = new GraphicsPath(new <int>[1, 2], new <Number>[0, 0, 5, 5]);\n"
        "s12.graphics.drawGraphicsData(new <IGraphicsData>[\n"
        "  new GraphicsStroke(2, false, 'normal', 'none', 'round', 3, new GraphicsEndFill()),\n"
        "  new GraphicsStroke(), null, new GraphicsSolidFill(0x123456, 0.5), path,\n"
        "  new GraphicsStroke(3, false, 'normal', 'square', 'miter', 2, new GraphicsSolidFill(0xFF)),\n"
        "  new GraphicsTrianglePath(new <Number>[0, 0, 1, 0, 0, 1]), new GraphicsEndFill()]);\n");
    // The null entry is skipped, and the stroke built with no arguments gives the no-line command.
    // The stroke of 3 pixels takes its colour from its own fill object, and its limit of 2 becomes
    // 512.
    EXPECT_EQ(commands(), (Lines{"no-line", "fill 123456 12750", "placeholder",
                                 "path winding 1 continues 0 [ 1 2 1 ] ( 0 0 100 100 0 0 )",
                                 "style 60 alpha 25500 flags 2a0 miter 512 colour ff", "placeholder",
                                 "triangles 6 coordinates 0 indices 0 uvt culling 0", "end"}));
}

// What is read back comes from the recorded form, so values show its precision. Alpha 0.5 was
// stored as 127 and returns as 127 / 255 = 0.498, and a cubic curve returns as command 3 pieces
// with no command 6.
TEST_F(GraphicsScript, ReadGraphicsDataGivesPathsBack) {
    // An open figure under a fill returns with a line back to its start, while a stroked one stays
    // open. Gradient colours carry alpha in the top byte: 4294901760 is ffff0000 and 2130706687 is
    // 7f0000ff. The child's points are moved by its position into the parent's space, (0, 0)
    // becoming (100, 50), and passing false leaves children out. Drawing the result into another
    // shape and reading again gives the same text.
    EXPECT_EQ(run("function describe(v:Vector.<IGraphicsData>):String {\n"
                  "  var out:Array = [];\n"
                  "  for each (var d:Object in v) {\n"
                  "    if (d is GraphicsSolidFill) out.push('fill ' + d.color.toString(16) + ' ' + d.alpha.toFixed(3));\n"
                  "    else if (d is GraphicsStroke) out.push('stroke ' + d.thickness + (d.fill ? ' ' + d.fill.color.toString(16) : ''));\n"
                  "    else if (d is GraphicsEndFill) out.push('end');\n"
                  "    else if (d is GraphicsGradientFill) out.push('gradient ' + d.type + ' ' + d.colors + ' ' + d.ratios + ' ' + d.matrix.tx);\n"
                  "    else if (d is GraphicsPath) out.push('path ' + d.winding + ' ' + d.commands + ' / ' + d.data);\n"
                  "  }\n"
                  "  return out.join('; ');\n"
                  "}\n"
                  "var a:Shape = new Shape();\n"
                  "a.graphics.beginFill(0xFF0000, 0.5); a.graphics.drawRect(1, 2, 3, 4.05);\n"
                  "trace(describe(a.graphics.readGraphicsData()));\n"
                  "var b:Shape = new Shape();\n"
                  "b.graphics.lineStyle(2, 0xFF); b.graphics.moveTo(0, 0); b.graphics.lineTo(10, 0);\n"
                  "trace(describe(b.graphics.readGraphicsData()));\n"
                  "var c:Shape = new Shape();\n"
                  "c.graphics.beginFill(0); c.graphics.cubicCurveTo(0, 10, 10, 10, 10, 0);\n"
                  "var cubic:GraphicsPath = GraphicsPath(c.graphics.readGraphicsData()[1]);\n"
                  "trace(cubic.commands.indexOf(6) + ' ' + (cubic.commands.indexOf(3) > 0));\n"
                  "var box:Sprite = new Sprite();\n"
                  "box.graphics.beginGradientFill('linear', [0xFF0000, 0xFF], [1, 0.5], [0, 255],\n"
                  "                              new Matrix(1, 0, 0, 1, 10, 0));\n"
                  "box.graphics.drawPath(new <int>[1, 2, 2], new <Number>[0, 0, 4, 0, 4, 4], 'nonZero');\n"
                  "var child:Shape = new Shape(); child.x = 100; child.y = 50;\n"
                  "child.graphics.beginFill(0xFF00); child.graphics.drawRect(0, 0, 1, 1);\n"
                  "box.addChild(child);\n"
                  "trace(describe(box.graphics.readGraphicsData(false)));\n"
                  "trace(describe(box.graphics.readGraphicsData()));\n"
                  "var copy:Shape = new Shape(); copy.graphics.drawGraphicsData(a.graphics.readGraphicsData());\n"
                  "trace(describe(copy.graphics.readGraphicsData()));\n"),
              (Lines{"fill ff0000 0.498; path evenOdd 1,2,2,2,2 / 1,2,4,2,4,6.05,1,6.05,1,2; end",
                     "stroke 2 ff; path evenOdd 1,2 / 0,0,10,0; stroke NaN; end", "-1 true",
                     "gradient linear 4294901760,2130706687 0,255 10; path nonZero 1,2,2,2 / 0,0,4,0,4,4,0,0; end",
                     "gradient linear 4294901760,2130706687 0,255 10; path nonZero 1,2,2,2 / 0,0,4,0,4,4,0,0; end; "
                     "fill ff00 1.000; path evenOdd 1,2,2,2,2 / 100,50,101,50,101,51,100,51,100,50; end",
                     "fill ff0000 0.498; path evenOdd 1,2,2,2,2 / 1,2,4,2,4,6.05,1,6.05,1,2; end"}));
}

// A line drawn after drawTriangles starts where the paint starts it: at the
// pen, which the triangles leave where it was.
TEST_F(GraphicsScript, ReadGraphicsDataGoesOnFromThePenAfterTriangles) {
    // The triangle returns as a closed figure of four points. The line then needs a move of its
    // own to (5, 5), set before the triangles; had they moved the pen, the line would not start
    // there.
    EXPECT_EQ(run("var s:Shape = new Shape();\n"
                  "s.graphics.lineStyle(1, 0xFF); s.graphics.moveTo(5, 5);\n"
                  "s.graphics.drawTriangles(new <Number>[0, 0, 10, 0, 0, 10]);\n"
                  "s.graphics.lineTo(20, 20);\n"
                  "for each (var d:Object in s.graphics.readGraphicsData())\n"
                  "  if (d is GraphicsPath) trace(d.commands + ' / ' + d.data);\n"),
              (Lines{"1,2,2,2,1,2 / 0,0,10,0,0,10,0,0,5,5,20,20"}));
}

}  // namespace
}  // namespace tuvo

// The shader classes from ActionScript: data and precision, input types,
// the description of the byte code in the data's properties, the order of
// ShaderJob.start's checks, and kernels that jobs run into a BitmapData, a
// ByteArray and a Vector.<Number> and that shader filters apply; the
// expected values are computed by the script from the kernels' formulas.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux/player/PlatformPlayer.h"
#include "player/core/AppRuntime.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerEntry.h"
#include "player/core/PlayerVMCore.h"
#include "player/core/tests/HostTestSupport.h"
#include "player/image/tests/ShaderAssembler.h"
#include "player/movie/swf/tests/PythonOracle.h"

namespace tuvo {
namespace {

using Lines = std::vector<std::string>;
using test::floatRegister;

// Runs ActionScript in a launched player and compares the lines it traces with those expected.
class ShaderScript : public testing::LaunchedHost {
protected:
    void TearDown() override {
        // The base fixture takes its host down first, and only then is the heap shut down. Any
        // result but 0 from that shutdown fails the test, so each test here also checks the state
        // it leaves behind.
        LaunchedHost::TearDown();
        EXPECT_EQ(shutdownShellHeap(), 0u);
    }
    Lines run(const std::string& source) {
        // The base class name is required: this method hides the base's run, and an unqualified
        // call with a string would call itself without end. The imports come first so that each
        // script can name the shader, filter, geometry and byte array classes directly.
        return LaunchedHost::run("import zarvel.display.*;\nimport zarvel.events.*;\nimport zarvel.filters.*;\n"
                                 "import zarvel.geom.*;\nimport zarvel.utils.*;\n" +
                                 source);
    }
    // The player's queued script work of one frame, where finished jobs
    // complete.
    Lines queuedActions() {
        CorePlayer* player = host->player();
        // The queued work has to run inside enterPlayer. The lines traced by event handlers during
        // it are what the caller gets back; lines that an earlier run returned do not come again.
        enterPlayer(player, [&] { static_cast<PlayerVMCore*>(player->vmCore())->executeQueuedActions(); });
        return trace();
    }
};

// dst = src × amount (red, green, blue), amount a float3 with a default.
std::string tintKernel() {
    // Samples the pixel into register 3, multiplies its colour by amount in register 2 and moves
    // all four channels to the output, register 1. Alpha is never multiplied. Each arithmetic
    // instruction reads its destination as the first operand and overwrites it.
    test::ShaderAssembler a("tint");
    // The order of the chain matters, as metadata belongs to what was declared before it. The
    // vendor precedes every parameter and so describes the kernel, read as d.vendor, while
    // defaultValue and minValue follow amount and are read from d.amount. The default also becomes
    // the parameter's starting value.
    a.stringMetadata("vendor", "tests")
        .parameter(false, ShaderType::Float2, floatRegister(0), "xy", "_OutCoord")
        .parameter(false, ShaderType::Float3, floatRegister(2), "xyz", "amount")
        .floatMetadata("defaultValue", ShaderType::Float3, {0.5f, 1, 2})
        .floatMetadata("minValue", ShaderType::Float, {0})
        .parameter(true, ShaderType::Float4, floatRegister(1), "xyzw", "dst")
        .input(0, 4, "src")
        .op(shaderbc::SampleNearest, floatRegister(3), "xyzw", floatRegister(0), "xy", 0)
        .op(shaderbc::Multiply, floatRegister(3), "xyz", floatRegister(2), "xyz")
        .op(shaderbc::Move, floatRegister(1), "xyzw", floatRegister(3), "xyzw");
    // The result is ActionScript source text, which the tests paste in as the argument of new
    // Shader(...).
    return a.script();
}

// dst = (2x, y + 1, x·y) of the pixel centre (x, y).
std::string coordinateKernel() {
    // Takes no input, so its output depends only on position. The move spreads the centre as x, y,
    // x over the output; these become 2x, y + 1 and x·y in turn. The last product reads y from the
    // untouched register 0, since the output's own y has already had 1 added. Pixel (2, 1) has its
    // centre at (2.5, 1.5) and gives (5, 2.5, 3.75).
    test::ShaderAssembler a("coordinates");
    a.parameter(false, ShaderType::Float2, floatRegister(0), "xy", "_OutCoord")
        .parameter(true, ShaderType::Float3, floatRegister(1), "xyz", "dst")
        .load(floatRegister(2), "x", 2)
        .load(floatRegister(2), "y", 1)
        .op(shaderbc::Move, floatRegister(1), "xyz", floatRegister(0), "xyx")
        .op(shaderbc::Multiply, floatRegister(1), "x", floatRegister(2), "x")
        .op(shaderbc::Add, floatRegister(1), "y", floatRegister(2), "y")
        .op(shaderbc::Multiply, floatRegister(1), "z", floatRegister(0), "y");
    return a.script();
}

// Expects three numbers per pixel, row after row, and returns the length followed by the count of
// wrong pixels, so 7 by 3 pixels without an error give "63 0". Exact comparison is right here:
// centres end in .5 and their products in .25 or .75, which single precision holds without
// rounding at these sizes. The untyped values argument lets it take both a Vector and an Array.
const char* kCheckCoordinates =
    "function checkCoordinates(values:Object, w:int, h:int):String {\n"
    "  var bad:int = 0;\n"
    "  for (var i:int = 0; i < w * h; ++i) {\n"
    "    var x:Number = i % w + 0.5, y:Number = int(i / w) + 0.5;\n"
    "    if (values[3 * i] != 2 * x || values[3 * i + 1] != y + 1 || values[3 * i + 2] != x * y) ++bad;\n"
    "  }\n"
    "  return values.length + ' ' + bad;\n"
    "}\n";

// The one-byte program is enough for withCode.data to exist, so such a shader passes as one that
// has code until start tries to read it.
TEST_F(ShaderScript, ObjectsAndJobChecks) {
    // The errors of start follow its order of checks. No shader gives 2007 and a shader without
    // data 2171; then no target gives 2007, a string as target 2004, and a ByteArray with no width
    // or height given 2004. Only with a usable BitmapData as target does the unreadable code give
    // 2171, for a synchronous and an asynchronous start alike. A refused precisionHint leaves the
    // old one: 'FULL' fails because of its capitals and 'full' stays.
    EXPECT_EQ(run("var none:Shader = new Shader();\n"
                  "trace(none.data + ' ' + none.precisionHint);\n"
                  "var code:ByteArray = new ByteArray(); code.writeByte(1);\n"
                  "var withCode:Shader = new Shader(code);\n"
                  "trace((withCode.data is ShaderData) + ' ' + ShaderPrecision.FAST);\n"
                  "try { new ShaderData(null); } catch (e:TypeError) { trace(e.errorID); }\n"
                  "try { withCode.precisionHint = 'FULL'; } catch (e:ArgumentError) { trace(e.errorID + ' ' + withCode.precisionHint); }\n"
                  "withCode.precisionHint = 'fast'; trace(withCode.precisionHint);\n"
                  "var input:ShaderInput = new ShaderInput();\n"
                  "try { input.input = 'text'; } catch (e:ArgumentError) { trace(e.errorID); }\n"
                  "try { input.input = null; } catch (e:ArgumentError) { trace(e.errorID); }\n"
                  "input.input = new Vector.<Number>(); trace(input.input.length);\n"
                  "var job:ShaderJob = new ShaderJob();\n"
                  "trace(isNaN(job.progress));\n"
                  "try { job.start(); } catch (e:TypeError) { trace(e.errorID); }\n"
                  "job.shader = none;\n"
                  "try { job.start(); } catch (e:ArgumentError) { trace(e.errorID); }\n"
                  "job.shader = withCode;\n"
                  "try { job.start(); } catch (e:TypeError) { trace(e.errorID); }\n"
                  "job.target = 'x';\n"
                  "try { job.start(); } catch (e:ArgumentError) { trace(e.errorID); }\n"
                  "job.target = new ByteArray();\n"
                  "try { job.start(); } catch (e:ArgumentError) { trace(e.errorID); }\n"
                  "job.target = new BitmapData(4, 4);\n"
                  // Byte code that does not read (one truncated instruction)
                  // is no program.
                  "try { job.start(true); } catch (e:ArgumentError) { trace(e.errorID); }\n"
                  "try { job.start(); } catch (e:ArgumentError) { trace(e.errorID); }\n"),
              (Lines{"null full", "true fast", "2007", "2004 full", "fast", "2004", "2004", "0", "true", "2007",
                     "2171", "2007", "2004", "2004", "2171", "2171"}));
}

// Parameters and inputs are numbered separately: _OutCoord is parameter 0 and amount parameter 1,
// while src is input 0. The output dst is no property of the data at all, hence "undefined", and
// an input reads null until the script sets it.
TEST_F(ShaderScript, DataDescribesParametersInputsAndMetadata) {
    // minValue was declared as a single float although amount has three, and it reads back as the
    // single value 0. The value of amount equals its default because the script has not assigned
    // one.
    EXPECT_EQ(run("var d:ShaderData = new Shader(" + tintKernel() + ").data;\n"
                  "trace(d.name + ' ' + d.vendor);\n"
                  "trace(d.amount.type + ' ' + d.amount.index + ' ' + d.amount.value + ' ' + d.amount.defaultValue + ' ' + d.amount.minValue);\n"
                  "trace(d._OutCoord.type + ' ' + d._OutCoord.index + ' ' + (d.amount is ShaderParameter));\n"
                  "trace(d.src.channels + ' ' + d.src.index + ' ' + (d.src is ShaderInput) + ' ' + d.src.input);\n"
                  "trace(d.dst);\n"),
              (Lines{"tint tests", "float3 1 0.5,1,2 0.5,1,2 0", "float2 0 true", "4 0 true null", "undefined"}));
}

// One kernel reads a bitmap and writes a bitmap; the other writes plain numbers, once to a Vector
// and once to a ByteArray. The targets that are not bitmaps need their width and height from the
// job's constructor.
TEST_F(ShaderScript, JobsWriteBitmapsBytesAndNumbers) {
    // The test colours are multiples of 4, so halving green and quartering blue leaves no fraction
    // to round. Pixel 14 is (184, 248, 24) and must come out as (184, 124, 6). A finished job
    // refuses a second start with 2172. The ByteArray already holds one byte, yet ends at 252
    // bytes, 63 floats of 4, so output replaces the content and is not appended. The 2 by 2 input
    // of 4 channels needs 16 floats and is given none, hence 2004.
    EXPECT_EQ(run(std::string(kCheckCoordinates) +
                  "var tint:Shader = new Shader(" + tintKernel() + ");\n"
                  "var src:BitmapData = new BitmapData(5, 3, false);\n"
                  "for (var i:int = 0; i < 15; ++i) src.setPixel(i % 5, int(i / 5), (i * 68 % 256) << 16 | (i * 36 % 256) << 8 | (i * 20 % 256));\n"
                  "tint.data.src.input = src;\n"
                  "tint.data.amount.value = [1, 0.5, 0.25];\n"
                  "var out:BitmapData = new BitmapData(5, 3, true, 0);\n"
                  "var job:ShaderJob = new ShaderJob(tint, out);\n"
                  "job.start(true);\n"
                  "var bad:int = 0;\n"
                  "for (i = 0; i < 15; ++i) {\n"
                  "  var c:uint = src.getPixel(i % 5, int(i / 5));\n"
                  "  var want:uint = 0xFF000000 | (c >> 16 & 255) << 16 | (c >> 8 & 255) / 2 << 8 | (c & 255) / 4;\n"
                  "  if (out.getPixel32(i % 5, int(i / 5)) != want) ++bad;\n"
                  "}\n"
                  "trace('bitmap ' + bad + ' ' + job.progress);\n"
                  "try { job.start(true); } catch (e:ArgumentError) { trace(e.errorID); }\n"
                  "var coordinates:Shader = new Shader(" + coordinateKernel() + ");\n"
                  "var numbers:Vector.<Number> = new Vector.<Number>();\n"
                  "new ShaderJob(coordinates, numbers, 7, 3).start(true);\n"
                  "trace('vector ' + checkCoordinates(numbers, 7, 3));\n"
                  "var bytes:ByteArray = new ByteArray(); bytes.writeByte(9);\n"
                  "new ShaderJob(coordinates, bytes, 7, 3).start(true);\n"
                  "var read:Array = []; bytes.position = 0;\n"
                  "while (bytes.bytesAvailable) read.push(bytes.readFloat());\n"
                  "trace('bytes ' + bytes.length + ' ' + checkCoordinates(read, 7, 3));\n"
                  // The inputs' errors: none set, too few floats; sizes.
                  "tint.data.src.input = new Vector.<Number>();\n"
                  "tint.data.src.width = 2; tint.data.src.height = 2;\n"
                  "try { new ShaderJob(tint, out).start(true); } catch (e:ArgumentError) { trace('short ' + e.errorID); }\n"
                  "try { new ShaderJob(new Shader(" + tintKernel() + "), out).start(true); } catch (e:ArgumentError) { trace('unset ' + e.errorID); }\n"
                  "try { new ShaderJob(coordinates, numbers, 9000, 1).start(true); } catch (e:Error) { trace('large ' + e.errorID); }\n"),
              (Lines{"bitmap 0 1", "2172", "vector 63 0", "bytes 252 63 0", "short 2004", "unset 2004", "large 1000"}));
}

// The script never sets the kernel's src input; applyFilter supplies the source bitmap for it. The
// filter uses the amount set on the shader's data beforehand.
TEST_F(ShaderScript, AShaderFilterAppliesItsKernel) {
    // The channels step by 32, 28 and 24, so a quarter of red and half of blue are whole numbers.
    // Pixel (1, 1) is i = 5, or (160, 140, 120), which becomes (40, 140, 60), traced as 288c3c.
    // Each refused assignment leaves the property as it was: shader stays null and leftExtension
    // stays 0.
    EXPECT_EQ(run("var tint:Shader = new Shader(" + tintKernel() + ");\n"
                  "tint.data.amount.value = [0.25, 1, 0.5];\n"
                  "var src:BitmapData = new BitmapData(4, 2, false);\n"
                  "for (var i:int = 0; i < 8; ++i) src.setPixel(i % 4, int(i / 4), (i * 32) << 16 | (i * 28) << 8 | (i * 24));\n"
                  "var out:BitmapData = new BitmapData(4, 2, false, 0);\n"
                  "out.applyFilter(src, src.rect, new Point(0, 0), new ShaderFilter(tint));\n"
                  "var bad:int = 0;\n"
                  "for (i = 0; i < 8; ++i) {\n"
                  "  var c:uint = src.getPixel(i % 4, int(i / 4));\n"
                  "  if (out.getPixel(i % 4, int(i / 4)) != ((c >> 16 & 255) / 4 << 16 | (c >> 8 & 255) << 8 | (c & 255) / 2)) ++bad;\n"
                  "}\n"
                  "trace(bad + ' ' + out.getPixel(1, 1).toString(16));\n"
                  // The shader and the extension the filter accepts.
                  "var f:ShaderFilter = new ShaderFilter();\n"
                  "try { f.shader = null; } catch (e:TypeError) { trace(e.errorID); }\n"
                  "try { f.shader = new Shader(); } catch (e:ArgumentError) { trace(e.errorID + ' ' + f.shader); }\n"
                  "try { f.leftExtension = -1; } catch (e:RangeError) { trace(e.errorID + ' ' + f.leftExtension); }\n"
                  "f.topExtension = 3; trace(f.topExtension);\n"),
              (Lines{"0 288c3c", "2007", "2171 null", "2006 0", "3"}));
}

// The copies `filters` gives back keep their shaders (the same Shader
// objects) and extensions; a list replaced without shader filters gives
// none back.
TEST_F(ShaderScript, FilterCopiesKeepTheirShaders) {
    // The four extensions all differ, so a mix-up of sides would show. Each read of s.filters
    // makes new filter objects, which is why the two reads compare unequal, yet both refer to the
    // one Shader. The refused assignment is not undone: the blur and shader filters set before are
    // gone, the GlowFilter stands alone, and f after the bad entry is never reached.
    EXPECT_EQ(run("var tint:Shader = new Shader(" + tintKernel() + ");\n"
                  "var s:Sprite = new Sprite();\n"
                  "var f:ShaderFilter = new ShaderFilter(tint);\n"
                  "f.leftExtension = 2; f.rightExtension = 3; f.topExtension = 4; f.bottomExtension = 5;\n"
                  "s.filters = [new BlurFilter(), f];\n"
                  "var back:Array = s.filters;\n"
                  "trace(back.length + ' ' + (back[1].shader == tint) + ' ' + back[1].leftExtension + ' ' +\n"
                  "      back[1].rightExtension + ' ' + back[1].topExtension + ' ' + back[1].bottomExtension);\n"
                  "trace((s.filters[1] != back[1]) + ' ' + (s.filters[1].shader == tint));\n"
                  // A shader filter without a shader is refused where it
                  // stands in the list; what came before it stays.
                  "try { s.filters = [new GlowFilter(), new ShaderFilter(), f]; } catch (e:ArgumentError) { trace(e.errorID); }\n"
                  "trace(s.filters.length + ' ' + s.filters[0]);\n"),
              (Lines{"2 true 2 3 4 5", "true true", "2171", "1 [object GlowFilter]"}));
}

// The screen blend as a blend shader: dst = bg + fg − bg·fg over all four
// channels of the background (input 0) and the object (input 1).
std::string screenKernel() {
    // Multiplying overwrites its first operand, so the product is formed in a copy, register 4,
    // and both samples stay intact for the sum. The sum is completed before the product is
    // subtracted, the same order as in the numpy script, which matters because the results are
    // compared without tolerance. A red of 51 under one of 64 gives 51 + 64 - 12.8 = 102.2, stored
    // as 0x66.
    test::ShaderAssembler a("screen");
    a.parameter(false, ShaderType::Float2, floatRegister(0), "xy", "_OutCoord")
        .parameter(true, ShaderType::Float4, floatRegister(1), "xyzw", "dst")
        .input(0, 4, "background")
        .input(1, 4, "foreground")
        .op(shaderbc::SampleNearest, floatRegister(2), "xyzw", floatRegister(0), "xy", 0)
        .op(shaderbc::SampleNearest, floatRegister(3), "xyzw", floatRegister(0), "xy", 1)
        .op(shaderbc::Move, floatRegister(4), "xyzw", floatRegister(2), "xyzw")
        .op(shaderbc::Multiply, floatRegister(4), "xyzw", floatRegister(3), "xyzw")
        .op(shaderbc::Move, floatRegister(1), "xyzw", floatRegister(2), "xyzw")
        .op(shaderbc::Add, floatRegister(1), "xyzw", floatRegister(3), "xyzw")
        .op(shaderbc::Subtract, floatRegister(1), "xyzw", floatRegister(4), "xyzw");
    // As in the other kernels, this is script text to be placed inside new Shader(...).
    return a.script();
}

// The pixels of a 16 x 12 drawing of the scene below, as numpy computes
// them in single precision in the kernel's order: under the object the
// background's two colours (left, right; transparent below row 8), over it
// the object's two colours (rows 2-5 and 6-9 of columns 4-11) screened
// onto it; hex words, one line per row.
const char* const kScreenOracle = R"(
import numpy as np
W, H = 16, 12
def rgb(c): return np.array([(c >> 16) & 255, (c >> 8) & 255, c & 255, 255], dtype=np.float32)
bg = np.zeros((H, W, 4), dtype=np.float32)
bg[0:8, 0:8] = rgb(0x3366CC); bg[0:8, 8:16] = rgb(0xE0A010)
fg = np.zeros((H, W, 4), dtype=np.float32); has = np.zeros((H, W), dtype=bool)
fg[2:6, 4:12] = rgb(0x40C020); fg[6:10, 4:12] = rgb(0x8010F0); has[2:10, 4:12] = True
b = bg / np.float32(255); f = fg / np.float32(255)
out = (b + f) - (b * f)
a = np.clip(out[..., 3], 0, 1)
colours = np.minimum(np.maximum(out[..., :3], 0), a[..., None])
q = np.rint(np.concatenate([colours, a[..., None]], axis=2) * np.float32(255)).astype(np.uint32)
q = np.where(has[..., None], q, bg.astype(np.uint32))
for y in range(H):
    print(' '.join('%08x' % (int(q[y, x, 3]) << 24 | int(q[y, x, 0]) << 16 | int(q[y, x, 1]) << 8 | int(q[y, x, 2])) for x in range(W)))
)";

// A blend shader blends the object onto what lies under it through its
// kernel, exactly as numpy computes the kernel's formula; setting it sets
// the "shader" mode, and one without a program leaves the mode.
TEST_F(ShaderScript, ABlendShaderBlendsTheObjectOntoWhatLiesUnderIt) {
    // The script never assigns blendMode; the change to "shader" comes from setting blendShader,
    // and the refused empty shader in between leaves "normal". The object covers rows 2 to 9 while
    // the background ends after row 7, so two of its rows blend onto transparent pixels and keep
    // their own colour. toString(16) drops leading zeros, so each word is padded to eight digits
    // to match numpy's %08x; a transparent pixel would otherwise read "0".
    Lines traced = run("var box:Sprite = new Sprite();\n"
                       "var under:Shape = new Shape(); box.addChild(under);\n"
                       "under.graphics.beginFill(0x3366CC); under.graphics.drawRect(0, 0, 8, 8);\n"
                       "under.graphics.beginFill(0xE0A010); under.graphics.drawRect(8, 0, 8, 8);\n"
                       "var over:Shape = new Shape(); box.addChild(over);\n"
                       "over.graphics.beginFill(0x40C020); over.graphics.drawRect(4, 2, 8, 4);\n"
                       "over.graphics.beginFill(0x8010F0); over.graphics.drawRect(4, 6, 8, 4);\n"
                       "trace(over.blendMode);\n"
                       "try { over.blendShader = new Shader(); } catch (e:Error) { trace(e.errorID); }\n"
                       "trace(over.blendMode);\n"
                       "over.blendShader = new Shader(" + screenKernel() + ");\n"
                       "trace(over.blendMode);\n"
                       "var bd:BitmapData = new BitmapData(16, 12, true, 0);\n"
                       "bd.draw(box);\n"
                       "for (var y:int = 0; y < 12; ++y) {\n"
                       "  var row:Array = [];\n"
                       "  for (var x:int = 0; x < 16; ++x) {\n"
                       "    var h:String = bd.getPixel32(x, y).toString(16);\n"
                       "    while (h.length < 8) h = '0' + h;\n"
                       "    row.push(h);\n"
                       "  }\n"
                       "  trace(row.join(' '));\n"
                       "}\n");
    // Four lines about the mode and the error, then one per bitmap row. This must be an assertion,
    // since the next check indexes the first four lines directly.
    ASSERT_EQ(traced.size(), 4u + 12u);
    EXPECT_EQ((Lines{traced[0], traced[1], traced[2], traced[3]}), (Lines{"normal", "2007", "normal", "shader"}));
    bool ok = false;
    // The numpy script runs in the system Python, so that interpreter must have numpy. If the
    // script fails the test stops here, because there would be nothing to compare with.
    std::vector<uint8_t> oracle = test::runPython(kScreenOracle, {}, &ok, test::kSystemPython);
    ASSERT_TRUE(ok);
    std::string expected(oracle.begin(), oracle.end());
    std::string ours;
    // Starts after the four lines about the mode. Python's print ends every row with a newline, so
    // each traced row gets one too and the two texts can be compared as a whole.
    for (size_t i = 4; i < traced.size(); ++i)
        ours += traced[i] + "\n";
    EXPECT_EQ(ours, expected);
}

// An asynchronous job runs on a thread of its own; its "complete" comes
// with the player's queued work once it has finished. A canceled job
// before it completes without an event.
TEST_F(ShaderScript, AsynchronousJobsCompleteOnAThreadAndDispatch) {
    // Right after start the progress and the length of v are both 0: numbers arrive in the target
    // only when the job completes, not while its thread is still computing. The canceled job is
    // given a handler that traces, so an event from it would add a line and break the comparison
    // below.
    EXPECT_EQ(run(std::string(kCheckCoordinates) +
                  "var coordinates:Shader = new Shader(" + coordinateKernel() + ");\n"
                  "var canceled:Vector.<Number> = new Vector.<Number>();\n"
                  "var first:ShaderJob = new ShaderJob(coordinates, canceled, 300, 200);\n"
                  "first.addEventListener('complete', function(e:ShaderEvent):void { trace('canceled job completed'); });\n"
                  "first.start(); first.cancel();\n"
                  "var v:Vector.<Number> = new Vector.<Number>();\n"
                  "var job:ShaderJob = new ShaderJob(coordinates, v, 40, 30);\n"
                  "job.addEventListener('complete', function(e:ShaderEvent):void {\n"
                  "  trace('complete ' + (e.vector == v) + ' ' + e.bitmapData + ' ' + job.progress + ' ' + checkCoordinates(v, 40, 30) + ' ' + canceled.length);\n"
                  "});\n"
                  "job.start();\n"
                  "trace('started ' + job.progress + ' ' + v.length);\n"),
              (Lines{"started 0 0"}));
    Lines done;
    // Stops at the first traced line and gives up after 5000 tries, so a job that never finishes
    // leaves done empty and fails the check instead of hanging the test.
    for (int i = 0; i < 5000 && done.empty(); ++i) {
        // The completion event is dispatched in here, so the loop has to keep running the queued
        // work; waiting for the thread alone would never bring the event.
        done = queuedActions();
        if (done.empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The event carries the very Vector given as target and a null bitmapData. 40 by 30 pixels of
    // three numbers make 3600, none of them wrong, and the last 0 is the length of the canceled
    // job's target, which was never filled.
    EXPECT_EQ(done, (Lines{"complete true null 1 3600 0 0"}));
}

}  // namespace
}  // namespace tuvo

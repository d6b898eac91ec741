// Matrix3D from ActionScript on a launched player: construction and raw
// data, rows and columns, rotations, scales, decompose and recompose with
// their errors, and vector transforms.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/linux/player/PlatformPlayer.h"
#include "player/core/AppRuntime.h"
#include "player/core/CorePlayer.h"
#include "player/core/tests/HostTestSupport.h"

namespace tuvo {
namespace {

using Lines = std::vector<std::string>;

class Matrix3DScript : public testing::LaunchedHost {
protected:
    void TearDown() override {
        LaunchedHost::TearDown();
        EXPECT_EQ(shutdownShellHeap(), 0u);
    }
    Lines run(const std::string& source) {
        return LaunchedHost::run("import zarvel.geom.*;\n"
                                 "function r(v:Number):Number { return Math.round(v * 10000) / 10000; }\n"
                                 "function show(v:Vector3D):String { return r(v.x) + ',' + r(v.y) + ',' + r(v.z) + ',' + r(v.w); }\n" +
                                 source);
    }
};

TEST_F(Matrix3DScript, RawDataRowsAndColumns) {
    EXPECT_EQ(run("var fifteen:Vector.<Number> = new Vector.<Number>(15);\n"
                  "var m:Matrix3D = new Matrix3D(fifteen);\n"
                  "trace(m.rawData.join(','));\n"
                  "m.rawData = fifteen;\n"
                  "trace(m.rawData[0] + ' ' + m.determinant);\n"
                  "var sixteen:Vector.<Number> = new Vector.<Number>(16);\n"
                  "try { m.copyRawDataFrom(sixteen, 1); } catch (e:ArgumentError) { trace(e.errorID); }\n"
                  "var out:Vector.<Number> = new Vector.<Number>();\n"
                  "m.copyRawDataTo(out, 4);\n"
                  "trace(out.length + ' ' + out[4] + ' ' + out[9]);\n"
                  "var v:Vector3D = new Vector3D();\n"
                  "try { m.copyRowTo(4, v); } catch (e:ArgumentError) { trace(e.errorID); }\n"
                  "var n:Matrix3D = new Matrix3D(Vector.<Number>([1,2,3,4, 5,6,7,8, 9,10,11,12, 13,14,15,16]));\n"
                  "n.copyRowTo(1, v); trace(show(v));\n"
                  "n.copyColumnTo(2, v); trace(show(v));\n"
                  "m.appendScale(1, 1, 1); m.rawData = Vector.<Number>([1,0,0,2, 0,1,0,0, 0,0,1,0, 0,0,0,2]);\n"
                  "m.appendTranslation(1, 2, 3); trace(m.position);\n"
                  "try { m.appendScale(1, 0, 1); } catch (e:ArgumentError) { trace(e.errorID); }\n"
                  "try { m.append(null); } catch (e:TypeError) { trace(e.errorID); }\n"),
              (Lines{"1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1", "1 1", "2004", "20 1 1", "2004", "2,6,10,14",
                     "9,10,11,12", "Vector3D(1, 2, 3)", "2183", "2007"}));
}

TEST_F(Matrix3DScript, RotationsInversionAndTransforms) {
    EXPECT_EQ(run("var m:Matrix3D = new Matrix3D();\n"
                  "m.appendRotation(90, Vector3D.Z_AXIS);\n"
                  "trace(show(m.transformVector(new Vector3D(1, 0, 0))));\n"
                  "var p:Matrix3D = new Matrix3D();\n"
                  "p.appendRotation(90, Vector3D.Z_AXIS, new Vector3D(1, 0, 0));\n"
                  "trace(show(p.transformVector(new Vector3D(1, 0, 0))) + ' ' + show(p.deltaTransformVector(new Vector3D(1, 0, 0))));\n"
                  "var z:Matrix3D = new Matrix3D(Vector.<Number>([1,0,0,0, 0,0,0,0, 0,0,1,0, 0,0,0,1]));\n"
                  "trace(z.invert() + ' ' + z.rawData.join(','));\n"
                  "var s:Matrix3D = new Matrix3D(); s.appendScale(2, 4, 8); s.appendTranslation(1, 1, 1);\n"
                  "trace(s.invert() + ' ' + show(s.transformVector(new Vector3D(3, 5, 9))));\n"
                  "var vout:Vector.<Number> = new Vector.<Number>();\n"
                  "m.transformVectors(Vector.<Number>([1, 0, 0, 0, 1, 0, 7]), vout);\n"
                  "trace(vout.length + ' ' + vout.map(function(x:Number, i:int, v:Object):Number { return r(x); }).join(','));\n"),
              (Lines{"0,1,0,1", "1,0,0,1 0,1,0,0", "false 1,0,0,0,0,0,0,0,0,0,1,0,0,0,0,1", "true 1,1,1,1",
                     "6 0,1,0,-1,0,0"}));
}

TEST_F(Matrix3DScript, DecomposeRecomposeAndStyles) {
    EXPECT_EQ(run("var m:Matrix3D = new Matrix3D();\n"
                  "var parts:Vector.<Vector3D> = Vector.<Vector3D>([new Vector3D(5, 6, 7), new Vector3D(0.1, 0.2, 0.3), new Vector3D(2, 2, 2)]);\n"
                  "trace(m.recompose(parts));\n"
                  "var d:Vector.<Vector3D> = m.decompose();\n"
                  "trace(show(d[0]) + ' ' + show(d[1]) + ' ' + show(d[2]));\n"
                  "try { m.decompose('EULER'); } catch (e:Error) { trace(e.errorID); }\n"
                  "try { m.recompose(Vector.<Vector3D>([new Vector3D(), new Vector3D(0, 0, 0, 0.5), new Vector3D(1, 1, 1)]), Orientation3D.QUATERNION); } catch (e:ArgumentError) { trace(e.errorID); }\n"
                  "trace(m.recompose(Vector.<Vector3D>([new Vector3D(), new Vector3D()])));\n"
                  "var q:Vector.<Vector3D> = m.decompose(Orientation3D.QUATERNION);\n"
                  "var back:Matrix3D = new Matrix3D(); back.recompose(q, Orientation3D.QUATERNION);\n"
                  "trace(show(back.transformVector(new Vector3D(1, 2, 3))) == show(m.transformVector(new Vector3D(1, 2, 3))));\n"
                  "try { m.decomposeToOutput('eulerAngles', Vector.<Vector3D>([new Vector3D()])); } catch (e:ArgumentError) { trace(e.errorID); }\n"
                  "var a:Matrix3D = new Matrix3D(); a.appendScale(3, 3, 3);\n"
                  "var b:Matrix3D = new Matrix3D(); b.appendRotation(90, Vector3D.Y_AXIS); b.appendTranslation(4, 0, 0);\n"
                  "var i:Matrix3D = Matrix3D.interpolate(a, b, 2);\n"
                  "trace(show(i.transformVector(new Vector3D(1, 0, 0))));\n"
                  "trace(show(Matrix3D.interpolate(a, b, 0).transformVector(new Vector3D(1, 0, 0))));\n"),
              (Lines{"true", "5,6,7,0 0.1,0.2,0.3,0 2,2,2,0", "2187", "2004", "false", "true", "1508",
                     "4,0,-1,1", "1,0,0,1"}));
}

}  // namespace
}  // namespace tuvo

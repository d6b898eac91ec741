// PerspectiveProjection and Utils3D from ActionScript: the free
// projection's defaults, field of view and focal length each way, their
// errors, and projecting points through a matrix.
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

class ProjectionScript : public testing::LaunchedHost {
protected:
    void TearDown() override {
        LaunchedHost::TearDown();
        EXPECT_EQ(shutdownShellHeap(), 0u);
    }
    Lines run(const std::string& source) {
        return LaunchedHost::run("import zarvel.geom.*;\n"
                                 "function r(v:Number):Number { return Math.round(v * 1000) / 1000; }\n" + source);
    }
};

TEST_F(ProjectionScript, FieldOfViewAndFocalLength) {
    EXPECT_EQ(run("var p:PerspectiveProjection = new PerspectiveProjection();\n"
                  "trace(r(p.fieldOfView) + ' ' + p.projectionCenter + ' ' + r(p.focalLength));\n"
                  "for each (var bad:Number in [0, 180, NaN, -5]) {\n"
                  "  try { p.fieldOfView = bad; } catch (e:ArgumentError) { trace(e.errorID + ' ' + r(p.fieldOfView)); }\n"
                  "}\n"
                  "p.fieldOfView = 179.9; trace(r(p.fieldOfView));\n"
                  "p.fieldOfView = 90; trace(r(p.focalLength));\n"
                  "p.focalLength = 250; trace(r(p.fieldOfView));\n"
                  "for each (var f:Number in [0, -1, Infinity]) {\n"
                  "  try { p.focalLength = f; } catch (e:ArgumentError) { trace(e.errorID); }\n"
                  "}\n"
                  "try { p.projectionCenter = null; } catch (e:TypeError) { trace(e.errorID); }\n"
                  "p.projectionCenter = new Point(10, 20); trace(p.projectionCenter);\n"),
              (Lines{"55 (x=250, y=250) 480.246", "2182 55", "2182 55", "2182 55", "2182 55", "179.9", "250", "90",
                     "2186", "2186", "2186", "2007", "(x=10, y=20)"}));
}

TEST_F(ProjectionScript, ProjectingPoints) {
    EXPECT_EQ(run("var m:Matrix3D = new Matrix3D(Vector.<Number>([1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,2]));\n"
                  "var v:Vector3D = Utils3D.projectVector(m, new Vector3D(2, 4, 6, 9));\n"
                  "trace(v.x + ' ' + v.y + ' ' + v.z + ' ' + v.w);\n"
                  "var projected:Vector.<Number> = new Vector.<Number>();\n"
                  "var uvts:Vector.<Number> = new Vector.<Number>();\n"
                  "Utils3D.projectVectors(m, Vector.<Number>([2, 4, 6, 8, 10, 12, 99]), projected, uvts);\n"
                  "trace(projected.join(',') + ' ' + uvts.join(','));\n"
                  "try { Utils3D.projectVector(null, v); } catch (e:TypeError) { trace(e.errorID); }\n"
                  "var from:Matrix3D = new Matrix3D(); from.appendScale(2, 2, 2); from.appendTranslation(1, 2, 3);\n"
                  "var t:Matrix3D = Utils3D.pointTowards(0, from, new Vector3D(0, 0, 10));\n"
                  "trace(t.rawData.join(','));\n"),
              (Lines{"1 2 3 2", "1,2,4,5 0,0,0.5,0,0,0.5", "2007", "1,0,0,0,0,1,0,0,0,0,1,0,1,2,3,1"}));
}

}  // namespace
}  // namespace tuvo

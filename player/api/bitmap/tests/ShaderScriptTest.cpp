// The shader classes from ActionScript: data and precision, input types,
// and the order of ShaderJob.start's checks, which always end at the
// missing kernel program (ArgumentError 2171).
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

class ShaderScript : public testing::LaunchedHost {
protected:
    void TearDown() override {
        LaunchedHost::TearDown();
        EXPECT_EQ(shutdownShellHeap(), 0u);
    }
    Lines run(const std::string& source) {
        return LaunchedHost::run("import zarvel.display.*;\nimport zarvel.utils.*;\n" + source);
    }
};

TEST_F(ShaderScript, ObjectsAndJobChecks) {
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
                  "try { job.start(true); } catch (e:ArgumentError) { trace(e.errorID); }\n"
                  "try { job.start(); } catch (e:ArgumentError) { trace(e.errorID); }\n"),
              (Lines{"null full", "true fast", "2007", "2004 full", "fast", "2004", "2004", "0", "true", "2007",
                     "2171", "2007", "2004", "2004", "2171", "2171"}));
}

}  // namespace
}  // namespace tuvo

// A throwaway application directory and a headless launch of it, for the
// host and player tests.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/linux/port/PlatformClock.h"
#include "platform/linux/player/PlatformPlayer.h"
#include "platform/linux/shell/ShellHeap.h"
#include "player/core/AppRuntime.h"

namespace tuvo::testing {

// A temporary directory holding META-INF/TUVO/application.xml; removed at
// the end.
class TempApplication {
public:
    explicit TempApplication(const std::string& descriptor = defaultDescriptor()) {
        char pattern[] = "/tmp/tuvo-app-XXXXXX";
        path = mkdtemp(pattern);
        mkdir((path + "/META-INF").c_str(), 0700);
        mkdir((path + "/META-INF/TUVO").c_str(), 0700);
        std::ofstream(path + "/META-INF/TUVO/application.xml") << descriptor;
    }
    ~TempApplication() { std::system(("rm -rf '" + path + "'").c_str()); }
    void write(const std::string& relative, const std::string& bytes) const {
        std::ofstream(path + "/" + relative, std::ios::binary) << bytes;
    }
    static std::string defaultDescriptor() {
        return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
               "<application xmlns=\"http://ns.korvani.com/tuvo/application/51.1\">\n"
               "  <id>com.example.empty</id>\n  <filename>Empty</filename>\n"
               "  <versionNumber>1.0.0</versionNumber>\n"
               "  <initialWindow><content>main.swf</content><renderMode>cpu</renderMode></initialWindow>\n"
               "</application>\n";
    }
    LaunchOptions options() const {
        LaunchOptions o;
        o.applicationDirectory = path;
        o.contentPath = "main.swf";
        o.dataDirectory = path + "/data";
        o.applicationId = "com.example.empty";
        o.headless = true;
        return o;
    }
    std::string path;
};

}  // namespace tuvo::testing

#include <memory>
#include <vector>

#include "tools/as3c/Compiler.h"
#include "vm/exec/CompiledBlock.h"
#include "vm/exec/ExecCore.h"

namespace tuvo {
BuiltinBlock builtinBlock();
BuiltinBlock playerBlock();
}  // namespace tuvo

namespace tuvo::testing {

// A program compiled against the builtin and player blocks, kept with its
// record (all methods interpreted) for as long as the holder lives. The
// record leaves the table of live records with it, so a core torn down
// later does not walk a freed record.
struct CompiledProgram {
    CompiledProgram() = default;
    CompiledProgram(const CompiledProgram&) = delete;
    CompiledProgram& operator=(const CompiledProgram&) = delete;
    ~CompiledProgram() {
        if (record)
            releaseCompiledRecord(record.get());
    }
    std::vector<uint8_t> bytes;
    std::unique_ptr<aotInfoRecord> record;
    std::string errors;
};

inline std::unique_ptr<CompiledProgram> compileProgram(const std::string& source,
                                                        const as3c::CompileOptions& options = {}) {
    auto program = std::make_unique<CompiledProgram>();
    std::vector<as3c::DependencyBlock> deps;
    for (BuiltinBlock b : {builtinBlock(), playerBlock()})
        deps.push_back({"", std::vector<uint8_t>(b.record->abcBytes, b.record->abcBytes + b.record->abcLength)});
    as3c::Diagnostics diags;
    if (!as3c::compileProgram({{"program.as", source}}, deps, program->bytes, diags, options)) {
        for (const std::string& m : diags.messages())
            program->errors += m + "\n";
        return program;
    }
    program->record = std::make_unique<aotInfoRecord>();
    program->record->abcBytes = program->bytes.data();
    program->record->abcLength = program->bytes.size();
    return program;
}

}  // namespace tuvo::testing

namespace tuvo::testing {

// A headless host launched on a virtual clock, with the security context of
// its main movie made: the base of the tests that run compiled programs in
// the player.
class LaunchedHost : public ::testing::Test {
protected:
    void SetUp() override {
        setPlatformClock(&clock);
        host = AppRuntime::instance();
        ASSERT_TRUE(host->launch(app.options()));
        ASSERT_NE(host->createMovieSecurityContext("app:/main.swf"), nullptr);
    }
    void TearDown() override {
        AppRuntime::destroyInstance();
        setPlatformClock(nullptr);
        programs.clear();
    }
    // The trace lines written since the last call.
    std::vector<std::string> trace() {
        return static_cast<PlatformPlayer*>(host->player())->linuxPlatform().takeTrace();
    }
    // Compiles and runs a program; its trace lines. The program is kept
    // until the test ends: later programs may call functions it left behind.
    std::vector<std::string> run(const std::string& source) {
        programs.push_back(compileProgram(source));
        CompiledProgram* program = programs.back().get();
        EXPECT_TRUE(program->record) << program->errors;
        if (!program->record)
            return {};
        host->runBlock(program->record.get());
        return trace();
    }

    VirtualClock clock{1.7e12};
    TempApplication app;
    AppRuntime* host = nullptr;
    std::vector<std::unique_ptr<CompiledProgram>> programs;
};

// A script expression that makes a ByteArray of the bytes.
inline std::string byteArrayOf(const std::vector<uint8_t>& bytes) {
    std::string list;
    for (uint8_t b : bytes)
        list += (list.empty() ? "" : ",") + std::to_string(b);
    return "(function():ByteArray { var b:ByteArray = new ByteArray(); for each (var x:int in [" + list +
           "]) b.writeByte(x); return b; })()";
}

// The lines of a log file the player wrote (each ends with CR LF); none
// when there is no file.
inline std::vector<std::string> logFileLines(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> lines;
    for (size_t start = 0, end; (end = all.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(all.substr(start, end - start));
    return lines;
}

}  // namespace tuvo::testing

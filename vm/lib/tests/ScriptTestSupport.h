// Runs ActionScript programs on the real builtin block inside a test: the
// program is compiled with as3c against the builtin block (so typed calls
// bind to the AS3 methods), loaded into a domain of its own and run; what
// it collects in its global `out` (one line per p(...) call) is the result.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "tools/as3c/Compiler.h"
#include "vm/core/CatchFrame.h"
#include "vm/core/String.h"
#include "vm/core/TextWriter.h"
#include "vm/exec/AbcEnvironment.h"
#include "vm/exec/CompiledBlock.h"
#include "vm/exec/ExecCore.h"
#include "vm/exec/MethodEnv.h"
#include "vm/exec/ScriptDomain.h"
#include "vm/exec/ScriptObject.h"
#include "vm/exec/Toplevel.h"
#include "vm/exec/Traits.h"
#include "vm/gc/RootRegion.h"
#include "vm/gc/tests/GCTestSupport.h"

namespace tuvo {
BuiltinBlock builtinBlock();
}

namespace tuvo::test {

// p(x) appends String(x) and a newline to out; attempt(f) runs f and
// reports what it throws as "<class name> <id>".
inline const char* kScriptPrelude =
    "package {\n"
    "public var out:String = \"\";\n"
    "public function p(x:*):void { out = out + String(x) + \"\\n\"; }\n"
    "public function attempt(f:Function):void {\n"
    "    try { f(); } catch (e:Error) { p(e.name + \" \" + e.errorID); }\n"
    "}\n"
    "}\n";

class ScriptTest : public GCTest {
protected:
    void SetUp() override {
        GCTest::SetUp();
        gc->setVerification(true);
        core = new ExecCore(gc);
        root = std::make_unique<RootRegion>(gc, held, sizeof held);
        BuiltinBlock block = builtinBlock();
        builtinBytes.assign(block.record->abcBytes, block.record->abcBytes + block.record->abcLength);
        CatchFrame frame(core);
        try {
            core->initBuiltinPool(block);
            toplevel = core->initToplevel();
            held[0] = toplevel;
            parentDomain = core->builtinScriptDomain();
            parentEnv = toplevel->abcEnv()->domainEnv();
        } catch (ScriptThrow& thrown) {
            frame.beginCatch(thrown);
            FAIL() << "the builtin block does not boot";
        }
    }
    void TearDown() override {
        root.reset();
        delete core;
        for (auto& r : records)
            releaseCompiledRecord(r.get());
        GCTest::TearDown();
    }

    static std::string utf8(String* s) {
        if (!s)
            return "null";
        TextBuffer buffer(gcOf(s));
        TextWriter w(&buffer);
        w.writeString(s);
        return buffer.text();
    }

    // Compiles source against the builtin block and the blocks compiled so
    // far, loads it into a new child domain and runs its main script.
    // Empty, or a text saying what failed.
    std::string load(const std::string& name, const std::string& source, ScriptEnv** mainOut) {
        blocks.emplace_back();
        std::vector<uint8_t>& bytes = blocks.back();
        as3c::Diagnostics diags;
        std::vector<as3c::DependencyBlock> deps{{"builtin.abc", builtinBytes}};
        for (size_t k = 0; k + 1 < blocks.size(); ++k)
            if (!blocks[k].empty())
                deps.push_back({"block" + std::to_string(k) + ".abc", blocks[k]});
        if (!as3c::compileProgram({{name, source}}, deps, bytes, diags)) {
            std::string text = "compile error:";
            for (const std::string& m : diags.messages())
                text += "\n" + m;
            return text;
        }
        records.push_back(std::make_unique<aotInfoRecord>());
        aotInfoRecord* record = records.back().get();
        record->abcBytes = bytes.data();
        record->abcLength = bytes.size();
        CatchFrame frame(core);
        try {
            ScriptDomain* domain = ScriptDomain::create(core->loader(), parentDomain);
            ScriptDomainEnv* denv = ScriptDomainEnv::create(core->loader(), domain, parentEnv);
            ScriptEnv* main = core->handleActionBlock(record, toplevel, domain, denv);
            held[1 + heldCount % 3] = main;
            parentDomain = domain;
            parentEnv = denv;
            held[4 + heldCount % 3] = denv;
            ++heldCount;
            *mainOut = main;
            main->initGlobal();
            return std::string();
        } catch (ScriptThrow& thrown) {
            frame.beginCatch(thrown);
            ScriptValue v = frame.exception()->value();
            std::string text = "uncaught ";
            if (ScriptObject* o = asObject(v)) {
                text += utf8(o->traits()->name());
                text += " " + utf8(core->valueToString(toplevel->getPublicProperty(v, core->internStringLatin1("message"))));
            } else {
                text += utf8(core->valueToString(v));
            }
            return text;
        }
    }

    // The program's out, or what failed.
    std::string run(const std::string& program) {
        if (!prelude) {
            std::string failed = load("prelude.as", kScriptPrelude, &prelude);
            if (!failed.empty())
                return "prelude: " + failed;
            held[7] = prelude;
        }
        ScriptEnv* main = nullptr;
        std::string failed = load("test.as", program, &main);
        std::string out = utf8(core->valueToString(
            toplevel->getPublicProperty(prelude->global()->toValue(), core->internStringLatin1("out"))));
        return failed.empty() ? out : out + failed;
    }

    ExecCore* core = nullptr;
    Toplevel* toplevel = nullptr;
    void* held[8] = {};
    uint32_t heldCount = 0;
    ScriptEnv* prelude = nullptr;
    ScriptDomain* parentDomain = nullptr;
    ScriptDomainEnv* parentEnv = nullptr;
    std::unique_ptr<RootRegion> root;
    std::vector<uint8_t> builtinBytes;
    std::deque<std::vector<uint8_t>> blocks;  // pools read their bytes in place
    std::vector<std::unique_ptr<aotInfoRecord>> records;
};

}  // namespace tuvo::test

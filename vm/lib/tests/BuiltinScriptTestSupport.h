// Runs ActionScript programs on the real builtin block: the block boots into
// a Toplevel, each program is compiled strictly against it by as3c and run
// by the interpreter. A program reports through the global `out` (a String
// it appends to); run answers it, or the text of an uncaught error.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "tools/as3c/Compiler.h"
#include "vm/core/String.h"
#include "vm/exec/AbcEnvironment.h"
#include "vm/exec/tests/ObjectModelTestSupport.h"

namespace tuvo {
BuiltinBlock builtinBlock();
}

namespace tuvo::test {

// The lines of a program's output, without their line feeds.
inline std::vector<std::string> textLines(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

class BuiltinScriptTest : public ObjectModelTest {
protected:
    void SetUp() override {
        ObjectModelTest::SetUp();
        // Programs here handle large texts: the collector's verification
        // after every marking step would dominate their run time.
        gc->setVerification(false);
        core->setStackLimit(reinterpret_cast<uintptr_t>(__builtin_frame_address(0)) - 512 * 1024);
        BuiltinBlock block = builtinBlock();
        builtin.name = "builtin.abc";
        builtin.bytes.assign(block.record->abcBytes, block.record->abcBytes + block.record->abcLength);
        kept.assign(64, nullptr);
        keptCount = 0;
        keptRoot = new StackLikeRoot(gc, kept.data(), kept.size() * sizeof(void*));
        ScriptValue failure = thrown([&] {
            core->initBuiltinPool(block);
            toplevel = hold(core->initToplevel());
        });
        ASSERT_EQ(failure, 0u) << "the builtin block does not boot";
    }

    void TearDown() override {
        delete keptRoot;
        keptRoot = nullptr;
        ObjectModelTest::TearDown();
    }

    // Keeps a counted object (a script object, a string) alive for the
    // test: its root pins it the way the stack does, so no reap of the
    // zero count table frees it.
    template <class T>
    T* keep(T* object) {
        kept.at(keptCount++) = object;
        return object;
    }

    // The code context programs run with (null: the core's defaults), and
    // the main script of the last program run.
    CodeContext* codeContext = nullptr;
    ScriptEnv* lastScript = nullptr;

    // The program's `out`, or "compile error", or the uncaught error as
    // "ClassName id" (for errors) or its text.
    std::string run(const std::string& source) {
        std::string program = "var out:String = \"\";\nfunction p(v:*):void { out += v + \"\\n\"; }\n" + source;
        auto& lb = *blocks.emplace_back(std::make_unique<LoadedBlock>());
        as3c::Diagnostics diags;
        if (!as3c::compileProgram({{"test.as", program}}, {builtin}, lb.bytes, diags)) {
            std::string text;
            for (const std::string& m : diags.messages())
                text += m + "\n";
            ADD_FAILURE() << "does not compile:\n" << source << "\n" << text;
            return "compile error";
        }
        lb.record = std::make_unique<aotInfoRecord>();
        lb.record->abcBytes = lb.bytes.data();
        lb.record->abcLength = lb.bytes.size();
        ScriptDomain* domain = hold(ScriptDomain::create(core->loader(), core->builtinScriptDomain()));
        ScriptDomainEnv* denv =
            hold(ScriptDomainEnv::create(core->loader(), domain, toplevel->abcEnv()->domainEnv()));
        ScriptEnv* env = nullptr;
        ScriptValue failure = thrown([&] {
            env = hold(core->handleActionBlock(lb.record.get(), toplevel, domain, denv, nullptr, 0, codeContext));
            lastScript = env;
            env->initGlobal();
        });
        if (failure)
            return isObjectValue(failure) ? errorOf(failure) : utf8(core->valueToString(failure));
        std::string out;
        ScriptValue readFailure = thrown([&] {
            ScriptObject* g = env->global();
            AbcPool* pool = env->abcEnv()->pool();
            for (uint32_t i = 1; i < pool->namespaceCount(); ++i) {
                Multiname m(pool->namespaceAt(i), s("out"));
                if (toplevel->hasProperty(g->toValue(), m, g->dispatchTable()))
                    out = utf8(core->valueToString(toplevel->getProperty(g->toValue(), m, g->dispatchTable())));
            }
        });
        return readFailure ? "(cannot read out)" : out;
    }

    // Standard output of a python3 program (an oracle of the tests); the
    // program holds no single quotes.
    static std::string python(const std::string& program) { return shell("python3 -c '" + program + "'"); }
    // Standard output of a node program, with the globally installed
    // packages reachable; the program holds no single quotes.
    static std::string node(const std::string& program) {
        return shell("NODE_PATH=\"$(npm root -g)\" node -e '" + program + "'");
    }
    static std::string shell(const std::string& command) {
        FILE* pipe = popen(command.c_str(), "r");
        if (!pipe)
            return "(" + command.substr(0, 20) + " failed)";
        std::string out;
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
            out.append(buffer, n);
        pclose(pipe);
        return out;
    }

    as3c::DependencyBlock builtin;
    std::vector<void*> kept;
    size_t keptCount = 0;
    StackLikeRoot* keptRoot = nullptr;
    std::vector<std::unique_ptr<LoadedBlock>> blocks;
};

}  // namespace tuvo::test

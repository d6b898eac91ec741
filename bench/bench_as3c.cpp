// Compile time of the ActionScript compiler on a generated source of 50,000
// lines (many classes with fields, accessors and methods full of loops,
// conditions, calls and string work). Reports lines per second.

#include "tools/as3c/Compiler.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

std::string generateSource(int targetLines, int* linesOut) {
    std::string s;
    int lines = 0;
    auto line = [&](const std::string& l) {
        s += l;
        s += '\n';
        lines++;
    };
    line("package bench {");
    for (int c = 0; lines < targetLines - 2; c++) {
        std::string name = "C" + std::to_string(c);
        bool derived = c % 3 != 0;
        std::string base = derived ? " extends C" + std::to_string(c - 1) : "";
        std::string ov = derived ? "override " : "";
        line("    public class " + name + base + " {");
        line("        private var count:int = " + std::to_string(c) + ";");
        if (!derived)
            line("        protected var label:String = \"" + name + "\";");
        line("        public static var instances:int = 0;");
        line("        public function " + name + "() {");
        line("            super();");
        line("            instances++;");
        line("        }");
        line("        " + ov + "public function get size():int { return count * 2; }");
        line("        " + ov + "public function set size(v:int):void { count = v / 2; }");
        for (int m = 0; m < 6; m++) {
            std::string mn = "work" + std::to_string(m);
            line("        " + ov + "public function " + mn + "(n:int, text:String = \"x\", ...rest):String {");
            line("            var out:String = \"\";");
            line("            var total:Number = 0;");
            line("            for (var i:int = 0; i < n; i++) {");
            line("                if (i % 3 == 0) {");
            line("                    total += i * 1.5;");
            line("                } else if (i % 3 == 1) {");
            line("                    out += text + i;");
            line("                } else {");
            line("                    continue;");
            line("                }");
            line("            }");
            line("            var list:Array = [1, 2, 3, n, total];");
            line("            for each (var v:* in list) total += Number(v);");
            line("            switch (n) {");
            line("                case 0: out = \"zero\"; break;");
            line("                case 1: out = \"one\"; break;");
            line("                default: out += String(total);");
            line("            }");
            line("            try {");
            line("                out += label.charAt(0) + size;");
            line("            } catch (e:Error) {");
            line("                out = e.message;");
            line("            }");
            line("            var o:Object = {a: n, b: out, c: [total, rest.length]};");
            line("            return out + o.a + this.count;");
            line("        }");
        }
        line("    }");
    }
    line("}");
    *linesOut = lines;
    return s;
}

void BM_CompileGeneratedSource(benchmark::State& state) {
    int lines = 0;
    std::string src = generateSource(50000, &lines);
    std::vector<tuvo::as3c::SourceFile> sources{{"bench.as", src}};
    size_t blockSize = 0;
    for (auto _ : state) {
        tuvo::as3c::Diagnostics diags;
        std::vector<uint8_t> out;
        bool ok = tuvo::as3c::compileProgram(sources, {}, out, diags);
        if (!ok) {
            state.SkipWithError(diags.messages().empty() ? "compile failed" : diags.messages()[0].c_str());
            return;
        }
        blockSize = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["lines"] = double(lines);
    state.counters["lines_per_second"] =
        benchmark::Counter(double(lines) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["block_bytes"] = double(blockSize);
}
BENCHMARK(BM_CompileGeneratedSource)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

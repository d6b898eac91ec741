// moviec: compiles a movie description into a SWF file.

#include <cstdio>
#include <cstring>
#include <string>

#include "tools/abc/AbcFile.h"
#include "tools/moviec/Description.h"
#include "tools/moviec/MovieCompiler.h"

namespace {

// Printed by --help. Options are matched by hand in main, so a new one has to be added in both
// places.
const char kUsage[] =
    "usage: moviec [options] -o OUT.swf DESCRIPTION.movie\n"
    "Compiles a movie description (tools/moviec/FORMAT.md) into a SWF file.\n"
    "\n"
    "options:\n"
    "  -o FILE.swf        write the movie to FILE.swf\n"
    "  --abc FILE.abc     the compiled script block the movie's DoABC tag refers to\n"
    "  --compress KIND    none, zlib or lzma (overrides the description's compress=)\n"
    "  --stubs FILE.as    write the ActionScript stub classes of the library symbols to FILE.as\n"
    "  --stubs-only       write only the stubs (no -o needed)\n"
    "  --inventory FILE   write the library symbols and their children to FILE\n"
    "  --depfile FILE     write the description's included files as a make rule for the output\n"
    "  --help             print this text\n"
    "  --version          print the version\n"
    "\n"
    "Errors are printed as FILE:LINE:COLUMN: error: MESSAGE; the exit status is 1.\n";

bool writeFile(const std::string& path, const void* data, size_t n) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = std::fwrite(data, 1, n, f) == n;
    // fclose writes out buffered data and can fail even after a full fwrite, so its result counts
    // too. It stands first in the condition so that the file is closed after a short write as
    // well.
    return std::fclose(f) == 0 && ok;
}

// Writes `text` unless the file already holds it (so that the build does not
// recompile unchanged stubs).
bool writeIfChanged(const std::string& path, const std::string& text) {
    std::string old;
    // A file that is missing or cannot be read counts as changed and goes on to the write. An
    // equal file is not opened for writing, so its modification time stays.
    if (tuvo::abc::readWholeFile(path, old) && old == text)
        return true;
    return writeFile(path, text.data(), text.size());
}

bool writeFile(const std::string& path, const std::string& text) { return writeFile(path, text.data(), text.size()); }

// "OUT: DESCRIPTION INCLUDED...", blanks in names escaped as make reads them.
std::string dependencyRule(const std::string& target, const std::string& input,
                           const tuvo::moviec::CompiledMovie& movie) {
    auto escaped = [](const std::string& name) {
        std::string out;
        for (char c : name) {
            if (c == ' ' || c == '#')
                out += '\\';
            if (c == '$')
                out += '$';
            out += c;
        }
        return out;
    };
    std::string rule = escaped(target) + ":";
    rule += " " + escaped(input);
    // Puts each included file on its own line, joined to the rule by a backslash at the end of the
    // line before.
    for (const std::string& f : movie.includedFiles)
        rule += " \\\n  " + escaped(f);
    return rule + "\n";
}

// Returns the exit status so that main can report and leave in one statement. Errors inside a
// description do not come here, as they carry their own place.
int fail(const std::string& message) {
    std::fprintf(stderr, "moviec: error: %s\n", message.c_str());
    return 1;
}

}  // namespace

// Reads the options, compiles the description in memory and only then writes the outputs, so a
// faulty description leaves existing files untouched.
int main(int argc, char** argv) {
    using namespace tuvo::moviec;
    CompileOptions options;
    std::string output, input, stubs, inventory, depfile;
    bool stubsOnly = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Steps `i` past the value through the reference capture, so the loop does not see it as
        // an argument. The next argument is taken as it is, even if it starts with '-'. A missing
        // value ends the program at once.
        auto value = [&](const char* name) -> std::string {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "moviec: error: %s needs a value\n", name);
                std::exit(1);
            }
            return argv[++i];
        };
        if (a == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (a == "--version") {
            std::printf("moviec (Tuvo) %s\n", TUVO_VERSION);
            return 0;
        } else if (a == "-o") {
            output = value("-o");
        } else if (a == "--abc") {
            options.abcPath = value("--abc");
        } else if (a == "--compress") {
            options.compression = value("--compress");
            // Checked here because a value from the command line has no line and column to report.
            if (options.compression != "none" && options.compression != "zlib" && options.compression != "lzma")
                return fail("--compress takes none, zlib or lzma");
        } else if (a == "--stubs") {
            stubs = value("--stubs");
        } else if (a == "--stubs-only") {
            stubsOnly = true;
        } else if (a == "--inventory") {
            inventory = value("--inventory");
        } else if (a == "--depfile") {
            depfile = value("--depfile");
        } else if (!a.empty() && a[0] == '-') {
            return fail("unknown option " + a + " (see --help)");
        } else if (input.empty()) {
            input = a;
        } else {
            return fail("one description at a time");
        }
    }
    // The output name may be left out only with --stubs-only, which writes no movie.
    if (input.empty() || (output.empty() && !stubsOnly))
        return fail("expected -o OUT.swf and a description (see --help)");
    std::string text, why;
    if (!tuvo::abc::readWholeFile(input, text, &why))
        return fail("cannot read " + why);
    CompiledMovie movie;
    try {
        // A stubs-only run passes no script block to the compiler, even when --abc was given.
        if (stubsOnly)
            options.abcPath.clear();
        // `input` goes along with the text because error places and relative include names are
        // built from it.
        movie = compileMovie(text, input, options);
    } catch (const DescriptionError& e) {
        // The message already begins with FILE:LINE:COLUMN, so it is printed without the "moviec:
        // error:" prefix of fail.
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    // Outputs are written one after another, and the first failure stops the run; files written
    // before it remain.
    if (!stubs.empty() && !writeIfChanged(stubs, stubSource(movie.symbols)))
        return fail("cannot write " + stubs);
    if (!inventory.empty() && !writeIfChanged(inventory, inventoryText(movie.symbols)))
        return fail("cannot write " + inventory);
    if (!stubsOnly && !writeFile(output, movie.bytes.data(), movie.bytes.size()))
        return fail("cannot write " + output);
    // Written last, so the rule is not renewed when an earlier output failed.
    if (!depfile.empty() && !writeFile(depfile, dependencyRule(stubsOnly ? stubs : output, input, movie)))
        return fail("cannot write " + depfile);
    return 0;
}

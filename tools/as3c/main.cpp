// as3c: compiles ActionScript 3 sources into one ABC block.

#include "tools/as3c/Compiler.h"
#include "tools/as3c/LibraryBlocks.h"
#include "tools/as3c/SourcePath.h"
#include "As3cDefaultDeps.h"
#include "tools/abc/AbcFile.h"

#include <pthread.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

namespace {

// Goes to stdout for --help, and to stderr with exit status 1 when no source file was named.
const char kUsage[] =
    "usage: as3c [options] FILE.as...\n"
    "Compiles the ActionScript 3 files into one ABC block: one script per file, in\n"
    "the order given; the last file's script is the entry script of the block.\n"
    "\n"
    "options:\n"
    "  -o FILE.abc   write the block to FILE.abc (default: the first source with .abc)\n"
    "  -sp DIR       a source-path folder: the file of a definition C of package a.b that\n"
    "                the sources use is DIR/a/b/C.as, compiled with them (repeatable)\n"
    "  -L FILE.abc   read the declarations of a block the sources depend on (repeatable);\n"
    "                the builtin and shell blocks are read first by default\n"
    "  --player      compile an application's (or a movie's) scripts: read the builtin\n"
    "                block and the player library first instead (the default when a\n"
    "                source imports a definition only the player library has)\n"
    "  --no-default-deps\n"
    "                do not read the blocks read by default before the -L ones (without\n"
    "                a block that defines Object, unknown names are looked up at run time)\n"
    "  -D NS::NAME=VALUE\n"
    "                define a conditional-compilation constant (CONFIG::debug=true);\n"
    "                VALUE is true, false, a number or a quoted string (repeatable)\n"
    "  -g            write source file and line instructions into the method bodies\n"
    "  --stable-pools\n"
    "                give each string and name of the block an index that an edit of\n"
    "                another part of the sources leaves as it is (compiles twice), so\n"
    "                that the code compiled ahead of time from unchanged files stays the\n"
    "                same\n"
    "  --class-order FILE\n"
    "                give the classes named in FILE (one qualified name a line, like\n"
    "                pkg.Name) the class indexes 0, 1, ... in that order\n"
    "  --help        print this text\n"
    "  --version     print the version\n"
    "\n"
    "Errors are printed as FILE:LINE:COLUMN: error: MESSAGE (warnings with\n"
    "\"warning:\"); the exit status is 1 when there is any error.\n";

// The dependency blocks read before the -L ones unless --no-default-deps is
// given, fixed at build time (see CMakeLists.txt): a program's
// (TUVO_AS3C_DEFAULT_DEPS, the builtin and shell blocks of the build) or an
// application's (TUVO_AS3C_PLAYER_DEPS, the builtin block and the player
// library), ';'-separated.

// Which library blocks are read by default.
enum class Libraries { Program, Application };

// Leaves bytes as they were when the file cannot be read; why, if given, is handed on to receive
// the reason, which callers print after "cannot read".
bool readBlockFile(const std::string& file, std::vector<uint8_t>& bytes, std::string* why = nullptr) {
    std::string data;
    if (!tuvo::abc::readWholeFile(file, data, why))
        return false;
    bytes.assign(data.begin(), data.end());
    return true;
}

// The definitions of the blocks of a list; false when one cannot be read.
bool definitionsOf(const std::string& list, tuvo::as3c::BlockDefinitions& out) {
    for (const std::string& file : tuvo::as3c::splitPathList(list)) {
        std::vector<uint8_t> bytes;
        if (!readBlockFile(file, bytes) || !tuvo::as3c::readBlockDefinitions(bytes, out))
            return false;
    }
    return true;
}

// The packages of the libraries read by default, after the options.
void printLibraries() {
    tuvo::as3c::BlockDefinitions program, application;
    // A list that cannot be read costs only its own paragraph: "(not built yet)" is printed in its
    // place and --help still exits with 0.
    bool programRead = definitionsOf(TUVO_AS3C_DEFAULT_DEPS, program);
    bool applicationRead = definitionsOf(TUVO_AS3C_PLAYER_DEPS, application);
    std::printf("\n"
                "The libraries read by default, and their packages (import what lies outside\n"
                "the top level):\n"
                "  a program's, the builtin and shell blocks (what tuvo-shell runs):\n%s\n"
                "  an application's, the builtin block and the player library (what the player\n"
                "  runs; with --player, or when a source imports a definition only it has):\n%s\n",
                programRead ? tuvo::as3c::packageList(program, "    ").c_str() : "    (not built yet)",
                applicationRead ? tuvo::as3c::packageList(application, "    ").c_str() : "    (not built yet)");
}

// Prints its own error, so a caller needs only to stop. deps grows only on success, which keeps
// the blocks in the order they were named.
bool readDependency(const std::string& file, std::vector<tuvo::as3c::DependencyBlock>& deps) {
    std::vector<uint8_t> bytes;
    std::string why;
    if (!readBlockFile(file, bytes, &why)) {
        fprintf(stderr, "as3c: error: cannot read %s\n", why.c_str());
        return false;
    }
    deps.push_back(tuvo::as3c::DependencyBlock{file, std::move(bytes)});
    return true;
}

} // namespace

int main(int argc, char** argv) {
    using namespace tuvo::as3c;
    std::vector<SourceFile> sources;
    std::vector<DependencyBlock> deps; // the -L blocks, read as they are named
    bool defaultDeps = true;
    Libraries libraries = Libraries::Program;
    std::string output;
    std::vector<std::string> sourcePath;
    CompileOptions options;
    // Options and source files may be mixed; they are handled strictly from left to right. A bad
    // argument therefore ends the run before later ones are looked at, and a --help after it is
    // not reached.
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        if (a == "--no-default-deps") {
            defaultDeps = false;
            continue;
        }
        if (a == "--player") {
            libraries = Libraries::Application;
            continue;
        }
        // Takes both -DNS::NAME=VALUE and the form with a space. A -D at the very end gives an
        // empty definition, which the check below refuses.
        if (a.compare(0, 2, "-D") == 0) {
            std::string def = a.size() > 2 ? a.substr(2) : (i + 1 < argc ? argv[++i] : "");
            size_t sep = def.find("::");
            size_t eq = def.find('=');
            // There must be a namespace before the colons and a name of at least one character
            // after them. CONFIG::debug=true has sep 6 and eq 13 and passes; CONFIG::=1 has eq 8,
            // less than 6 + 3, and is refused.
            if (sep == std::string::npos || sep == 0 || eq == std::string::npos || eq < sep + 3) {
                fprintf(stderr, "as3c: error: -D needs NAMESPACE::NAME=VALUE, as in -D CONFIG::debug=true\n");
                return 1;
            }
            // The split is at the first equals sign, so the value may hold more of them. The value
            // is not looked at here; a malformed one is reported by the compiler.
            options.defines.emplace_back(def.substr(0, eq), def.substr(eq + 1));
            continue;
        }
        if (a == "-g") {
            options.debugInfo = true;
            continue;
        }
        if (a == "--stable-pools") {
            options.stablePools = true;
            continue;
        }
        if (a == "--help" || a == "-h") {
            fputs(kUsage, stdout);
            printLibraries();
            return 0;
        }
        if (a == "--version") {
            printf("as3c (Tuvo) %s\n", TUVO_VERSION);
            return 0;
        }
        if (a == "--class-order") {
            std::string text;
            // The bound is tested first so that argv is not read past its end. A missing argument
            // and an unreadable file share one message.
            if (i + 1 >= argc || !tuvo::abc::readWholeFile(argv[i + 1], text)) {
                fprintf(stderr, "as3c: error: --class-order needs a readable file\n");
                return 1;
            }
            i++;
            std::istringstream lines(text);
            std::string line;
            while (std::getline(lines, line)) {
                // Trims both ends, the carriage return of a CRLF file included: "  pkg.A " gives b
                // 2 and e 6, so the five characters pkg.A are kept. Blank lines and those starting
                // with # are skipped.
                size_t b = line.find_first_not_of(" \t\r");
                size_t e = line.find_last_not_of(" \t\r");
                if (b != std::string::npos && line[b] != '#')
                    options.classOrder.push_back(line.substr(b, e - b + 1));
            }
            continue;
        }
        if (a == "-sp") {
            if (i + 1 >= argc) {
                fprintf(stderr, "as3c: error: -sp needs a folder\n");
                return 1;
            }
            sourcePath.push_back(argv[++i]);
            // A folder that is not there finds nothing: most likely a typing
            // error, whose consequence (a class not found) is far from it.
            struct stat info;
            if (stat(sourcePath.back().c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
                fprintf(stderr, "as3c: warning: the source-path folder %s is not a folder (-sp)\n",
                        sourcePath.back().c_str());
            continue;
        }
        if (a == "-o" || a == "-L") {
            if (i + 1 >= argc) {
                fprintf(stderr, "as3c: error: %s needs a file name\n", a.c_str());
                return 1;
            }
            // A later -o replaces an earlier one, while the -L blocks add up and are read at once,
            // so a missing block stops the run here.
            std::string file = argv[++i];
            if (a == "-o")
                output = file;
            else if (!readDependency(file, deps))
                return 1;
            continue;
        }
        // Has to follow the known options, since it catches whatever starts with a dash, a lone
        // dash included.
        if (!a.empty() && a[0] == '-') {
            fprintf(stderr, "as3c: error: unknown option %s (see --help)\n", a.c_str());
            return 1;
        }
        SourceFile src;
        src.name = a;
        std::string why;
        if (!tuvo::abc::readWholeFile(a, src.text, &why)) {
            fprintf(stderr, "as3c: error: cannot read %s\n", why.c_str());
            return 1;
        }
        sources.push_back(std::move(src));
    }
    if (sources.empty()) {
        fputs(kUsage, stderr);
        return 1;
    }
    // Must run before the source-path files are put in front, or sources[0] would be one of them
    // and name the output. A dot counts only after the last slash: src/app.as gives src/app.abc,
    // and v1.2/app gives v1.2/app.abc.
    if (output.empty()) {
        output = sources[0].name;
        size_t dot = output.rfind('.');
        size_t slash = output.rfind('/');
        if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
            output.erase(dot);
        output += ".abc";
    }
    if (!sourcePath.empty()) {
        // The files found come first: the last file given stays the entry script.
        std::vector<SourceFile> found = findSourcePathFiles(sources, sourcePath);
        sources.insert(sources.begin(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
    }
    if (defaultDeps) {
        // Not needed after --player, which has settled the choice. The source-path files are in
        // sources by now, so their imports count as well. If either library list cannot be read,
        // the program's libraries stay chosen.
        if (libraries == Libraries::Program) {
            BlockDefinitions player, program;
            if (definitionsOf(TUVO_AS3C_PLAYER_DEPS, player) && definitionsOf(TUVO_AS3C_DEFAULT_DEPS, program) &&
                importsPlayerLibrary(sources, player, program))
                libraries = Libraries::Application;
        }
        // The default blocks come first: the -L blocks build on them. A -L
        // block that is one of them is read once.
        std::vector<DependencyBlock> all;
        for (const std::string& file :
             splitPathList(libraries == Libraries::Application ? TUVO_AS3C_PLAYER_DEPS : TUVO_AS3C_DEFAULT_DEPS))
            if (!readDependency(file, all)) {
                // Adds the way out to the error that readDependency has already printed.
                fprintf(stderr, "as3c: error: %s is read by default: build it, or give --no-default-deps\n",
                        file.c_str());
                return 1;
            }
        for (DependencyBlock& dep : deps) {
            bool known = false;
            // Compares contents, not names, so the same block under another path is dropped too.
            // As all grows in this loop, a -L block given twice is also kept once.
            for (const DependencyBlock& d : all)
                known |= d.bytes == dep.bytes;
            if (!known)
                all.push_back(std::move(dep));
        }
        deps = std::move(all);
    }
    Diagnostics diags;
    std::vector<uint8_t> block;
    bool ok = false;
    // The parser and code generator recurse over the syntax tree; a thread
    // with a generous stack keeps the nesting limits far from its end.
    struct Job {
        // Pointers to main's own variables. They stay valid for the thread because main waits for
        // it before it reads the results or returns.
        const std::vector<SourceFile>* sources;
        const std::vector<DependencyBlock>* deps;
        const CompileOptions* options;
        std::vector<uint8_t>* block;
        Diagnostics* diags;
        bool* ok;
    } job{&sources, &deps, &options, &block, &diags, &ok};
    // Captures nothing, so that it converts to the plain function pointer pthread_create takes;
    // what it needs comes through the Job.
    auto run = [](void* p) -> void* {
        Job* j = static_cast<Job*>(p);
        *j->ok = compileProgram(*j->sources, *j->deps, *j->block, *j->diags, *j->options);
        return nullptr;
    };
    pthread_attr_t attr;
    pthread_t thread;
    pthread_attr_init(&attr);
    // 256 shifted left by 20 bits is 268435456 bytes, that is 256 MiB.
    pthread_attr_setstacksize(&attr, size_t(256) << 20);
    // Without a thread the compilation runs on main's own stack, where deep nesting has less room.
    // The join must come before ok, block and diags are read below.
    if (pthread_create(&thread, &attr, run, &job) == 0)
        pthread_join(thread, nullptr);
    else
        run(&job);
    pthread_attr_destroy(&attr);
    // Printed on success too, because warnings do not make the compilation fail.
    for (const std::string& m : diags.messages())
        fprintf(stderr, "%s\n", m.c_str());
    if (!ok)
        return 1;
    // Opened only after a successful compilation, so sources with errors leave an earlier output
    // file as it was.
    std::ofstream out(output, std::ios::binary);
    out.write(reinterpret_cast<const char*>(block.data()), std::streamsize(block.size()));
    // Closing flushes the buffered bytes, so the state is tested after it: a full disk may show up
    // only at this point.
    out.close();
    if (!out) {
        fprintf(stderr, "%s: error: cannot write the file\n", output.c_str());
        return 1;
    }
    return 0;
}

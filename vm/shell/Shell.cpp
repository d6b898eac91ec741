/*
 * Boots a script core on its own heap, runs blocks in order and turns the outcome into an exit
 * status. runProgram parses the options with parseShellOptions and calls runShell, which starts
 * the heap and enters runInHeap. There the builtin and library blocks load first, then each input
 * passes through blockOf, which reads or compiles it, and through runBlock, which loads it in a
 * domain under the previous one. A block carried by the executable comes last. The first failure
 * ends the run with status 1, and uncaught errors reach standard error through reportUncaught.
 * Loaded bytes stay in place until the end, since both the pools and later compilations use them.
 */
#include "vm/shell/Shell.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/linux/shell/ShellHeap.h"
#include "tools/abc/AbcFile.h"
#include "tools/as3c/Compiler.h"
#include "vm/core/CallStackEntry.h"
#include "vm/core/CatchFrame.h"
#include "vm/core/FrameLink.h"
#include "vm/core/String.h"
#include "vm/core/TextWriter.h"
#include "vm/core/VerboseSwitch.h"
#include "vm/exec/AbcEnvironment.h"
#include "vm/exec/CompiledBlock.h"
#include "vm/exec/EagerVerification.h"
#include "vm/exec/ExecCore.h"
#include "vm/exec/MethodEnv.h"
#include "vm/exec/ScriptDomain.h"
#include "vm/exec/ScriptObject.h"
#include "vm/exec/Toplevel.h"
#include "vm/exec/Traits.h"
#include "vm/gc/GC.h"
#include "vm/gc/GCEntryGuard.h"
#include "vm/gc/HeapConfig.h"
#include "vm/gc/RootRegion.h"
#include "vm/gc/HeapInstance.h"

namespace tuvo {

// The generated tables of the builtin block and of the shell's library block.
BuiltinBlock builtinBlock();
BuiltinBlock shellBlock();

namespace {

// The core's console: standard output, where trace writes too.
class StdoutStream final : public TextOutputStream {
public:
    // fputs adds no newline; line ends have to be in the text.
    void writeCString(const char* text) override { std::fputs(text, stdout); }
    void writeBytes(const char* bytes, size_t count) override { std::fwrite(bytes, 1, count, stdout); }
};

// The native stack the shell lets scripts use before error 1023.
constexpr uintptr_t kScriptStackBytes = 4u << 20;

// Maps the words of --verbose to their bits. The usage text repeats these names by hand, so a new
// row needs a change there too.
const struct {
    const char* name;
    uint32_t bit;
} kVerboseNames[] = {
    {"parse", kVerboseParse},   {"verify", kVerboseVerify},         {"interp", kVerboseInterp},
    {"traits", kVerboseTraits}, {"builtins", kVerboseBuiltins}, {"execpolicy", kVerboseExecPolicy},
    {"regexp", kVerboseRegExp},
};

bool endsWith(const std::string& s, const char* tail) {
    // The length test has to come first, because s.size() - n would wrap round for a string
    // shorter than the tail.
    size_t n = std::strlen(tail);
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

// The block of one input: read, or compiled from ActionScript against the
// blocks loaded before it (with source lines in debug mode).
bool blockOf(const std::string& path, const std::vector<as3c::DependencyBlock>& loaded, DebugMode debug,
             std::vector<uint8_t>& out) {
    std::string bytes, why;
    if (!abc::readWholeFile(path, bytes, &why)) {
        std::fprintf(stderr, "tuvo-shell: cannot read %s\n", why.c_str());
        return false;
    }
    // Any other file name is taken for a finished block and passed on unchanged. Bytes that are
    // not a valid block show up only when runBlock loads them.
    if (!endsWith(path, ".as")) {
        out.assign(bytes.begin(), bytes.end());
        return true;
    }
    as3c::Diagnostics diags;
    as3c::CompileOptions options;
    options.debugInfo = debug == DebugMode::On;
    bool ok = as3c::compileProgram({{path, std::move(bytes)}}, loaded, out, diags, options);
    // Messages are printed whether or not the compilation succeeded; only ok decides if the input
    // counts as failed.
    for (const std::string& m : diags.messages())
        std::fprintf(stderr, "%s\n", m.c_str());
    return ok;
}

// Copies a script string into a std::string. A null pointer becomes the word null, so callers can
// pass on what a conversion returned without testing it.
std::string utf8Of(String* s) {
    if (!s)
        return "null";
    TextBuffer buffer(gcOf(s));
    TextWriter w(&buffer);
    w.writeString(s);
    return buffer.text();
}

// "TypeError: Error #1009" and the trace lines of an uncaught error; an
// error of loading a block, before any of its code ran, after the block's
// file ("bad.abc: VerifyError: Error #1042").
void reportUncaught(ExecCore* core, Toplevel* tl, ScriptException* e, const std::string& file = "") {
    ScriptValue v = e->value();
    std::string text;
    // Getting the message and converting values can throw in turn. This frame catches that second
    // error, and a fixed text replaces whatever was built so far.
    CatchFrame frame(core);
    try {
        // An object prints as its type name and its message. Any other thrown value prints as
        // itself, so throwing the number 5 reports just 5.
        if (ScriptObject* o = asObject(v)) {
            Traits* t = o->traits();
            String* message = core->valueToString(tl->getPublicProperty(v, core->internStringLatin1("message")));
            text = utf8Of(t->name()) + ": " + utf8Of(message);
        } else {
            text = utf8Of(core->valueToString(v));
        }
        if (StackTrace* trace = e->stackTrace())
            text += "\n" + utf8Of(trace->toString(core));
    } catch (ScriptThrow& thrown) {
        frame.beginCatch(thrown);
        text = "uncaught error";
    }
    // The print below adds one newline of its own; those at the end of a message or trace would
    // leave blank lines.
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    if (!file.empty())
        text = file + ": " + text;
    // Sends out pending trace output first, so that it stands before the error when both streams
    // go to the same place.
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", text.c_str());
}

// The script timeout: after each period without the run ending, the core is
// asked to interrupt its script; the first time with a timeout (a catchable
// ScriptTimeoutError), later ones terminate it.
class ScriptWatchdog {
public:
    ScriptWatchdog(VMCore* core, uint32_t seconds) {
        // Zero means no timeout: no thread starts, and the destructor finds nothing to join.
        if (!seconds)
            return;
        // The thread uses both this object and the core, so the core must outlive the watchdog.
        // The destructor joins the thread before either goes away.
        thread_ = std::thread([this, core, seconds] {
            std::unique_lock<std::mutex> lock(mutex_);
            int32_t reason = kInterruptTimeout;
            // wait_for returns false only when the period ran out and done_ is still unset, so a
            // spurious wakeup does not interrupt the script. With 5 seconds the timeout is
            // requested at about 5 and termination at about 10, 15 and so on.
            while (!cv_.wait_for(lock, std::chrono::seconds(seconds), [this] { return done_; })) {
                core->requestInterrupt(reason);
                reason = kInterruptTermination;
            }
        });
    }
    ~ScriptWatchdog() {
        if (!thread_.joinable())
            return;
        {
            // Setting done_ under the mutex keeps the change from falling between the thread's
            // test of it and its going to sleep, where the notification would be lost and the join
            // would last until the period ends.
            std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        cv_.notify_one();
        thread_.join();
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool done_ = false;
    std::thread thread_;
};

// Does the whole run and returns 0, or 1 after a failure. The core lives in an inner scope so that
// it is gone before the guard and the GC; the output stream is declared outside because the core
// keeps writing to it.
int runInHeap(PageHeap* heap, const ShellOptions& options) {
    GC gc(heap, GCConfig());
    GCEntryGuard guard(&gc);
    StdoutStream out;
    int status = 0;
    {
        ExecCore core(&gc);
        core.setConsoleStream(&out);
        // Stack traces name the file and line that code compiled with debug
        // information (as3c -g) last reported.
        core.enablePositionTracker();
        core.setDebugMode(options.debug);
        core.setVerboseSwitches(options.verbose);
        if (!options.verboseOnly.empty())
            core.setVerboseOnly(options.verboseOnly.c_str());
        // The address of a local marks where the stack is now. The limit lies 4 MiB below it, as
        // the stack grows downwards.
        char here;
        core.setStackLimit(reinterpret_cast<uintptr_t>(&here) - kScriptStackBytes);
        Toplevel* toplevel = nullptr;
        // Roots of the run: the Toplevel, the loaded blocks' environments.
        void* held[4] = {};
        // The region covers the array itself, so whatever pointer is stored in held later counts
        // as a root without being registered again.
        RootRegion root(&gc, held, sizeof held);
        BuiltinBlock builtins = builtinBlock();
        BuiltinBlock library = shellBlock();
        // --interpret: the builtin and shell blocks without their compiled
        // code too.
        aotInfoRecord interpretedBuiltins{}, interpretedLibrary{};
        // Releases the two copies on both ways out of the scope, the early return of a failed boot
        // included. It is declared after the records it points to and is therefore destroyed
        // before them.
        struct Release {
            aotInfoRecord* a;
            aotInfoRecord* b;
            ~Release() {
                releaseCompiledRecord(a);
                releaseCompiledRecord(b);
            }
        } release{&interpretedBuiltins, &interpretedLibrary};
        if (options.interpret) {
            // The records are swapped before anything boots, because initBuiltinPool and
            // handleActionBlock below work from the record they are given.
            copyRecordWithoutCode(*builtins.record, &interpretedBuiltins);
            copyRecordWithoutCode(*library.record, &interpretedLibrary);
            builtins.record = &interpretedBuiltins;
            library.record = &interpretedLibrary;
        }
        ScriptDomain* parentDomain = nullptr;
        ScriptDomainEnv* parent = nullptr;
        CatchFrame frame(&core);
        try {
            core.initBuiltinPool(builtins);
            toplevel = core.initToplevel();
            // Stored at once: the calls that follow allocate, and a collection during one of them
            // must find the Toplevel.
            held[0] = toplevel;
            // The shell's library loads like a program's block, in a domain
            // under the builtin one; the programs' blocks go under it.
            parentDomain = ScriptDomain::create(core.loader(), core.builtinScriptDomain());
            parent = ScriptDomainEnv::create(core.loader(), parentDomain, toplevel->abcEnv()->domainEnv());
            held[1] = parentDomain;
            held[2] = parent;
            ScriptEnv* main = core.handleActionBlock(library.record, toplevel, parentDomain, parent, library.methods,
                                                     library.methodCount);
            held[3] = main;
            main->initGlobal();
        } catch (ScriptThrow& thrown) {
            frame.beginCatch(thrown);
            // The boot may have failed before there was a Toplevel, which reportUncaught needs to
            // read the message, so a fixed line is printed here.
            std::fprintf(stderr, "tuvo-shell: the builtin block does not boot\n");
            return 1;
        }
        // Set after the boot, so the builtin and library blocks load without it. Verifying only
        // also turns on eager verification, since otherwise nothing would trigger it.
        core.loader()->eagerVerify = options.eagerVerify || options.verifyOnly;
        // The clock starts here and covers all inputs together, the time spent compiling them
        // included; it does not start again for each block. Being declared after the core, the
        // watchdog stops before the core is destroyed.
        ScriptWatchdog watchdog(&core, options.timeoutSeconds);
        core.loader()->verifyWithoutRunning = options.verifyOnly;
        // Held by pointer so that a record keeps its address while the vector grows; the core was
        // given that address.
        std::vector<std::unique_ptr<aotInfoRecord>> records;
        // The loaded pools read their bytes in place: never reallocated.
        std::vector<as3c::DependencyBlock> blocks;
        // Two extra places for the builtin and library blocks: three files make room for five
        // entries, and no push_back below goes beyond that.
        blocks.reserve(options.files.size() + 2);
        // Sources compile against the declarations of the builtin and shell
        // blocks, and of the blocks loaded before them.
        for (const BuiltinBlock* b : {&builtins, &library})
            blocks.push_back({"", std::vector<uint8_t>(b->record->abcBytes, b->record->abcBytes + b->record->abcLength)});
        // Loads a block in a domain under the previous one and runs its main
        // script; false after an uncaught error.
        auto runBlock = [&](aotInfoRecord* record, const std::string& file) {
            CatchFrame run(&core);
            // Tells an error of loading from one thrown by running code. Only the first kind is
            // reported with the file's name, as no stack trace of the block can point to it.
            bool loaded = false;
            try {
                ScriptDomain* domain = ScriptDomain::create(core.loader(), parentDomain);
                ScriptDomainEnv* denv = ScriptDomainEnv::create(core.loader(), domain, parent);
                ScriptEnv* main = core.handleActionBlock(record, toplevel, domain, denv);
                loaded = true;
                // Slots 1 to 3 are used again for each block and have no fixed meaning; slot 0
                // keeps the Toplevel throughout.
                held[1] = main;
                held[2] = domain;
                held[3] = denv;
                // Moved on only after the block loaded, so one that fails to load does not become
                // a parent. The next block then resolves names through this one.
                parent = denv;
                parentDomain = domain;
                if (core.loader()->eagerVerify) {
                    // The queue does its work before the main script starts, so a verification
                    // error is reported before any of the block's main script has run.
                    VerificationQueue queue(core.loader());
                    queue.poolPrepared(toplevel, main->abcEnv());
                }
                if (!options.verifyOnly)
                    main->initGlobal();
            } catch (ScriptThrow& thrown) {
                run.beginCatch(thrown);
                reportUncaught(&core, toplevel, run.exception(), loaded ? std::string() : file);
                return false;
            }
            return true;
        };
        for (const std::string& path : options.files) {
            as3c::DependencyBlock block{path, {}};
            // The block joins the list only afterwards, so a source compiles against the blocks
            // before it and not against itself.
            if (!blockOf(path, blocks, options.debug, block.bytes)) {
                status = 1;
                break;
            }
            blocks.push_back(std::move(block));
            auto record = std::make_unique<aotInfoRecord>();
            // Taken from the entry in its final place in blocks, not from the local, whose
            // contents have been moved away.
            record->abcBytes = blocks.back().bytes.data();
            record->abcLength = blocks.back().bytes.size();
            // Code compiled ahead of time from the same block, when the
            // program carries it.
            aotInfoRecord* compiled =
                options.interpret ? nullptr : findCompiledBlockOfBytes(record->abcBytes, size_t(record->abcLength));
            if (!runBlock(compiled ? compiled : record.get(), path))
                status = 1;
            // Kept even when the block failed, because the release loop at the end goes through
            // this vector. When compiled code was found, this record simply went unused.
            records.push_back(std::move(record));
            if (status)
                break;
        }
        // The carried block comes after all files, so its code can use what they define. A failure
        // in one of them skips it.
        if (options.program && !status) {
            // --interpret: the program's block without its compiled code.
            aotInfoRecord* record = options.program;
            if (options.interpret) {
                // Stored in records before it is filled, which leaves its release to the loop at
                // the end.
                records.push_back(std::make_unique<aotInfoRecord>());
                copyRecordWithoutCode(*options.program, records.back().get());
                record = records.back().get();
            }
            // Stands in for a file name in the report of a loading error.
            if (!runBlock(record, "the program's block"))
                status = 1;
        }
        std::fflush(stdout);
        // Runs while the core still exists. The records of compiled blocks and options.program are
        // not in this vector and are left alone.
        for (auto& r : records)
            releaseCompiledRecord(r.get());

    }
    return status;
}

}  // namespace

const char* shellUsage() {
    // runProgram prints this text from the --help line on and finds it by its two leading spaces,
    // so that line has to stay the first of the options and keep its indentation.
    return "usage: tuvo-shell [options] file.abc|file.as ...\n"
           "Boots the builtin block, then loads each block in order and runs its main script.\n"
           "ActionScript sources (.as) are compiled first. trace writes to standard output;\n"
           "an uncaught error writes its stack trace to standard error and exits with status 1.\n"
           "\n"
           "options:\n"
           "  --help                 this text\n"
           "  --version              the version\n"
           "  --verbose=LIST         trace stages: parse,verify,interp,traits,builtins,execpolicy,regexp\n"
           "  --verbose-only=FILTER  only the methods the filter names\n"
           "  --eager-verify         verify everything reachable before running\n"
           "  --verify-only          verify everything reachable, run nothing\n"
           "  --interpret            interpret blocks the program carries compiled code for\n"
           "  --timeout=SECONDS      interrupt a script running longer (ScriptTimeoutError 1502)\n"
           "  --debug                error messages with their texts, stack traces with files and\n"
           "                         lines (sources compile with them; blocks need as3c -g)\n";
}

// Adds to out without resetting it, so a caller can set the program beforehand. On false, error
// holds the reason and out may be partly filled. Reading goes on after --help, so a wrong option
// behind it is still refused.
bool parseShellOptions(int argc, char** argv, ShellOptions& out, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            out.help = true;
        } else if (a == "--eager-verify") {
            out.eagerVerify = true;
        } else if (a == "--verify-only") {
            out.verifyOnly = true;
        } else if (a == "--interpret") {
            out.interpret = true;
        } else if (a == "--debug") {
            out.debug = DebugMode::On;
        } else if (a.rfind("--timeout=", 0) == 0) {
            char* end = nullptr;
            unsigned long seconds = std::strtoul(a.c_str() + 10, &end, 10);
            // The prefix is 10 characters long, so a size of 10 means no number was given. A rest
            // after the digits, as in 60s, is refused, and so is 0, which would mean no watchdog.
            // The upper bound is one day, which also catches values too large for strtoul.
            if (a.size() == 10 || *end || seconds == 0 || seconds > 86400) {
                error = "bad timeout '" + a.substr(10) + "'";
                return false;
            }
            out.timeoutSeconds = uint32_t(seconds);
        } else if (a.rfind("--verbose-only=", 0) == 0) {
            out.verboseOnly = a.substr(15);
        } else if (a.rfind("--verbose=", 0) == 0 || a == "--verbose") {
            // The bare switch selects four stages; the others have to be named.
            std::string list = a == "--verbose" ? "parse,verify,interp,traits" : a.substr(10);
            size_t start = 0;
            // The comparison includes the size so that an empty word is still looked at: in
            // "parse," the second word starts at 6, the end of the list, and is refused as
            // unknown. A plain less-than would let it pass.
            while (start <= list.size()) {
                size_t comma = list.find(',', start);
                std::string word = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
                bool known = false;
                for (const auto& v : kVerboseNames)
                    if (word == v.name) {
                        // Bits are combined, so a repeated word or a second --verbose adds to the
                        // earlier ones.
                        out.verbose |= v.bit;
                        known = true;
                    }
                if (!known) {
                    error = "unknown verbose switch '" + word + "'";
                    return false;
                }
                if (comma == std::string::npos)
                    break;
                start = comma + 1;
            }
        } else if (a.size() > 1 && a[0] == '-') {
            error = "unknown option " + a;
            return false;
        } else {
            // Whatever is not an option is an input, a lone dash included. The order here is the
            // order of loading.
            out.files.push_back(a);
        }
    }
    // Files are optional when the executable carries a program or only help is wanted.
    if (!out.help && out.files.empty() && !out.program) {
        error = "no input files";
        return false;
    }
    return true;
}

// The entry for an executable with a block compiled into it. Returns 2 for bad options, 0 after
// printing help, and otherwise the status of the run.
int runProgram(aotInfoRecord* program, int argc, char** argv) {
    ShellOptions options;
    options.program = program;
    std::string error;
    // argc can be 0, and then argv[0] names nothing.
    const char* name = argc > 0 ? argv[0] : "program";
    if (!parseShellOptions(argc, argv, options, error)) {
        std::fprintf(stderr, "%s: %s\n", name, error.c_str());
        return 2;
    }
    if (options.help) {
        std::printf("usage: %s [options] [file.abc|file.as ...]\n"
                    "Runs the program compiled into this executable (after the blocks given, if any).\n"
                    "The options are tuvo-shell's:\n\n%s",
                    name, std::strstr(shellUsage(), "  --help"));
        return 0;
    }
    // Each trace line leaves at once (see main.cpp).
    std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
    return runShell(options);
}

// Starts the heap, runs everything inside it and shuts it down again on both paths. The status
// starts as a failure and changes only if runInHeap returns.
int runShell(const ShellOptions& options) {
    PageHeap* heap = launchShellHeap();
    int status = 1;
    // A false result means that memory ran out inside the call and the run did not finish.
    if (!enterHeap([&] { status = runInHeap(heap, options); })) {
        std::fflush(stdout);
        std::fprintf(stderr, "tuvo-shell: out of memory\n");
        status = 1;
    }
    shutdownShellHeap();
    return status;
}

}  // namespace tuvo

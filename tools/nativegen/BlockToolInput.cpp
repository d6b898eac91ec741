/*
 * Gathers what a block tool needs before it writes: the command line is parsed into a
 * BlockToolInput, the block it names is loaded into the same struct, and openToolOutput then opens
 * the file that the tool fills.
 */
#include "tools/nativegen/BlockToolInput.h"

namespace tuvo::nativegen {

// The record points at this object's bytes and file, so the BlockToolInput must outlive it.
BlockSource BlockToolInput::source() const {
    BlockSource block;
    block.name = name;
    block.input = input;
    block.bytes = &bytes;
    block.file = &file;
    return block;
}

bool readBlockToolInput(int argc, char** argv, const char* tool, const char* usage,
                        const std::vector<ToolOption>& options, BlockToolInput& in) {
    auto printUsage = [&] {
        std::fprintf(stderr, "usage: %s\n", usage);
        return false;
    };
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        bool hasValue = i + 1 < argc;
        if (a == "--help" || a == "-h")
            return printUsage();
        if (a == "--name" && hasValue) {
            in.name = argv[++i];
            continue;
        }
        if (a == "-o" && hasValue) {
            in.output = argv[++i];
            continue;
        }
        bool taken = false;
        // Shared options are tried first, so a tool's own --name or -o with a value after it never
        // gets here.
        for (const ToolOption& option : options)
            if (a == option.name && (!option.takesValue || hasValue)) {
                option.apply(option.takesValue ? std::string(argv[++i]) : std::string());
                taken = true;
                break;
            }
        // A later stray argument replaces an earlier one: with "a.abc b.abc" the block is b.abc.
        if (!taken)
            in.input = a;
    }
    if (in.name.empty() || in.output.empty() || in.input.empty())
        return printUsage();
    return abc::readAbcFile(in.input, tool, in.bytes, in.file);
}

FILE* openToolOutput(const std::string& path, const char* tool) {
    FILE* out = std::fopen(path.c_str(), "w");
    if (!out)
        std::fprintf(stderr, "%s: error: cannot write %s\n", tool, path.c_str());
    return out;
}

}  // namespace tuvo::nativegen

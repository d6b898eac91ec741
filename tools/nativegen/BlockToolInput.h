// The start shared by the tools that turn one ABC block into C++ (aot,
// nativegen): the command line (--name NAME, -o OUT, the block's path and
// the tool's own options), the block read and parsed, and the output files.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "tools/abc/AbcFile.h"
#include "tools/nativegen/NativeTables.h"

namespace tuvo::nativegen {

// An option of one tool beside the shared ones. With takesValue the next
// argument is its value (an option without one at the end of the line is
// taken as the block's path, like any other argument).
struct ToolOption {
    const char* name;
    bool takesValue;
    std::function<void(const std::string& value)> apply;
};

struct BlockToolInput {
    std::string name;    // the function the output defines: BuiltinBlock name()
    std::string output;  // the main output file
    std::string input;   // the block's path
    std::string bytes;   // the block as read
    abc::AbcFile file;   // the block parsed

    // The block source record over this input (name, path, bytes, file).
    BlockSource source() const;
};

// Reads the command line and then the block. On --help, a missing name,
// output or block, or a block that cannot be read or parsed, prints the
// usage line or the error (prefixed with the tool's name) and returns false.
bool readBlockToolInput(int argc, char** argv, const char* tool, const char* usage,
                        const std::vector<ToolOption>& options, BlockToolInput& in);

// Opens an output file for writing; prints the error and returns null when
// it cannot.
FILE* openToolOutput(const std::string& path, const char* tool);

}  // namespace tuvo::nativegen

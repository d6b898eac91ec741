// abctool: assemble, disassemble and check ABC blocks.
//   abctool asm IN.abcasm -o OUT.abc
//   abctool dis IN.abc
//   abctool check IN.abc

#include "tools/abc/AbcChecker.h"
#include "tools/abc/AbcText.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <iostream>

namespace {

const char kUsage[] =
    "usage: abctool asm IN.abcasm -o OUT.abc   assemble the text form\n"
    "       abctool dis IN.abc                 print the text form\n"
    "       abctool check IN.abc               check every method body's stack and scope use\n"
    "       abctool --version                  print the version\n";

} // namespace

// Exit status is 0 on success and 1 for wrong usage, unreadable or unwritable files, defects and
// failed checks. Messages about these go to standard error, which keeps standard output for the
// requested text.
int main(int argc, char** argv) {
    using namespace tuvo::abc;
    // Help and version take no file, so they are handled before the test for at least three
    // arguments.
    if (argc >= 2 && (!strcmp(argv[1], "--help") || !strcmp(argv[1], "-h"))) {
        fputs(kUsage, stdout);
        return 0;
    }
    if (argc >= 2 && !strcmp(argv[1], "--version")) {
        printf("abctool (Tuvo) %s\n", TUVO_VERSION);
        return 0;
    }
    if (argc < 3) {
        fputs(kUsage, stderr);
        return 1;
    }
    std::string cmd = argv[1];
    const char* in = argv[2];
    std::string data;
    if (!tuvo::abc::readWholeFile(in, data)) {
        fprintf(stderr, "%s: error: cannot read the file\n", in);
        return 1;
    }
    try {
        if (cmd == "asm") {
            if (argc != 5 || strcmp(argv[3], "-o")) {
                fputs(kUsage, stderr);
                return 1;
            }
            // Assembly finishes before the output is opened, so a defect in the text leaves an
            // existing output file untouched.
            std::vector<uint8_t> bytes = assembleAbc(data);
            std::ofstream out(argv[4], std::ios::binary);
            out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
            // A failed open also puts the stream in a failed state, so one test covers opening and
            // writing.
            if (!out) {
                fprintf(stderr, "%s: error: cannot write the file\n", argv[4]);
                return 1;
            }
            return 0;
        }
        // Any command other than asm gets this far, so a corrupt block is reported even before an
        // unknown command is.
        AbcFile f = readAbc(reinterpret_cast<const uint8_t*>(data.data()), data.size());
        if (cmd == "dis") {
            fputs(disassembleAbc(f).c_str(), stdout);
            return 0;
        }
        if (cmd == "check") {
            auto problems = checkAbc(f);
            for (auto& p : problems)
                fprintf(stderr, "%s: error: %s\n", in, p.c_str());
            // Each problem has its own line above; a single one is enough for status 1.
            return problems.empty() ? 0 : 1;
        }
        fputs(kUsage, stderr);
        return 1;
    } catch (const AbcError& e) {
        fprintf(stderr, "%s: error: %s\n", in, e.what());
        return 1;
    }
}

// The ZIP reader on outside bytes: the directory, every entry's data with a
// small budget, and the names as extraction would check them. Every defect
// must end as a result code, never as a crash, a read outside the input or
// an allocation beyond the budget.
#include <cstdlib>
#include <string>
#include <vector>

#include "player/base/zip/ZipDirectory.h"
#include "player/base/zip/ZipExtraction.h"

using namespace tuvo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr uint64_t kBudget = 1 << 20;
    ZipDirectory directory;
    readZipDirectory(data, size, directory);
    checkZipDataSpans(data, size, directory);
    std::vector<uint8_t> out;
    std::vector<std::string> components;
    for (const ZipDirectoryEntry& entry : directory.entries) {
        zipNameComponents(entry.name, components);
        decodeZipEntry(data, size, entry, kBudget, out);
        if (out.size() > kBudget)
            std::abort();
    }
    return 0;
}

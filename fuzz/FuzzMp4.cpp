// MP4 files over arbitrary bytes: the box parser (whole, and as a growing
// download with its length known or not), the walk through its samples and
// the XMP scanner must never read outside their buffers, loop without end
// or hold more than the parser's memory budget.
#include <cstdint>
#include <cstdlib>

#include "player/media/BufferedDataSource.h"
#include "player/media/Mp4BoxParser.h"
#include "player/media/Mp4XmpScanner.h"

using namespace tuvo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    for (int pass = 0; pass < 2; ++pass) {
        BufferedDataSource source;
        // The second pass sees the first half, as a download would.
        size_t length = pass == 0 ? size : size / 2;
        source.write(data, length);
        Mp4BoxParser parser;
        if (parser.parse(&source, nullptr, pass == 0 ? int64_t(size) : -1)) {
            Mp4SampleRecord record;
            int64_t count = 0;
            while (parser.nextSample(record)) {
                if (++count > parser.sampleCount())
                    std::abort();
            }
        }
        if (parser.memoryUsed() > Mp4BoxParser::kMemoryBudget)
            std::abort();
        Mp4XmpScanner scanner;
        scanner.scan(&source, nullptr, pass == 0 ? int64_t(size) : -1);
    }
    return 0;
}

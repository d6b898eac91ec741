// The regular-expression compiler over pattern text from scripts. The first
// two bytes choose the compile options; the rest up to the first NUL is the
// pattern, and what follows it is a subject the compiled pattern is matched
// against with small limits. The compile runs with a stack check as the VM
// installs one.
#include <cstdint>
#include <cstring>
#include <string>

#include "vm/core/RegexEngine.h"
#include "vm/gc/HeapInstance.h"

using namespace tuvo;

namespace {

// Stops compiles nested deeper than the VM would allow on a small stack.
class DepthStackCheck final : public RegexStackCheck {
public:
    bool stackExhausted() override {
        char here;
        return size_t(base_ - &here) > 256 * 1024;
    }
    const char* base_ = nullptr;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    static const uint32_t kOptions[] = {kRegexCaseless, kRegexDotAll,    kRegexDupNames, kRegexExtended,
                                        kRegexMultiline, kRegexUtf, kRegexAllowEmptyClass, kRegexAltBsux};
    uint32_t options = 0;
    for (int i = 0; i < 8; ++i)
        if (data[0] & (1u << i))
            options |= kOptions[i];
    uint8_t matchFlags = data[1];
    const char* rest = reinterpret_cast<const char*>(data + 2);
    size_t restLength = size - 2;
    const void* nul = std::memchr(rest, 0, restLength);
    size_t patternLength = nul ? size_t(static_cast<const char*>(nul) - rest) : restLength;
    std::string pattern(rest, patternLength);
    std::string subject = nul ? std::string(rest + patternLength + 1, restLength - patternLength - 1) : std::string("abc");

    char base;
    DepthStackCheck stackCheck;
    stackCheck.base_ = &base;
    setRegexThreadStackCheck(&stackCheck);

    RegexEngine engine;
    int code = 0;
    size_t offset = 0;
    if (engine.compile({pattern.data(), pattern.size()}, options, &code, &offset)) {
        RegexLimits limits;
        limits.match = 20000;
        limits.depth = 2000;
        limits.heapKiB = 1024;
        engine.setLimits(limits);
        uint32_t matchOptions = (matchFlags & 1) ? kRegexAnchored : 0;
        size_t start = subject.empty() ? 0 : (matchFlags >> 1) % (subject.size() + 1);
        RegexMatchState state;
        int pairs = engine.match({subject.data(), subject.size()}, start, matchOptions, state);
        for (int g = 0; g < pairs + 1; ++g) {
            char* buffer = nullptr;
            long n = RegexEngine::copySubstring(state, uint32_t(g), &buffer);
            if (n >= 0)
                systemFree(buffer);
        }
        (void)engine.captureCount();
    } else {
        char message[256];
        (void)RegexEngine::errorMessage(code, message, sizeof message);
    }
    setRegexThreadStackCheck(nullptr);
    return 0;
}

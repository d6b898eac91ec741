// The application descriptor over arbitrary text: its XML reader and the
// fields read from the document. Besides memory safety and termination: a
// failed read says why, a successful one has an id, and a window side is
// never negative.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/FuzzCheck.h"
#include "platform/linux/player/AppDescriptor.h"

using namespace tuvo;

namespace {

using tuvo::fuzz::check;

// Every element below the root, at most a depth of 64 down.
size_t countElements(const XmlElement& e, int depth) {
    check(depth <= 64);
    size_t n = 1;
    for (const auto& child : e.children)
        n += countElements(*child, depth + 1);
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    AppDescriptor descriptor;
    std::string error;
    if (!AppDescriptor::parse(text, descriptor, error)) {
        check(!error.empty());
        return 0;
    }
    check(!descriptor.id.empty());
    check(descriptor.windowWidth >= 0 && descriptor.windowHeight >= 0);
    check(countElements(*descriptor.root, 1) <= size);
    return 0;
}

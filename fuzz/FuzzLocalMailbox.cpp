// The LocalConnection mailbox block on outside bytes: whatever another
// process left in the shared memory (the input, repeated to fill the
// block, its first byte choosing whether the set-up words are put right
// first) is checked for its form, then every operation of the block runs
// on it: lookups, listing, adding and removing listeners (with owner tags),
// dropping the listeners of owners that have gone, the pending message's
// target, posting and expiry. Besides memory safety and undefined
// arithmetic: nothing reads or writes outside the block, a block set up
// anew is readable, and one that was readable stays readable through every
// operation.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "player/net/localconnection/LocalMailboxBlock.h"

using namespace tuvo;

using tuvo::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    std::vector<uint8_t> bytes(kMailboxBlockSize);
    size_t filled = std::min(size - 1, bytes.size());
    std::memcpy(bytes.data(), data + 1, filled);
    for (; filled < bytes.size(); filled *= 2)
        std::memcpy(bytes.data() + filled, bytes.data(), std::min(filled, bytes.size() - filled));
    LocalMailboxBlock block(bytes.data());
    const uint8_t choice = data[0];
    if (choice & 1) {
        // The set-up words right, the list where the input puts it.
        uint32_t one = 1, length = uint32_t(size) % (kMailboxMaxMessage + 1);
        std::memcpy(&bytes[0], &one, 4);
        std::memcpy(&bytes[4], &one, 4);
        std::memcpy(&bytes[12], &length, 4);
    }
    if (choice & 2) {
        // The list's tail made of the input as NUL-separated strings.
        size_t at = kMailboxListenerOffset;
        for (size_t i = 1; i < size && at + 1 < kMailboxBlockSize; ++i)
            bytes[at++] = data[i] == 0xFF ? 0 : data[i];
        bytes[at] = 0;
        if (at + 1 < kMailboxBlockSize)
            bytes[at + 1] = 0;
    }
    bool readable = block.readable();
    std::string name(reinterpret_cast<const char*>(data + 1), std::min<size_t>(size - 1, 40));
    int32_t type = choice >> 4 & 3;
    uint32_t owner = uint32_t(choice) * 2654435761u % 0x7FFFFFFFu + 1;
    block.isSetUp();
    block.listenerVersion(name, type);
    block.listListeners("", "");
    block.listListeners(name.substr(0, 3), name.size() > 3 ? name.substr(name.size() - 2) : "");
    block.hasListener(name, type, owner);
    block.addListener(name, type, type, '3', owner);
    block.addListener("_fixed", 1, 1, '3', owner);
    check(!readable || block.readable());
    block.removeListenersOf([&](uint32_t o) { return (o & 3) == (choice & 3); });
    check(!readable || block.readable());
    std::string target;
    block.targetName(&target, 1024);
    size_t pending;
    block.message(&pending);
    check(pending <= kMailboxMaxMessage);
    std::vector<uint8_t> message = {2, 0, 6, '_', 'f', 'i', 'x', 'e', 'd', 5};
    block.postMessage(message.data(), message.size(), 11, 3, 1, 1000);
    block.expireMessage(1000 + (choice & 0x80 ? 400 : 10));
    block.removeListener(name, type, owner);
    block.removeListener("_fixed", 3);
    check(!readable || block.readable());
    block.clearMessage();
    block.initialize();
    check(block.readable());
    check(block.addListener("_again", 0, 0, '3', 7) && block.hasListener("_again", 0, 7));
    check(block.readable());
    return 0;
}

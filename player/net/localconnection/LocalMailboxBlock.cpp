#include "player/net/localconnection/LocalMailboxBlock.h"

#include <cstring>

#include "player/base/CStringHelpers.h"

namespace tuvo {

namespace {

constexpr size_t kBlockMarker = 0;
constexpr size_t kBlockMarkerPair = 4;
constexpr size_t kBlockStamp = 8;
constexpr size_t kBlockLength = 12;

bool nameStartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && equalsIgnoringAsciiCase(text.substr(0, prefix.size()), prefix);
}

bool nameEndsWithNoCase(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && equalsIgnoringAsciiCase(text.substr(text.size() - suffix.size()), suffix);
}

}  // namespace

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lowerAscii(a[i]) != lowerAscii(b[i]))
            return false;
    return true;
}

uint32_t LocalMailboxBlock::word(size_t offset) const {
    uint32_t v;
    std::memcpy(&v, bytes_ + offset, 4);
    return v;
}

void LocalMailboxBlock::setWord(size_t offset, uint32_t value) { std::memcpy(bytes_ + offset, &value, 4); }

void LocalMailboxBlock::initialize() {
    setWord(kBlockMarker, 1);
    setWord(kBlockMarkerPair, 1);
    setWord(kBlockStamp, 0);
    setWord(kBlockLength, 0);
    bytes_[kMailboxListenerOffset] = 0;
}

bool LocalMailboxBlock::isSetUp() const { return word(kBlockMarker) == 1; }

template <class F>
size_t LocalMailboxBlock::walk(F f) const {
    const char* base = reinterpret_cast<const char*>(bytes_);
    size_t at = kMailboxListenerOffset;
    // The next string at a position, or false when it would run past the
    // block (a list another process left without its end stops there).
    auto next = [&](size_t from, std::string_view* s) {
        const void* nul = std::memchr(base + from, 0, kMailboxBlockSize - from);
        if (!nul)
            return false;
        *s = std::string_view(base + from, size_t(static_cast<const char*>(nul) - (base + from)));
        return true;
    };
    while (at < kMailboxBlockSize) {
        std::string_view name;
        if (!next(at, &name) || name.empty())
            return at;
        Entry e{at, at + name.size() + 1, name, 1, -1};
        std::string_view field;
        if (e.end < kMailboxBlockSize && next(e.end, &field) && field.size() >= 3 && field.substr(0, 2) == "::") {
            e.version = field[2] - '0';
            e.end += field.size() + 1;
            if (e.end < kMailboxBlockSize && next(e.end, &field) && field.size() >= 3 && field.substr(0, 2) == "::") {
                e.type = field[2] - '1';
                e.end += field.size() + 1;
            }
        }
        if (f(e))
            return at;
        at = e.end;
    }
    return kMailboxBlockSize;
}

bool LocalMailboxBlock::matches(const Entry& e, std::string_view name, int32_t lookupType) const {
    if (!equalsIgnoringAsciiCase(e.name, name))
        return false;
    if (e.type < 0 || lookupType == 3 || e.type == 3)
        return true;
    // Content local with the file system and content that reaches the
    // network may each hold the same name.
    bool fileSide = lookupType == 1;
    return fileSide == (e.type == 1);
}

bool LocalMailboxBlock::findEntry(std::string_view name, int32_t lookupType, Entry* found) const {
    bool any = false;
    walk([&](const Entry& e) {
        if (!matches(e, name, lookupType))
            return false;
        *found = e;
        any = true;
        return true;
    });
    return any;
}

int32_t LocalMailboxBlock::listenerVersion(std::string_view name, int32_t sandboxType) const {
    Entry e{};
    return findEntry(name, sandboxType, &e) ? e.version : 0;
}

std::vector<std::string> LocalMailboxBlock::listListeners(std::string_view prefix, std::string_view suffix) const {
    std::vector<std::string> names;
    walk([&](const Entry& e) {
        if ((e.name.size() < 2 || e.name[1] != ':') && nameStartsWithNoCase(e.name, prefix) &&
            nameEndsWithNoCase(e.name, suffix))
            names.emplace_back(e.name);
        return false;
    });
    return names;
}

bool LocalMailboxBlock::removeListener(std::string_view name, int32_t sandboxType) {
    Entry e{};
    if (!findEntry(name, sandboxType, &e))
        return false;
    size_t end = walk([](const Entry&) { return false; });
    // The rest of the list and its final empty string move down.
    size_t tail = (end < kMailboxBlockSize ? end + 1 : kMailboxBlockSize) - e.end;
    std::memmove(bytes_ + e.begin, bytes_ + e.end, tail);
    if (end >= kMailboxBlockSize)
        bytes_[e.begin + tail] = 0;
    return true;
}

bool LocalMailboxBlock::addListener(std::string_view name, int32_t lookupType, int32_t storedType, char version) {
    if (name.empty() || name[0] == ':' || name.find('\0') != std::string_view::npos || storedType < 0 ||
        storedType > 8)
        return false;
    Entry e{};
    if (findEntry(name, lookupType, &e))
        return false;
    size_t end = walk([](const Entry&) { return false; });
    // The name, "::v", "::t", each with its NUL, and the list's end.
    size_t needed = name.size() + 1 + 4 + 4 + 1;
    if (end >= kMailboxBlockSize || needed > kMailboxBlockSize - end)
        return false;
    char* at = reinterpret_cast<char*>(bytes_ + end);
    std::memcpy(at, name.data(), name.size());
    at += name.size();
    *at++ = 0;
    const char fields[] = {':', ':', version, 0, ':', ':', char('1' + storedType), 0, 0};
    std::memcpy(at, fields, sizeof fields);
    return true;
}

const uint8_t* LocalMailboxBlock::message(size_t* length) const {
    uint32_t n = word(kBlockLength);
    *length = n <= kMailboxMaxMessage ? n : 0;
    return bytes_ + kMailboxMessageOffset;
}

bool LocalMailboxBlock::targetName(std::string* name, size_t limit) const {
    size_t length;
    const uint8_t* m = message(&length);
    if (length < 3)
        return false;
    size_t size;
    size_t start;
    if (m[0] == 2) {
        size = size_t(m[1]) << 8 | m[2];
        start = 3;
    } else if (m[0] == 12 && length >= 5) {
        size = size_t(m[1]) << 24 | size_t(m[2]) << 16 | size_t(m[3]) << 8 | m[4];
        start = 5;
    } else {
        return false;
    }
    if (size >= limit || size > length - start)
        return false;
    name->assign(reinterpret_cast<const char*>(m + start), size);
    return true;
}

PostResult LocalMailboxBlock::postMessage(const uint8_t* bytes, size_t length, int32_t senderSwfVersion,
                                          int32_t senderProtocol, int32_t sandboxType, uint32_t now) {
    size_t pending;
    message(&pending);
    if (pending != 0)
        return PostResult::Busy;
    if (length == 0 || length > kMailboxMaxMessage)
        return PostResult::Refused;
    std::memcpy(bytes_ + kMailboxMessageOffset, bytes, length);
    setWord(kBlockStamp, now);
    setWord(kBlockLength, uint32_t(length));
    std::string target;
    int32_t version = targetName(&target, kMailboxMaxMessage) ? listenerVersion(target, sandboxType) : 0;
    if (version == 0) {
        clearMessage();
        return PostResult::Refused;
    }
    if (senderSwfVersion >= 9 && version != senderProtocol) {
        // The listener reads another form of the header than the one the
        // message was written for.
        if (senderSwfVersion >= 11)
            clearMessage();
        return PostResult::Refused;
    }
    return PostResult::Posted;
}

void LocalMailboxBlock::clearMessage() {
    setWord(kBlockStamp, 0);
    setWord(kBlockLength, 0);
}

bool LocalMailboxBlock::expireMessage(uint32_t now) {
    size_t length;
    message(&length);
    if (length == 0 || uint32_t(now - word(kBlockStamp)) <= kMailboxExpiry)
        return false;
    std::string target;
    if (targetName(&target, kMailboxMaxMessage))
        while (removeListener(target, 3)) {
        }
    clearMessage();
    return true;
}

}  // namespace tuvo

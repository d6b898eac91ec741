/*
 * Reads and edits the shared mailbox block: four 32-bit words at its start, room for one message,
 * and a list of listeners that may run to the block's end. The list is a chain of NUL-terminated
 * strings, a name followed by its fields, closed by an empty string. Lookups, removals and
 * additions go through walk, which tolerates missing fields and a missing end, while readable
 * applies the strict form. Nothing here takes a lock, so callers must hold the mailbox's lock
 * around each use.
 */
#include "player/net/localconnection/LocalMailboxBlock.h"

#include <cstring>

#include "player/base/CStringHelpers.h"

namespace tuvo {

namespace {

// Byte offsets of the words. A length of 0 means that no message is waiting, whatever bytes are
// left in the message area.
constexpr size_t kBlockMarker = 0;
constexpr size_t kBlockMarkerPair = 4;
constexpr size_t kBlockStamp = 8;
constexpr size_t kBlockLength = 12;

// The tag of an owner field's digits; 0 for anything else (no tag is 0).
uint32_t ownerTagOf(std::string_view digits) {
    // Ten digits are enough for 2147483647, the largest tag, and keep the 64-bit sum from
    // overflowing before the range test.
    if (digits.empty() || digits.size() > 10)
        return 0;
    uint64_t v = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return 0;
        v = v * 10 + uint64_t(c - '0');
    }
    return v <= 0x7FFFFFFFu ? uint32_t(v) : 0;
}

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

// Copying the bytes avoids any demand on the block's alignment; the word is in the machine's own
// byte order.
uint32_t LocalMailboxBlock::word(size_t offset) const {
    uint32_t v;
    std::memcpy(&v, bytes_ + offset, 4);
    return v;
}

void LocalMailboxBlock::setWord(size_t offset, uint32_t value) { std::memcpy(bytes_ + offset, &value, 4); }

// One zero byte makes the list empty, since an empty string is its end; the bytes behind it need
// no clearing.
void LocalMailboxBlock::initialize() {
    setWord(kBlockMarker, 1);
    setWord(kBlockMarkerPair, 1);
    setWord(kBlockStamp, 0);
    setWord(kBlockLength, 0);
    bytes_[kMailboxListenerOffset] = 0;
}

// Looks at the first marker alone; whether the contents hold together is for readable to tell.
bool LocalMailboxBlock::isSetUp() const { return word(kBlockMarker) == 1; }

bool LocalMailboxBlock::readable() const {
    if (word(kBlockMarker) != 1 || word(kBlockMarkerPair) != 1 || word(kBlockLength) > kMailboxMaxMessage)
        return false;
    // The strings of the list, each read as far as its NUL: the list must
    // end (an empty string) inside the block, and every string after a
    // name that begins with ':' must be a field of its form.
    const char* base = reinterpret_cast<const char*>(bytes_);
    size_t at = kMailboxListenerOffset;
    // For "chat", "::3", "::1", "::@42", "" it goes 0, 1, 2, 3 and the list is accepted. The
    // owner's field is optional, so 2 is a valid count at the end too.
    int32_t fieldsSeen = 0;  // of the current entry: 0 after a name
    while (true) {
        if (at >= kMailboxBlockSize)
            return false;
        const void* nul = std::memchr(base + at, 0, kMailboxBlockSize - at);
        if (!nul)
            return false;
        std::string_view s(base + at, size_t(static_cast<const char*>(nul) - (base + at)));
        at += s.size() + 1;
        if (s.empty())
            return fieldsSeen != 1;  // an entry has both fields or none
        if (s[0] != ':') {
            // A new name may not follow an entry that has its version but no type.
            if (fieldsSeen == 1)
                return false;
            fieldsSeen = 0;
            continue;
        }
        bool digit = s.size() == 3 && s[1] == ':' && s[2] >= '1' && s[2] <= '9';
        if (fieldsSeen == 0 && digit) {
            fieldsSeen = 1;
        } else if (fieldsSeen == 1 && digit) {
            fieldsSeen = 2;
        } else if (fieldsSeen == 2 && s.size() >= 4 && s.substr(0, 3) == "::@" && ownerTagOf(s.substr(3)) != 0) {
            fieldsSeen = 3;
        } else {
            return false;
        }
    }
}

// Calls f for each entry until f returns true, then returns that entry's start. Otherwise it
// returns the position of the closing empty string, or kMailboxBlockSize when the list has none,
// which callers must test before writing there. Missing fields read as version 1, type -1 and
// owner 0. The name is a view into the block, good until those bytes change.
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
        Entry e{at, at + name.size() + 1, name, 1, -1, 0};
        std::string_view field;
        // The bound is tested before the search, because an entry may end exactly at the block's
        // end.
        if (e.end < kMailboxBlockSize && next(e.end, &field) && field.size() >= 3 && field.substr(0, 2) == "::") {
            e.version = field[2] - '0';
            e.end += field.size() + 1;
            if (e.end < kMailboxBlockSize && next(e.end, &field) && field.size() >= 3 && field.substr(0, 2) == "::") {
                // Types are stored one higher than they are, so "::1" is type 0 and "::4" is type
                // 3; the version's digit is stored as it is.
                e.type = field[2] - '1';
                e.end += field.size() + 1;
                if (e.end < kMailboxBlockSize && next(e.end, &field) && field.size() >= 4 &&
                    field.substr(0, 3) == "::@") {
                    // A tag that cannot be parsed gives owner 0, but its string is still skipped
                    // as part of this entry.
                    e.owner = ownerTagOf(field.substr(3));
                    e.end += field.size() + 1;
                }
            }
        }
        if (f(e))
            return at;
        at = e.end;
    }
    return kMailboxBlockSize;
}

// An entry without a type, or type 3 on either side, matches on the name alone. Otherwise type 1
// matches just type 1, while the remaining types match one another: a lookup for 0 finds an entry
// of 2, but not one of 1.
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

// Gives the first match in list order. The name in the result still points into the block, so it
// must be used before the list is edited.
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

// 0 can mean "none" because an entry without a version field reads as 1.
int32_t LocalMailboxBlock::listenerVersion(std::string_view name, int32_t sandboxType) const {
    Entry e{};
    return findEntry(name, sandboxType, &e) ? e.version : 0;
}

std::vector<std::string> LocalMailboxBlock::listListeners(std::string_view prefix, std::string_view suffix) const {
    std::vector<std::string> names;
    walk([&](const Entry& e) {
        // Names with ':' as their second character, such as "a:chat", are left out; the size test
        // keeps shorter names from being read past their end.
        if ((e.name.size() < 2 || e.name[1] != ':') && nameStartsWithNoCase(e.name, prefix) &&
            nameEndsWithNoCase(e.name, suffix))
            names.emplace_back(e.name);
        return false;
    });
    return names;
}

void LocalMailboxBlock::cutEntry(size_t begin, size_t entryEnd) {
    // For an entry at 100 to 120 in a list closed at 150, 31 bytes move down: 30 of entries and
    // the closing zero. A list without an end moves everything up to the block's end, and the zero
    // is then written in the space gained.
    size_t end = walk([](const Entry&) { return false; });
    // The rest of the list and its final empty string move down.
    size_t tail = (end < kMailboxBlockSize ? end + 1 : kMailboxBlockSize) - entryEnd;
    std::memmove(bytes_ + begin, bytes_ + entryEnd, tail);
    if (end >= kMailboxBlockSize)
        bytes_[begin + tail] = 0;
}

// Removes the first match only. Owner 0 accepts an entry of any owner; another tag protects names
// registered by other processes. The cut waits until the walk is over, because it moves the
// strings being walked.
bool LocalMailboxBlock::removeListener(std::string_view name, int32_t sandboxType, uint32_t owner) {
    Entry e{};
    bool any = false;
    walk([&](const Entry& candidate) {
        if (!matches(candidate, name, sandboxType) || (owner != 0 && candidate.owner != owner))
            return false;
        e = candidate;
        any = true;
        return true;
    });
    if (!any)
        return false;
    cutEntry(e.begin, e.end);
    return true;
}

size_t LocalMailboxBlock::removeEntriesIf(const std::function<bool(const Entry&)>& drop) {
    // One pass: the entries kept are copied down over those dropped, so a
    // list of thousands of entries (another process may write one) costs
    // its length once.
    size_t removed = 0;
    size_t out = kMailboxListenerOffset;
    // Moving entries during the walk works because out is at most the current entry's start: the
    // copy ends no later than e.end, where the walk goes on. The drop test comes first, while the
    // entry's name is still in place.
    walk([&](const Entry& e) {
        if (drop(e)) {
            ++removed;
        } else {
            if (out != e.begin)
                std::memmove(bytes_ + out, bytes_ + e.begin, e.end - e.begin);
            out += e.end - e.begin;
        }
        return false;
    });
    // The list's end follows what was kept (so a list that ran to the
    // block's end without one gets one).
    if (removed != 0)
        bytes_[out] = 0;
    return removed;
}

// Entries without an owner's field are put to the callback as owner 0, so it must decide about
// those too.
size_t LocalMailboxBlock::removeListenersOf(const std::function<bool(uint32_t owner)>& gone) {
    return removeEntriesIf([&](const Entry& e) { return gone(e.owner); });
}

// Stricter than matches: type and owner must be equal, so a like-named entry of another process
// does not pass for this one.
bool LocalMailboxBlock::hasListener(std::string_view name, int32_t storedType, uint32_t owner) const {
    bool any = false;
    walk([&](const Entry& e) {
        any = e.owner == owner && e.type == storedType && equalsIgnoringAsciiCase(e.name, name);
        return any;
    });
    return any;
}

bool LocalMailboxBlock::addListener(std::string_view name, int32_t lookupType, int32_t storedType, char version,
                                    uint32_t owner) {
    // A name beginning with ':' would be read back as a field, and a NUL inside would split it in
    // two. Types 0 to 8 and versions '1' to '9' are what a single digit of each field can hold.
    if (name.empty() || name[0] == ':' || name.find('\0') != std::string_view::npos || storedType < 0 ||
        storedType > 8 || version < '1' || version > '9' || owner > 0x7FFFFFFFu)
        return false;
    Entry e{};
    // A name is taken if a lookup would find it, so a type 1 listener and a type 0 listener can
    // share one name, but types 0 and 2 cannot.
    if (findEntry(name, lookupType, &e))
        return false;
    size_t end = walk([](const Entry&) { return false; });
    std::string ownerField = owner ? "::@" + std::to_string(owner) : std::string();
    // The name, "::v", "::t", the owner's field, each with its NUL, and the
    // list's end.
    size_t needed = name.size() + 1 + 4 + 4 + (owner ? ownerField.size() + 1 : 0) + 1;
    // "localhost:chat" with owner 42 needs 15 + 4 + 4 + 6 + 1 = 30 bytes, counted from the old
    // closing zero, which the name overwrites. The first test also refuses a list without an end
    // and keeps the subtraction from wrapping.
    if (end >= kMailboxBlockSize || needed > kMailboxBlockSize - end)
        return false;
    char* at = reinterpret_cast<char*>(bytes_ + end);
    std::memcpy(at, name.data(), name.size());
    at += name.size();
    *at++ = 0;
    const char fields[] = {':', ':', version, 0, ':', ':', char('1' + storedType), 0};
    std::memcpy(at, fields, sizeof fields);
    at += sizeof fields;
    // Without an owner the field is left out, and walk reads the entry back as owner 0.
    if (owner) {
        std::memcpy(at, ownerField.c_str(), ownerField.size() + 1);
        at += ownerField.size() + 1;
    }
    *at = 0;
    return true;
}

// The length comes from shared memory, so one above the limit is treated as no message rather than
// used to read beyond the area.
const uint8_t* LocalMailboxBlock::message(size_t* length) const {
    uint32_t n = word(kBlockLength);
    *length = n <= kMailboxMaxMessage ? n : 0;
    return bytes_ + kMailboxMessageOffset;
}

// Reads the AMF0 string that opens the message: marker 2 has a two-byte length and marker 12 a
// four-byte one, high byte first. The bytes 2, 0, 5 thus announce a name of 5 bytes starting at 3.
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
    // Subtracting start, which length is known to reach, avoids the overflow that adding it to a
    // huge size could cause. The limit itself is already too long.
    if (size >= limit || size > length - start)
        return false;
    name->assign(reinterpret_cast<const char*>(m + start), size);
    return true;
}

// Busy leaves the waiting message untouched and asks the caller to try again; Refused is final for
// this message. The bytes go into the block before the listener is looked up, because targetName
// reads the name from there, so a message without a listener has to be cleared again.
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
    // Senders below SWF 9 are not held to this test and are posted whatever version the listener's
    // entry gives.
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
    // Unsigned subtraction gives the right age even when the clock has wrapped: a stamp of
    // 0xFFFFFFF0 and a now of 0x10 make 32. An age equal to the limit is still kept.
    if (length == 0 || uint32_t(now - word(kBlockStamp)) <= kMailboxExpiry)
        return false;
    std::string target;
    // Lookup type 3 matches on the name alone, so all listeners of that name are dropped along
    // with the message they did not take. A manager that is still running puts its own name back
    // on a later tick.
    if (targetName(&target, kMailboxMaxMessage))
        removeEntriesIf([&](const Entry& e) { return matches(e, target, 3); });
    clearMessage();
    return true;
}

}  // namespace tuvo

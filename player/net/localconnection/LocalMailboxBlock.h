// The LocalConnection mailbox: a block of 64528 bytes that every player
// attached to it shares (SharedMailbox.h maps it), holding at most one
// pending message and the list of listening connection names. These are
// the operations on the block's bytes; the caller holds the mailbox lock.
//
// Layout (integers in the processor's byte order):
//   0      u32  marker, 1 when the block is set up
//   4      u32  set to 1 with the marker
//   8      u32  the mailbox clock when the pending message was posted
//   12     u32  length of the pending message, 0 when the mailbox is free
//   16     the pending message (at most 40960 bytes, AMF0 values)
//   40976  the listener list, to the end of the block
//
// The listener list is NUL-terminated strings ended by an empty one; a
// listener is its full name, "::" and its protocol version digit, "::" and
// '1' + its sandbox type, and, for an entry a player of this system wrote,
// "::@" and the decimal owner tag of the process that listens
// (SharedMailbox.h). Names never begin with ':' and compare without ASCII
// case. An entry without the two fields matches every lookup and counts as
// version 1.
//
// Other processes write the block: every length and string read from it
// is bounded by the block, a length past 40960 is no message and a list
// without its end stops at the block's end; readable() tells a block whose
// words and list have their forms from one that is garbage.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tuvo {

constexpr size_t kMailboxBlockSize = 64528;
constexpr size_t kMailboxMessageOffset = 16;
constexpr size_t kMailboxMaxMessage = 40960;
constexpr size_t kMailboxListenerOffset = kMailboxMessageOffset + kMailboxMaxMessage;
// Clock units a pending message may wait for its listener.
constexpr uint32_t kMailboxExpiry = 300;

// What postMessage answers.
enum class PostResult { Busy = 0, Posted = 1, Refused = 2 };

class LocalMailboxBlock {
public:
    explicit LocalMailboxBlock(uint8_t* bytes) : bytes_(bytes) {}

    // Sets the block up empty (its first user does).
    void initialize();
    bool isSetUp() const;
    // Whether the block has its form: the two set-up words, a message
    // length within the bound, and a listener list that ends inside the
    // block whose entries' fields are well formed (a version and a sandbox
    // digit, an owner tag of digits).
    bool readable() const;

    // 0 when no entry matches, else the entry's version (1 without fields).
    int32_t listenerVersion(std::string_view name, int32_t sandboxType) const;
    // The names that begin with prefix and end with suffix (ASCII case
    // ignored, empty matches all); names whose second character is ':'
    // are left out.
    std::vector<std::string> listListeners(std::string_view prefix, std::string_view suffix) const;
    // The first matching entry (of that owner, when owner is not 0).
    bool removeListener(std::string_view name, int32_t sandboxType, uint32_t owner = 0);
    // Fails when an entry matches (lookup type) or the entry would not fit.
    // An owner tag other than 0 is written with the entry.
    bool addListener(std::string_view name, int32_t lookupType, int32_t storedType, char version,
                     uint32_t owner = 0);
    // Whether the owner's own entry of the name and sandbox type is there.
    bool hasListener(std::string_view name, int32_t storedType, uint32_t owner) const;
    // Removes every entry whose owner tag (0 for an entry without one) the
    // predicate calls gone; how many.
    size_t removeListenersOf(const std::function<bool(uint32_t owner)>& gone);

    // The pending message's first value when it is a string shorter than
    // limit bytes lying inside the message.
    bool targetName(std::string* name, size_t limit) const;
    PostResult postMessage(const uint8_t* bytes, size_t length, int32_t senderSwfVersion, int32_t senderProtocol,
                           int32_t sandboxType, uint32_t now);
    void clearMessage();
    // Drops a message that waited longer than the expiry, with every
    // listener of its target (they are gone); whether it did.
    bool expireMessage(uint32_t now);
    // The pending message in place (length 0 when none).
    const uint8_t* message(size_t* length) const;

private:
    struct Entry {
        size_t begin;  // the name's first byte
        size_t end;    // past the entry's last string
        std::string_view name;
        int32_t version;
        int32_t type;    // -1 without fields
        uint32_t owner;  // 0 without one
    };
    // Moves the list down over [begin, end) of one entry.
    void cutEntry(size_t begin, size_t end);
    // Removes every entry drop calls so, in one pass; how many.
    size_t removeEntriesIf(const std::function<bool(const Entry&)>& drop);
    // Calls f for each entry until it answers true; the list's end (the
    // offset of its final empty string).
    template <class F>
    size_t walk(F f) const;
    bool matches(const Entry& e, std::string_view name, int32_t lookupType) const;
    bool findEntry(std::string_view name, int32_t lookupType, Entry* found) const;
    uint32_t word(size_t offset) const;
    void setWord(size_t offset, uint32_t value);

    uint8_t* bytes_;
};

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b);

}  // namespace tuvo

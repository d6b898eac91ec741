// The shared memory that holds a LocalConnection mailbox block, and its
// lock: a POSIX shared memory object that every player process of the
// user maps, one mapping per process shared by all its players (workers
// included).
//
// The object is a header of ours followed by the block
// (LocalMailboxBlock.h). Any process of the user may write anything into
// it, so nothing of the lock lives there: the lock is a lock of the
// kernel's on the object's first byte (an open-file-description lock,
// which the kernel drops when its process dies), beside a lock of the
// process that its threads take in turn; both are taken again by a thread
// that holds them. A lock that cannot be had within a second fails, and
// the operation with it.
//
// Under the lock the block is worked on in a copy of the process's own:
// taking the lock copies the block in, checks the header and the block
// (LocalMailboxBlock::readable) and sets up anew a mailbox that cannot be
// read (the players that listen put their names back: the managers check
// theirs on every pass), and drops the listeners whose process has gone.
// Releasing it writes back what changed. Nothing another process writes
// meanwhile can move a length or an offset that is being used.
//
// A process that holds the mailbox marks itself alive with a kernel lock of
// one more byte, at an offset past the object's end chosen by an owner tag
// of its own (random): the listener entries it writes carry that tag, and
// an entry whose tag nobody holds any more belongs to a process that died.
//
// Names: "/tuvo-localconnection2-" + the user id for the machine's mailbox
// and "/tuvo-localconnection2-u" + the user id for the per-user one; the
// environment variable TUVO_LOCAL_MAILBOX (letters and digits) adds a
// suffix, which keeps runs of tests apart. The objects are readable and
// writable by their user only: a mailbox every user of the machine could
// write would let anyone's process call into anyone's movies, so the
// machine's mailbox joins the players of one user, and another user's
// players have one of their own. An object of that name that belongs to
// someone else, or that others may write, is not used.
//
// The mailbox clock counts 10 ms units of the system's monotonic clock,
// which every process of the machine shares.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace tuvo {

class SharedMailbox {
public:
    // The process's mapping of the kind (made on first use); null when it
    // cannot be had. Each attach is paired with a detach.
    static SharedMailbox* attach(bool perUser);
    void detach();

    bool lock();
    void unlock();
    // The block while the lock is held (the process's copy).
    uint8_t* block() { return copy_.data(); }
    // The tag of this process's listener entries.
    uint32_t ownerTag() const { return ownerTag_; }
    // Whether a process holding the mailbox carries the tag.
    bool ownerAlive(uint32_t tag) const;
    static uint32_t now();
    // The object's name for the kind (for tests that remove it).
    static std::string objectName(bool perUser);
    // Replaces the clock (tests); null restores the system's.
    static void setClockForTesting(uint32_t (*clock)());

private:
    SharedMailbox() = default;
    bool open(const std::string& name);
    bool takeFileLock();
    void releaseFileLock();
    bool takeOwnerTag();
    // Copies the block in and makes it one that can be read.
    void takeIn();

    int fd_ = -1;
    uint8_t* mapping_ = nullptr;
    bool perUser_ = false;
    int32_t attachments_ = 0;
    uint32_t ownerTag_ = 0;
    std::recursive_mutex processLock_;
    // Depth of the holding thread's locks (changed under processLock_).
    int32_t depth_ = 0;
    std::vector<uint8_t> copy_;
    std::vector<uint8_t> taken_;  // the block as it was copied in
};

// Holds the mailbox lock for a scope; ok() says whether it was had.
class MailboxLock {
public:
    explicit MailboxLock(SharedMailbox* mailbox) : mailbox_(mailbox), held_(mailbox && mailbox->lock()) {}
    ~MailboxLock() {
        if (held_)
            mailbox_->unlock();
    }
    MailboxLock(const MailboxLock&) = delete;
    MailboxLock& operator=(const MailboxLock&) = delete;
    bool ok() const { return held_; }

private:
    SharedMailbox* mailbox_;
    bool held_;
};

}  // namespace tuvo

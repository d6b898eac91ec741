// The shared memory that holds a LocalConnection mailbox block, and its
// lock: a POSIX shared memory object that every player process of the
// user maps, one mapping per process shared by all its players (workers
// included).
//
// The object is a header of ours followed by the block
// (LocalMailboxBlock.h). The header holds a process-shared, recursive,
// robust mutex: a thread may take it again while it holds it, and a
// process that dies holding it leaves it to the next taker instead of
// stopping every player of the machine. A lock that cannot be had within
// a second fails, and the operation with it.
//
// Names: "/tuvo-localconnection-" + the user id for the machine's mailbox
// and "/tuvo-localconnection-u" + the user id for the per-user one; the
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
#include <string>

namespace tuvo {

class LocalMailboxBlock;

class SharedMailbox {
public:
    // The process's mapping of the kind (made on first use, with the block
    // set up when this process made the object); null when it cannot be
    // had. Each attach is paired with a detach.
    static SharedMailbox* attach(bool perUser);
    void detach();

    bool lock();
    void unlock();
    uint8_t* block() const { return block_; }
    static uint32_t now();
    // The object's name for the kind (for tests that remove it).
    static std::string objectName(bool perUser);
    // Replaces the clock (tests); null restores the system's.
    static void setClockForTesting(uint32_t (*clock)());

private:
    SharedMailbox() = default;
    bool open(const std::string& name);

    struct Header;
    Header* header_ = nullptr;
    uint8_t* block_ = nullptr;
    bool perUser_ = false;
    int32_t attachments_ = 0;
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

#include "player/net/localconnection/SharedMailbox.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include "player/net/localconnection/LocalMailboxBlock.h"

namespace tuvo {

namespace {

constexpr size_t kMailboxHeaderSize = 128;
constexpr size_t kMailboxObjectSize = kMailboxHeaderSize + kMailboxBlockSize;
constexpr uint32_t kMailboxReady = 0x4c434d31;  // the header is set up
constexpr uint32_t kMailboxLayout = 2;          // the object's form: no lock inside
// The byte of the mailbox lock, and where the bytes that mark a live owner
// begin (past any size the object has; locks may lie beyond a file's end).
constexpr off_t kLockByte = 0;
constexpr off_t kOwnerBytes = off_t(1) << 32;

std::mutex& mailboxRegistryLock() {
    static std::mutex lock;
    return lock;
}

SharedMailbox*& mailboxMapping(bool perUser) {
    static SharedMailbox* mappings[2] = {nullptr, nullptr};
    return mappings[perUser ? 1 : 0];
}

std::atomic<uint32_t (*)()> mailboxTestClock{nullptr};

void pauseForMailbox() {
    timespec t{0, 1000000};
    nanosleep(&t, nullptr);
}

struct flock byteLock(short type, off_t at) {
    struct flock l {};
    l.l_type = type;
    l.l_whence = SEEK_SET;
    l.l_start = at;
    l.l_len = 1;
    l.l_pid = 0;
    return l;
}

int fileControl(int fd, int command, struct flock* l) {
    int r;
    do
        r = fcntl(fd, command, l);
    while (r != 0 && errno == EINTR);
    return r;
}

uint32_t readWord(const uint8_t* at) {
    uint32_t v;
    std::memcpy(&v, at, 4);
    return v;
}

void writeWord(uint8_t* at, uint32_t v) { std::memcpy(at, &v, 4); }

}  // namespace

std::string SharedMailbox::objectName(bool perUser) {
    std::string name = std::string("/tuvo-localconnection2-") + (perUser ? "u" : "") + std::to_string(getuid());
    if (const char* suffix = std::getenv("TUVO_LOCAL_MAILBOX")) {
        std::string s;
        for (const char* c = suffix; *c && s.size() < 32; ++c)
            if ((*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9'))
                s += *c;
        if (!s.empty())
            name += "-" + s;
    }
    return name;
}

SharedMailbox* SharedMailbox::attach(bool perUser) {
    std::lock_guard<std::mutex> hold(mailboxRegistryLock());
    SharedMailbox*& m = mailboxMapping(perUser);
    if (!m) {
        auto* made = new SharedMailbox();
        made->perUser_ = perUser;
        if (!made->open(objectName(perUser))) {
            delete made;
            return nullptr;
        }
        m = made;
    }
    m->attachments_ += 1;
    return m;
}

void SharedMailbox::detach() {
    std::lock_guard<std::mutex> hold(mailboxRegistryLock());
    if (--attachments_ > 0)
        return;
    // The object itself stays for the other processes (and for the next
    // player of this one); only this process's mapping goes, and with its
    // descriptor the kernel's locks it held.
    mailboxMapping(perUser_) = nullptr;
    munmap(mapping_, kMailboxObjectSize);
    close(fd_);
    delete this;
}

bool SharedMailbox::open(const std::string& name) {
    bool made = true;
    int fd = shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0 && errno == EEXIST) {
        made = false;
        fd = shm_open(name.c_str(), O_RDWR | O_CLOEXEC, 0600);
    }
    if (fd < 0)
        return false;
    if (made) {
        if (ftruncate(fd, off_t(kMailboxObjectSize)) != 0) {
            close(fd);
            shm_unlink(name.c_str());
            return false;
        }
    } else {
        // Only an object of this user that nobody else may write is used:
        // another user could have made one under this name first.
        struct stat owner {};
        if (fstat(fd, &owner) != 0 || owner.st_uid != getuid() || (owner.st_mode & 077) != 0) {
            close(fd);
            return false;
        }
        // The maker sizes the object right after making it.
        struct stat st {};
        for (int i = 0; i < 1000 && fstat(fd, &st) == 0 && size_t(st.st_size) < kMailboxObjectSize; ++i)
            pauseForMailbox();
        if (fstat(fd, &st) != 0 || size_t(st.st_size) < kMailboxObjectSize) {
            close(fd);
            return false;
        }
    }
    void* at = mmap(nullptr, kMailboxObjectSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (at == MAP_FAILED) {
        close(fd);
        return false;
    }
    fd_ = fd;
    mapping_ = static_cast<uint8_t*>(at);
    copy_.resize(kMailboxBlockSize);
    taken_.resize(kMailboxBlockSize);
    if (!takeOwnerTag()) {
        munmap(at, kMailboxObjectSize);
        close(fd);
        return false;
    }
    // The header and the block are set up under the lock, by whoever takes
    // it first and finds them unset.
    return true;
}

bool SharedMailbox::takeOwnerTag() {
    for (int attempt = 0; attempt < 16; ++attempt) {
        uint32_t tag = 0;
        if (getrandom(&tag, sizeof tag, 0) != ssize_t(sizeof tag))
            return false;
        tag &= 0x7FFFFFFFu;
        if (tag == 0)
            continue;
        struct flock l = byteLock(F_WRLCK, kOwnerBytes + off_t(tag));
        if (fileControl(fd_, F_OFD_SETLK, &l) == 0) {
            ownerTag_ = tag;
            return true;
        }
    }
    return false;
}

bool SharedMailbox::ownerAlive(uint32_t tag) const {
    if (tag == 0)
        return false;
    if (tag == ownerTag_)
        return true;
    struct flock l = byteLock(F_WRLCK, kOwnerBytes + off_t(tag));
    if (fileControl(fd_, F_OFD_GETLK, &l) != 0)
        return true;  // unknown: kept
    return l.l_type != F_UNLCK;
}

bool SharedMailbox::takeFileLock() {
    for (int i = 0; i < 1000; ++i) {
        struct flock l = byteLock(F_WRLCK, kLockByte);
        if (fileControl(fd_, F_OFD_SETLK, &l) == 0)
            return true;
        if (errno != EAGAIN && errno != EACCES)
            return false;
        pauseForMailbox();
    }
    return false;
}

void SharedMailbox::releaseFileLock() {
    struct flock l = byteLock(F_UNLCK, kLockByte);
    fileControl(fd_, F_OFD_SETLK, &l);
}

void SharedMailbox::takeIn() {
    // An object another process cut short is grown back (its lost bytes
    // read as zeros, a mailbox to set up anew) before any of it is read.
    struct stat st {};
    if (fstat(fd_, &st) == 0 && size_t(st.st_size) < kMailboxObjectSize)
        ftruncate(fd_, off_t(kMailboxObjectSize));
    std::memcpy(copy_.data(), mapping_ + kMailboxHeaderSize, kMailboxBlockSize);
    std::memcpy(taken_.data(), copy_.data(), kMailboxBlockSize);
    LocalMailboxBlock block(copy_.data());
    bool headerSetUp = readWord(mapping_) == kMailboxReady && readWord(mapping_ + 4) == kMailboxLayout;
    if (!headerSetUp || !block.readable()) {
        block.initialize();
        writeWord(mapping_, kMailboxReady);
        writeWord(mapping_ + 4, kMailboxLayout);
    }
    // The listeners of processes that have gone (each owner asked once).
    std::vector<std::pair<uint32_t, bool>> asked;
    block.removeListenersOf([&](uint32_t owner) {
        for (const auto& a : asked)
            if (a.first == owner)
                return !a.second;
        bool alive = ownerAlive(owner);
        asked.emplace_back(owner, alive);
        return !alive;
    });
}

bool SharedMailbox::lock() {
    // Tried and waited for in steps, as the file's lock is, for at most a
    // second.
    bool held = processLock_.try_lock();
    for (int i = 0; !held && i < 1000; ++i) {
        pauseForMailbox();
        held = processLock_.try_lock();
    }
    if (!held)
        return false;
    if (depth_++ == 0) {
        if (!takeFileLock()) {
            depth_ = 0;
            processLock_.unlock();
            return false;
        }
        takeIn();
    }
    return true;
}

void SharedMailbox::unlock() {
    if (--depth_ == 0) {
        if (std::memcmp(copy_.data(), taken_.data(), kMailboxBlockSize) != 0)
            std::memcpy(mapping_ + kMailboxHeaderSize, copy_.data(), kMailboxBlockSize);
        releaseFileLock();
    }
    processLock_.unlock();
}

uint32_t SharedMailbox::now() {
    if (uint32_t (*clock)() = mailboxTestClock.load())
        return clock();
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return uint32_t(uint64_t(t.tv_sec) * 100 + uint64_t(t.tv_nsec) / 10000000);
}

void SharedMailbox::setClockForTesting(uint32_t (*clock)()) { mailboxTestClock.store(clock); }

}  // namespace tuvo

#include "player/net/localconnection/SharedMailbox.h"

#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <mutex>

#include "player/net/localconnection/LocalMailboxBlock.h"

namespace tuvo {

namespace {

constexpr size_t kMailboxHeaderSize = 128;
constexpr size_t kMailboxObjectSize = kMailboxHeaderSize + kMailboxBlockSize;
constexpr uint32_t kMailboxReady = 0x4c434d31;  // the header is set up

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

}  // namespace

struct SharedMailbox::Header {
    std::atomic<uint32_t> ready;
    uint32_t reserved;
    pthread_mutex_t mutex;
};
static_assert(sizeof(std::atomic<uint32_t>) == 4 && std::atomic<uint32_t>::is_always_lock_free);

std::string SharedMailbox::objectName(bool perUser) {
    std::string name = std::string("/tuvo-localconnection-") + (perUser ? "u" : "") + std::to_string(getuid());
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
    // player of this one); only this process's mapping goes.
    mailboxMapping(perUser_) = nullptr;
    munmap(header_, kMailboxObjectSize);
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
    close(fd);
    if (at == MAP_FAILED)
        return false;
    header_ = static_cast<Header*>(at);
    block_ = static_cast<uint8_t*>(at) + kMailboxHeaderSize;
    if (made) {
        pthread_mutexattr_t attributes;
        pthread_mutexattr_init(&attributes);
        pthread_mutexattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED);
        pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST);
        pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
        int failed = pthread_mutex_init(&header_->mutex, &attributes);
        pthread_mutexattr_destroy(&attributes);
        if (failed) {
            munmap(at, kMailboxObjectSize);
            shm_unlink(name.c_str());
            return false;
        }
        LocalMailboxBlock(block_).initialize();
        header_->ready.store(kMailboxReady, std::memory_order_release);
    } else {
        for (int i = 0; i < 1000 && header_->ready.load(std::memory_order_acquire) != kMailboxReady; ++i)
            pauseForMailbox();
        if (header_->ready.load(std::memory_order_acquire) != kMailboxReady) {
            munmap(at, kMailboxObjectSize);
            return false;
        }
    }
    return true;
}

bool SharedMailbox::lock() {
    timespec until{};
    clock_gettime(CLOCK_REALTIME, &until);
    until.tv_sec += 1;
    int r = pthread_mutex_timedlock(&header_->mutex, &until);
    if (r == EOWNERDEAD) {
        // Its holder died: what it left half written is bounded by the
        // block's own checks.
        pthread_mutex_consistent(&header_->mutex);
        r = 0;
    }
    if (r != 0)
        return false;
    if (!LocalMailboxBlock(block_).isSetUp()) {
        unlock();
        return false;
    }
    return true;
}

void SharedMailbox::unlock() { pthread_mutex_unlock(&header_->mutex); }

uint32_t SharedMailbox::now() {
    if (uint32_t (*clock)() = mailboxTestClock.load())
        return clock();
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return uint32_t(uint64_t(t.tv_sec) * 100 + uint64_t(t.tv_nsec) / 10000000);
}

void SharedMailbox::setClockForTesting(uint32_t (*clock)()) { mailboxTestClock.store(clock); }

}  // namespace tuvo

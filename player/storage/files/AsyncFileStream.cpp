/*
 * Does a file stream's disk work on a thread of its own, while script on the main thread touches
 * just memory: reads drain a read-ahead buffer and writes join a queue. The state both sides use
 * is guarded by lock_, and wake_ is signalled in both directions. The thread dispatches no events
 * itself; it sets flags and posts an update message, and handleUpdate() turns the flags into
 * events on the main thread. start() launches the work, and an error, a close or shutdown() ends
 * it. Meanwhile ownerHold_ keeps the script object alive as long as events may still come.
 */
#include "player/storage/files/AsyncFileStream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "BuiltinClassNumbers.h"
#include "PlayerClassNumbers.h"
#include "player/api/events/ErrorDelivery.h"
#include "player/api/events/GuardedDelivery.h"
#include "player/core/AsyncMessageQueue.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerTopScope.h"
#include "player/core/PlayerVMCore.h"
#include "player/storage/files/FileErrors.h"
#include "player/storage/files/FileStreamObject.h"
#include "vm/gc/GC.h"

namespace tuvo {

namespace {

// Carries no data of its own. What happened is read from the stream on delivery, so one message
// can stand for many changes.
class StreamUpdateMessage final : public AsyncMessage {
public:
    StreamUpdateMessage() : AsyncMessage(0) {}
    void deliver(NetworkASyncObject* target) override { static_cast<AsyncFileStream*>(target)->handleUpdate(); }
};

// Undispatched progress reports the thread goes on past before it waits.
constexpr uint32_t kReportsAhead = 3;

}  // namespace

AsyncFileStream::AsyncFileStream(FileStreamObject* owner, Toplevel* toplevel, FileLocation location, std::string path,
                                 uint32_t mode, uint64_t readAhead)
    : RootRegion(gcOf(owner)),
      FileStreamEngine(static_cast<PlayerTopScope*>(toplevel)->playerCore()->player(), toplevel, mode),
      location_(std::move(location)),
      path_(std::move(path)),
      readAhead_(readAhead),
      owner_(owner),
      thread_("Async File Stream", [this] { threadBody(); }) {
    // Held from the start, since script may drop its last reference before the file is even open.
    // updateOwnerHold() later decides whether this is still needed.
    ownerHold_ = owner;
    networkRegistry().adopt(this);
}

AsyncFileStream::~AsyncFileStream() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        // Both flags are needed: the first ends a wait inside reportProgress(), the second makes
        // the main loop leave, dropping queued writes.
        stopRequested_ = abandon_ = true;
        wake_.notify_all();
    }
    // Joined after the lock is released, because the thread has to take lock_ to see the flags and
    // finish.
    thread_.join();
}

void AsyncFileStream::start() {
    // Set before the thread starts, as the thread's last act is to set it to true; done
    // afterwards, it could overwrite the end of a very short run.
    setWorkerFinished(false);
    if (thread_.start()) {
        // For a stream that both reads and writes, reading is switched on by handleUpdate(), so a
        // first message is sent even if script does nothing.
        if ((mode_ & kStreamRead) && (mode_ & kStreamWrite)) {
            std::lock_guard<std::mutex> hold(lock_);
            postUpdate();
        }
        return;
    }
    // No thread exists to do this. The failure travels the same way as a later one, so script gets
    // an event and not an exception.
    setWorkerFinished(true);
    std::lock_guard<std::mutex> hold(lock_);
    error_ = kFileErrorNoResources;
    threadEnded_ = true;
    postUpdate();
}

// Called with lock_ held. While a message is on its way no second one is sent; handleUpdate()
// clears the mark before it reads the flags, so a later change gets its own message.
void AsyncFileStream::postUpdate() {
    if (updatePosted_)
        return;
    updatePosted_ = true;
    postToOwner(new StreamUpdateMessage());
}

// Called by the thread with lock_ held. The first report sets pending; if it stays undispatched,
// the next three go on and the one after them waits, so a busy main thread is not outrun. The wait
// releases the lock, so callers have to test their state again afterwards.
void AsyncFileStream::reportProgress(std::unique_lock<std::mutex>& hold, bool& pending) {
    if (stopRequested_)
        return;
    if (pending) {
        // Still not dispatched: after a few more rounds the thread waits
        // for the main thread.
        if (++unheardReports_ > kReportsAhead) {
            threadWaiting_ = true;
            // A stop or an abandon ends the wait too; otherwise the thread could hang here when no
            // more messages are delivered.
            wake_.wait(hold, [&] { return !pending || stopRequested_ || abandon_; });
            threadWaiting_ = false;
        }
    } else {
        unheardReports_ = 0;
    }
    pending = true;
    postUpdate();
}

// The thread's whole life: open the file, loop, close. Each round looks at queued writes first,
// then at a close request, then at reading ahead. A close therefore still lets the queue be
// written, and reading sees the bytes written before it. lock_ is held throughout except around
// disk calls.
void AsyncFileStream::threadBody() {
    int32_t openError = 0;
    // Opened before the lock is taken, because opening can take long and the main thread's calls
    // need the lock.
    int fd = openStreamFile(location_, mode_, &openError);
    std::unique_lock<std::mutex> hold(lock_);
    if (fd < 0) {
        error_ = openError ? openError : kFileErrorIO;
        threadEnded_ = true;
        postUpdate();
        hold.unlock();
        setWorkerFinished(true);
        return;
    }
    opened_ = true;
    uint64_t filePosition = 0;
    if (mode_ & kStreamRead) {
        struct stat st;
        fileSize_ = fstat(fd, &st) == 0 ? uint64_t(st.st_size) : 0;
        if (!(mode_ & kStreamWrite))
            readingEnabled_ = true;
    }
    if (mode_ & kStreamAppend) {
        struct stat st;
        filePosition = fstat(fd, &st) == 0 ? uint64_t(st.st_size) : 0;
        readPosition_ = filePosition;
    }
    int32_t failure = 0;
    for (;;) {
        if (abandon_)
            break;
        if (!writes_.empty()) {
            // Moved out and popped under the lock, so the main thread can queue more while this
            // node is being written.
            WriteNode node = std::move(writes_.front());
            writes_.pop_front();
            hold.unlock();
            if (mode_ & kStreamAppend) {
                struct stat st;
                // When appending, the end of the file is looked up anew for each node, so the
                // bytes go behind whatever the file has gained. Otherwise the offset noted at
                // queueing counts, which a later setPosition() does not change.
                filePosition = fstat(fd, &st) == 0 ? uint64_t(st.st_size) : filePosition;
            } else {
                filePosition = node.offset;
            }
            size_t done = 0;
            // pwrite() may take fewer bytes than offered, so the loop goes on from where it
            // stopped. A result of 0 counts as a full disk, since repeating it could go on for
            // ever.
            while (done < node.data.size() && !failure) {
                size_t piece = std::min<size_t>(kWritePieceBytes, node.data.size() - done);
                ssize_t w = pwrite(fd, node.data.data() + done, piece, off_t(filePosition));
                if (w < 0 && errno == EINTR)
                    continue;
                if (w <= 0) {
                    failure = w == 0 ? kFileErrorNoSpace : fileErrorOfErrno(errno);
                    break;
                }
                done += size_t(w);
                filePosition += uint64_t(w);
                hold.lock();
                bytesPending_ -= std::min<uint64_t>(bytesPending_, uint64_t(w));
                reportProgress(hold, outputProgressPending_);
                hold.unlock();
            }
            // Cuts right behind the node's last byte: a node of 20 bytes at offset 100 cuts the
            // file at 120, an empty one at 100.
            if (!failure && node.truncate && ftruncate(fd, off_t(filePosition)) != 0)
                failure = fileErrorOfErrno(errno);
            hold.lock();
            if (failure)
                break;
            continue;
        }
        if (closeRequested_)
            break;
        if (readingEnabled_ && !endOfFile_ && readBuffer_.size() < readAhead_) {
            // Noted before the lock is let go. setPosition() raises the number, so a change shows
            // that the chunk belongs to a position script has left.
            uint64_t generation = positionGeneration_;
            uint64_t at = readPosition_ + readBuffer_.size();
            hold.unlock();
            uint8_t chunk[kReadChunkBytes];
            ssize_t n = pread(fd, chunk, sizeof chunk, off_t(at));
            while (n < 0 && errno == EINTR)
                n = pread(fd, chunk, sizeof chunk, off_t(at));
            // Saved before locking, as taking the lock may change errno.
            int readErrno = n < 0 ? errno : 0;
            hold.lock();
            if (n < 0) {
                failure = fileErrorOfErrno(readErrno);
                break;
            }
            if (generation != positionGeneration_)
                continue;  // script moved meanwhile: read again from there
            if (n == 0) {
                // Stops further reading until setPosition() clears it; without it the thread would
                // meet the end again in each round.
                endOfFile_ = true;
                completePending_ = true;
                postUpdate();
                continue;
            }
            readBuffer_.insert(readBuffer_.end(), chunk, chunk + n);
            reportProgress(hold, progressPending_);
            continue;
        }
        if ((mode_ & kStreamWrite) && !readingEnabled_)
            postUpdate();
        // Waits without a condition, which is fine because each wake-up runs through all the tests
        // above again.
        wake_.wait(hold);
    }
    hold.unlock();
    ::close(fd);
    hold.lock();
    // After a stop nobody is to hear of the end, so neither an error nor a close is reported.
    if (!stopRequested_) {
        if (failure)
            error_ = failure;
        else
            closedByThread_ = true;
        postUpdate();
    }
    threadEnded_ = true;
    hold.unlock();
    // The thread's last access.
    setWorkerFinished(true);
}

// Runs on the main thread. The flags are copied and cleared under the lock, and events are
// dispatched after it is released: a listener may call read(), write() or closeStream(), which
// take lock_ themselves and would otherwise deadlock.
void AsyncFileStream::handleUpdate() {
    bool error = false, progress = false, outputProgress = false, complete = false, closed = false;
    int32_t errorId = 0;
    uint64_t loaded = 0, pending = 0, total = 0, fileSize = 0;
    {
        std::lock_guard<std::mutex> hold(lock_);
        updatePosted_ = false;
        // Reading on a read-and-write stream begins once the file is open and no write waits, so a
        // write made right after opening goes first.
        if ((mode_ & kStreamRead) && (mode_ & kStreamWrite) && !readingEnabled_ && writes_.empty() && opened_) {
            readingEnabled_ = true;
            wake_.notify_all();
        }
        error = error_ != 0;
        errorId = error_;
        error_ = 0;
        // setPosition() may have emptied the buffer since the report, in which case there is
        // nothing to announce.
        progress = progressPending_ && (!readBuffer_.empty() || completePending_);
        progressPending_ = false;
        // Counts from the start of the file: position 1000 with 500 bytes buffered gives 1500.
        loaded = readPosition_ + readBuffer_.size();
        fileSize = fileSize_;
        outputProgress = outputProgressPending_;
        outputProgressPending_ = false;
        pending = bytesPending_;
        total = bytesTotal_;
        complete = completePending_;
        completePending_ = false;
        closed = closedByThread_;
        closedByThread_ = false;
        if (error)
            progress = outputProgress = complete = false;
        // Wakes a thread that waits in reportProgress() for its report to be taken.
        wake_.notify_all();
    }
    FileStreamObject* owner = owner_;
    // The stream object is told first, so its listeners already find it without this engine. The
    // local pointer still serves for the events below.
    if ((error || closed) && owner) {
        owner->engineGone(this);
        owner_ = nullptr;
    }
    if (owner) {
        PlayerVMCore* core = owner->playerCore();
        ExecCore* vm = core;
        if (error) {
            EventKind kind{core->constantString(kPlayerStrIoError), false, false};
            dispatchIOErrorEvent(owner, kind, errorId,
                                 vm->newStringUTF8(reinterpret_cast<const uint8_t*>(path_.data()), int32_t(path_.size())),
                                 FailedResource::File);
        }
        if (progress && owner->listensProgress) {
            dispatchProgressEvent(owner, core->constantString(kPlayerStrProgress), double(loaded), double(fileSize));
        }
        if (outputProgress && owner->listensOutputProgress) {
            dispatchProgressEvent(owner, core->constantString(kPlayerStrOutputProgress), double(pending),
                                  double(total));
        }
        if (complete && owner->listensComplete)
            owner->dispatchSimpleEvent(core->constantString(kPlayerStrComplete), EventBubbles::No,
                                       EventCancelable::No);
        if (closed && owner->listensClose)
            owner->dispatchSimpleEvent(core->constantString(kPlayerStrClose), EventBubbles::No, EventCancelable::No);
    }
    if (error || closed) {
        // Ended: let go of the stream and of the registry's owner.
        ownerHold_.clear();
        // The release comes last, and nothing of the stream is used after it.
        RootRegion::detach();
        if (!ownerReleased())
            releaseFromOwner();
        return;
    }
    updateOwnerHold();
}

uint32_t AsyncFileStream::available() {
    std::lock_guard<std::mutex> hold(lock_);
    return readBuffer_.size() > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(readBuffer_.size());
}

// All or nothing: with fewer than n bytes buffered nothing is taken and the end-of-file error is
// raised, after the lock is released.
void AsyncFileStream::read(void* destination, uint32_t n) {
    std::unique_lock<std::mutex> hold(lock_);
    if (readBuffer_.size() < n) {
        hold.unlock();
        throwEndOfFile();
    }
    // The thread stops reading at readAhead_ bytes, so it needs waking just when a read crosses
    // that line. With a limit of 100 and 120 buffered, taking 30 wakes it and taking 10 does not.
    bool wasFull = readBuffer_.size() >= readAhead_;
    auto* out = static_cast<uint8_t*>(destination);
    std::copy(readBuffer_.begin(), readBuffer_.begin() + n, out);
    readBuffer_.erase(readBuffer_.begin(), readBuffer_.begin() + n);
    readPosition_ += n;
    if (wasFull && readBuffer_.size() < readAhead_)
        wake_.notify_all();
}

// Called with lock_ held. A write that continues the last node joins it: behind 20 bytes at offset
// 100, one at position 120 is merged and one at 50 gets its own node. A node marked for truncation
// takes no more bytes, as the cut has to follow its last one.
void AsyncFileStream::queueWrite(const uint8_t* bytes, uint32_t n, WriteEnd end) {
    bool wasEmpty = writes_.empty();
    WriteNode* last = writes_.empty() ? nullptr : &writes_.back();
    bool continues = last && !last->truncate && last->data.size() <= kMergeNodeBytes &&
                     ((mode_ & kStreamAppend) || last->offset + last->data.size() == readPosition_);
    if (!continues) {
        writes_.push_back(WriteNode{readPosition_, {}, false});
        last = &writes_.back();
    }
    last->data.insert(last->data.end(), bytes, bytes + n);
    last->truncate = last->truncate || end == WriteEnd::Truncate;
    bytesPending_ += n;
    bytesTotal_ += n;
    // A thread with work left looks at the queue again by itself, so just the step from empty
    // needs a signal.
    if (wasEmpty)
        wake_.notify_all();
}

void AsyncFileStream::write(const void* source, uint32_t n) {
    std::lock_guard<std::mutex> hold(lock_);
    if (!(mode_ & kStreamAppend)) {
        // Written over what was read ahead of the position.
        size_t drop = std::min<size_t>(readBuffer_.size(), n);
        // Keeps the buffer in line with the position: at position 10, a write of 20 drops 20
        // buffered bytes, and the rest starts at 30.
        readBuffer_.erase(readBuffer_.begin(), readBuffer_.begin() + long(drop));
    }
    queueWrite(static_cast<const uint8_t*>(source), n, WriteEnd::Data);
    // Moved after queueing, because the node takes its offset from readPosition_.
    if (!(mode_ & kStreamAppend))
        readPosition_ += n;
}

uint64_t AsyncFileStream::getPosition() {
    std::lock_guard<std::mutex> hold(lock_);
    return readPosition_;
}

void AsyncFileStream::raise(uint32_t errorClass, int32_t id) {
    auto* top = static_cast<PlayerTopScope*>(toplevel_);
    top->playerCore()->raisePlayerError(top->builtinClass(errorClass), id);
}

void AsyncFileStream::setPosition(uint64_t position) {
    if (mode_ & kStreamAppend)
        raise(kClassIllegalOperationError, kFileErrorInvalidCall);
    std::lock_guard<std::mutex> hold(lock_);
    // A move forward inside the buffer keeps the rest: from 100 with 50 bytes buffered, 120 leaves
    // 30. Any other target, the current position included, empties it.
    if (position > readPosition_ && position < readPosition_ + readBuffer_.size()) {
        readBuffer_.erase(readBuffer_.begin(), readBuffer_.begin() + long(position - readPosition_));
        // The bytes kept can be read at once, so progress is reported without waiting for the
        // disk.
        progressPending_ = true;
        postUpdate();
    } else {
        readBuffer_.clear();
    }
    // Cleared so that the thread reads again and reports completion anew when it next meets the
    // end.
    endOfFile_ = completePending_ = false;
    readPosition_ = position;
    positionGeneration_ += 1;
    wake_.notify_all();
    if ((mode_ & kStreamRead) && (mode_ & kStreamWrite))
        postUpdate();
}

// Queued as an empty write with the cut mark, so it takes its turn behind the writes made before
// it.
void AsyncFileStream::truncate() {
    std::lock_guard<std::mutex> hold(lock_);
    queueWrite(nullptr, 0, WriteEnd::Truncate);
}

void AsyncFileStream::setReadAhead(uint64_t bytes) {
    std::lock_guard<std::mutex> hold(lock_);
    readAhead_ = bytes;
    // A larger limit may give a waiting thread room to read. A smaller one leaves the bytes
    // already buffered in place.
    wake_.notify_all();
}

void AsyncFileStream::closeStream() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        // Just a request: the thread first writes out the queue, then closes the file and reports
        // it.
        closeRequested_ = true;
        wake_.notify_all();
    }
    closed_ = true;
    if (!owner_ && !ownerReleased())
        releaseFromOwner();
    updateOwnerHold();
}

void AsyncFileStream::detachOwner() {
    if (owner_)
        owner_->engineGone(this);
    owner_ = nullptr;
    updateOwnerHold();
}

// Takes lock_ itself, so it must be called without it. The script object is held while it is not
// yet open, has a message or writes under way, has a close listener still to be told, or listens
// for reading that goes on. Otherwise it may be collected.
void AsyncFileStream::updateOwnerHold() {
    bool keep = false;
    if (owner_) {
        std::lock_guard<std::mutex> hold(lock_);
        bool readingMore = (mode_ & kStreamRead) && !endOfFile_ && readBuffer_.size() < readAhead_;
        keep = !opened_ || updatePosted_ || !writes_.empty() ||
               (owner_->listensClose && (closeRequested_ || !threadEnded_)) ||
               ((owner_->listensIoError || owner_->listensProgress || owner_->listensComplete) && readingMore &&
                !closed_);
    }
    if (keep && !ownerHold_.get())
        ownerHold_ = owner_;
    else if (!keep && ownerHold_.get())
        ownerHold_.clear();
}

// The owner is detached first, so no further event reaches script. abandon_ is not set, so writes
// already queued are still carried out unless waitFinished() or the destructor gives them up.
void AsyncFileStream::shutdown() {
    detachOwner();
    closed_ = true;
    ownerHold_.clear();
    {
        std::lock_guard<std::mutex> hold(lock_);
        closeRequested_ = stopRequested_ = true;
        wake_.notify_all();
    }
    if (!ownerReleased())
        releaseFromOwner();
}

// Sets flags and returns at once. With 3000 ms left the queue is still written; with 1999 it is
// dropped.
void AsyncFileStream::waitFinished(int32_t msLeft, int32_t) {
    std::lock_guard<std::mutex> hold(lock_);
    stopRequested_ = true;
    // Near the end of the player's wait, queued writes are given up.
    if (msLeft < 2000)
        abandon_ = true;
    wake_.notify_all();
}

// Unlike detachOwner(), this makes no call on the owner, which can no longer be used here.
void AsyncFileStream::ownerGone() {
    owner_ = nullptr;
    (void)ownerHold_.get();
    ownerHold_.forgetUncounted();
    RootRegion::detach();
}

}  // namespace tuvo

/*
 * Runs the handshake between the main thread and the worker that turns media bytes into queued
 * messages. Public calls change state under streamLock_, raise bits in flags_ and call wake().
 * run() answers in passes: store waiting download chunks, open and probe the source, serve a seek,
 * then demultiplex one step into outbox_ and move that to the ring. Results come back as further
 * bits in flags_, which serviceFrame() takes and turns into status events once messages have gone
 * to the host. A pass that queued nothing and left no chunk ends in sleep until the next wake().
 */
#include "player/media/ProgressiveFileStream.h"

#include <charconv>
#include <condition_variable>
#include <cstring>

#include "player/base/PlatformFileSystem.h"
#include "player/media/BufferedDataSource.h"
#include "player/media/FileDataSource.h"
#include "player/media/FlvTags.h"
#include "player/media/Mp4BoxParser.h"
#include "player/media/Mp4XmpScanner.h"
#include "player/media/ProgressiveStreamHost.h"
#include "player/media/TempFileDataSource.h"

namespace tuvo {

namespace {

// The flags serviceFrame reports (and clears) each frame.
constexpr uint32_t kReportFlags = kStreamReportStart | kStreamReportNotFound | kStreamReportInvalidTime |
                                  kStreamReportSeekNotify | kStreamReportStructureInvalid |
                                  kStreamReportNoSupportedTrack;

// onMetaData, onXMPData and two decoder configurations.
constexpr uint32_t kMessagesBeforeASample = 4;

// deliverToBuffer hands on these types; a message of another type still leaves the ring, but is
// discarded there.
bool deliverable(uint8_t type) {
    switch (type) {
    case kMessageAudio:
    case kMessageVideo:
    case kMessageDataAmf3:
    case kMessageDataAmf0:
    case kMessageAudioAggregate:
    case kMessageVideoAggregate:
    case kMessageDataAggregate:
        return true;
    default:
        return false;
    }
}

}  // namespace

ProgressiveFileStream::ProgressiveFileStream(ProgressiveStreamHost* host, int32_t swfVersion, PlatformFileSystem* files)
    : host_(host),
      swfVersion_(swfVersion),
      files_(files),
      amf3_(host->amf3DataMessages()),
      thread_("File stream", [this] { run(); }) {
    // Started in the body, not in the initializer list: run() uses flags_, the ring and other
    // members declared after thread_, and these are constructed only once the list is done.
    thread_.start();
}

ProgressiveFileStream::~ProgressiveFileStream() {
    // The flag goes up before the signal. In the other order the worker could wake, see no stop
    // and go back to sleep.
    stop_.store(true, std::memory_order_release);
    event_.signal();
    thread_.stop(kStopLimitMs);
    clearQueue();
    // A worker that did not end in time still owns its state: it ends at
    // its next check of the stop flag, and the thread is joined here.
    thread_.join();
    TMutex hold(sourceLock_);
    source_.reset();
}

void ProgressiveFileStream::wake() {
    // The count rises before the signal, so a worker that is in the middle of a pass finds wakes_
    // changed when it is about to sleep and makes another pass instead.
    wakes_.fetch_add(1, std::memory_order_acq_rel);
    event_.signal();
    host_->wakeDecoders();
}

uint32_t ProgressiveFileStream::flags() {
    TMutex hold(streamLock_);
    return flags_;
}

int32_t ProgressiveFileStream::queuedMessages() {
    TMutex hold(streamLock_);
    // Adding kRingSize keeps the unsigned difference from wrapping: with writeIndex_ 2 and
    // readIndex_ 250 this gives 8 % 256 = 8 messages.
    return int32_t((writeIndex_ + kRingSize - readIndex_) % kRingSize);
}

uint64_t ProgressiveFileStream::queuedBytes() {
    TMutex hold(streamLock_);
    return ringBytes();
}

uint64_t ProgressiveFileStream::ringBytes() const {
    uint64_t total = 0;
    for (uint32_t i = readIndex_; i != writeIndex_; i = (i + 1) % kRingSize)
        if (ring_[i])
            total += ring_[i]->length();
    return total;
}

// Equal indices mean an empty ring and give 256. One slot stays unused so that a full ring can be
// told from an empty one: readIndex_ 3 and writeIndex_ 2 give 1, which pushMessage treats as full,
// so the ring holds at most 255 messages.
uint32_t ProgressiveFileStream::freeSlots() const {
    return readIndex_ > writeIndex_ ? readIndex_ - writeIndex_ : readIndex_ + kRingSize - writeIndex_;
}

void ProgressiveFileStream::clearQueue() {
    TMutex hold(streamLock_);
    for (auto& m : ring_)
        m.reset();
    readIndex_ = writeIndex_ = 0;
}

// run() calls this with streamLock_ held and pushMessage takes the same lock again, so the lock
// has to admit its owner a second time.
void ProgressiveFileStream::queueOutbox() {
    for (std::unique_ptr<MediaMessage>& message : outbox_)
        pushMessage(std::move(message));
    outbox_.clear();
}

void ProgressiveFileStream::pushMessage(std::unique_ptr<MediaMessage> message) {
    {
        TMutex hold(streamLock_);
        // The worker adds only while the ring has room; a full ring (a
        // re-send after a seek) drops rather than overwrite.
        if (freeSlots() <= 1)
            return;
        ring_[writeIndex_] = std::move(message);
        writeIndex_ = (writeIndex_ + 1) % kRingSize;
    }
    // Tells run() that this pass produced something, so it makes another pass without sleeping. A
    // message dropped for lack of room returns earlier and leaves idle_ set, so a full ring does
    // not keep the worker spinning.
    idle_.store(false, std::memory_order_release);
}

int32_t ProgressiveFileStream::openURL(const char* url, const char* mappedUrl) {
    TMutex hold(streamLock_);
    for (auto& m : ring_)
        m.reset();
    readIndex_ = writeIndex_ = 0;
    urlMode_ = true;
    urlText_ = mappedUrl && *mappedUrl ? mappedUrl : url ? url : "";
    url_.setResolved(urlText_.c_str(), nullptr, ParsedURL::Resolve::No);
    totalLength_ = -1;
    allDataIn_ = false;
    bytesAvailable_ = 0;
    // Drops reports still waiting from the earlier media and keeps the engine's bit alone. The new
    // kStreamOpenSource makes the worker's next pass call openSource, which resets the container
    // and the index.
    flags_ = (flags_ & kStreamEngineReserved) | kStreamOpenSource;
    wake();
    return 1;
}

int32_t ProgressiveFileStream::playFromInput(const uint8_t* bytes, size_t count) {
    {
        TMutex hold(streamLock_);
        for (auto& m : ring_)
            m.reset();
        readIndex_ = writeIndex_ = 0;
        // Must be cleared before receiveData: with it set, the bytes would go to a temporary file
        // whatever their size. Without it they stay in memory unless the total is above
        // kTemporaryFileThreshold.
        urlMode_ = false;
    }
    receiveData(bytes, int64_t(count), int64_t(count));
    TMutex hold(streamLock_);
    allDataIn_ = true;
    bytesAvailable_ = int64_t(count);
    totalLength_ = int64_t(count);
    flags_ = (flags_ & kStreamEngineReserved) | kStreamOpenSource;
    wake();
    return 1;
}

// With bytes, the piece is queued for the worker or written at once; without them, the download's
// end is recorded. The stream lock is held throughout, and the host's close() waits until it is
// released.
void ProgressiveFileStream::receiveData(const uint8_t* bytes, int64_t length, int64_t total) {
    bool failed = false;
    {
        TMutex hold(streamLock_);
        if (bytes) {
            if (total > 0)
                totalLength_ = total;
            if (!source_) {
                // A temporary file that cannot be opened is no failure: source_ stays empty and
                // the memory source below takes its place, with usePending_ still false, so chunks
                // are then written directly.
                if (total > kTemporaryFileThreshold || urlMode_) {
                    auto temporary = std::make_unique<TempFileDataSource>(files_);
                    if (temporary->open()) {
                        source_ = std::move(temporary);
                        usePending_ = true;
                    }
                }
                if (!source_)
                    source_ = std::make_unique<BufferedDataSource>();
            }
            if (!source_->isOpen()) {
                wake();
                return;
            }
            // Queued chunks leave the file writing to flushPending on the worker. Both sides are
            // checked before the addition, so pendingBytes_ can pass the limit: just under 64 MiB
            // waiting plus a piece just under 64 MiB is still accepted. The next piece then takes
            // the direct path below.
            if (usePending_ && length < kPendingLimit && pendingBytes_ < kPendingLimit) {
                pending_.push_back(PendingChunk{std::vector<uint8_t>(bytes, bytes + length), false});
                pendingBytes_ += length;
                wake();
                return;
            }
            // Too much waiting: write the chunks here and now.
            while (!pending_.empty()) {
                PendingChunk chunk = std::move(pending_.front());
                pending_.pop_front();
                pendingBytes_ -= int64_t(chunk.bytes.size());
                source_->lock(MediaLockPosition::Keep);
                failed = failed || !source_->seek(0, kMediaSeekEnd, nullptr) ||
                         !source_->write(chunk.bytes.data(), chunk.bytes.size());
                source_->unlock(MediaUnlockPosition::Keep);
            }
            source_->lock(MediaLockPosition::Keep);
            failed = failed || !source_->seek(0, kMediaSeekEnd, nullptr) || !source_->write(bytes, size_t(length));
            int64_t size = source_->currentSize();
            source_->unlock(MediaUnlockPosition::Keep);
            if (size < 0)
                failed = true;
            else
                bytesAvailable_ = size;
        } else if (!source_) {
            // A download that ended before any data.
            flags_ |= kStreamReportNotFound;
        } else if (usePending_) {
            // The end travels through the same queue as the data, so allDataIn_ becomes true after
            // the chunks ahead of it have been written, not while they still wait.
            pending_.push_back(PendingChunk{{}, true});
        } else {
            source_->lock(MediaLockPosition::Keep);
            allDataIn_ = true;
            int64_t size = source_->currentSize();
            if (size < 0) {
                // The size on hand replaces the announced length. If reading already stands at or
                // past it, no further tag will come and the stream is marked ended here.
                failed = true;
            } else if (size != totalLength_) {
                totalLength_ = size;
                int64_t at = source_->position();
                if (at < 0 || at >= size)
                    flags_ |= kStreamEnded;
            }
            source_->unlock(MediaUnlockPosition::Keep);
        }
        wake();
    }
    if (failed)
        host_->close();
}

// Returns true while chunks remain, which keeps run() from sleeping. Called and left with
// streamLock_ held, but other threads can change the shared state during each write.
bool ProgressiveFileStream::flushPending() {
    // Under the stream lock; dropped around the I/O.
    if (!source_ || !source_->isOpen())
        return !pending_.empty();
    // Limits how long writing can hold up demultiplexing: a full ring allows one chunk in this
    // pass, an empty one 256.
    uint32_t budget = std::max<uint32_t>(1, freeSlots());
    while (!pending_.empty() && budget-- > 0 && !stop_.load(std::memory_order_acquire)) {
        PendingChunk chunk = std::move(pending_.front());
        pending_.pop_front();
        pendingBytes_ -= int64_t(chunk.bytes.size());
        MediaDataSource* source = source_.get();
        streamLock_.unlock();
        source->lock(MediaLockPosition::Keep);
        bool written = true;
        int64_t size = -1, at = -1;
        if (!chunk.end) {
            written = source->seek(0, kMediaSeekEnd, nullptr) && source->write(chunk.bytes.data(), chunk.bytes.size());
            size = source->currentSize();
        } else {
            size = source->currentSize();
            at = source->position();
        }
        // The source is unlocked before the stream lock is taken again. Holding both in this order
        // would reverse the stream-before-source rule and could deadlock with receiveData, which
        // holds the stream lock while it locks the source.
        source->unlock(MediaUnlockPosition::Keep);
        streamLock_.lock();
        if (!written || size < 0) {
            // close() runs outside the stream lock, since the host's media-buffer lock comes
            // before it in the lock order. The failed chunk is already off the queue and is not
            // tried again.
            streamLock_.unlock();
            host_->close();
            streamLock_.lock();
            continue;
        }
        if (!chunk.end) {
            bytesAvailable_ = size;
        } else {
            allDataIn_ = true;
            if (size != totalLength_) {
                totalLength_ = size;
                // A download of 0 bytes at position 0 is not marked ended here; probeFormat
                // reports it as not found instead.
                if (at < 0 || (size > 0 && at >= size))
                    flags_ |= kStreamEnded;
            }
        }
    }
    return !pending_.empty();
}

void ProgressiveFileStream::resetWorkerState() {
    container_.store(0, std::memory_order_release);
    readError_ = hasVideo_ = probeFailed_ = false;
    flvVideoCodec_ = 0;
    freeIndex();
    pendingTextImage_.assign(Mp4BoxParser::kMaxTracks, -1);
    pendingTextImageCount_ = 0;
    endOfSequencePending_ = false;
    metadataSent_ = false;
    xmpScan_ = xmpSend_ = true;
}

void ProgressiveFileStream::freeIndex() {
    // Assigning new vectors gives up the old storage; clear() would keep the capacity of what may
    // be a very large index.
    flvIndex_ = std::vector<FlvTagIndexEntry>();
    flvIndexComplete_ = false;
    mp4Index_ = std::vector<Mp4SampleIndexEntry>();
    nextEntry_ = 0;
    configCandidates_.clear();
    configScanned_ = 0;
}

// The worker's loop. Each pass takes streamLock_, and the helpers that do file I/O drop it and
// take it again, so state read before such a call may have changed after it. Both ways out of the
// loop are reached with the lock released.
void ProgressiveFileStream::run() {
    std::unique_ptr<PlatformFileSystem> own = files_ ? files_->copyForThread() : nullptr;
    PlatformFileSystem* files = own ? own.get() : files_;
    resetWorkerState();
    for (;;) {
        thread_.checkSuspend();
        // Read before any shared state is looked at. If the count is 7 here and receiveData makes
        // it 8 during the pass, sleepUntilWoken(7) returns at once and the new data gets its own
        // pass.
        uint64_t passWakes = wakes_.load(std::memory_order_acquire);
        passWakes_.store(passWakes, std::memory_order_release);
        idle_.store(true, std::memory_order_release);
        streamLock_.lock();
        bool pendingLeft = flushPending();
        if (stop_.load(std::memory_order_acquire)) {
            streamLock_.unlock();
            break;
        }
        if (flags_ & kStreamEnded)
            pushEndOfSequence();
        if (flags_ & kStreamOpenSource) {
            Open opened = openSource(files);
            if (opened != Open::Done) {
                streamLock_.unlock();
                // Waiting here in turns would keep the worker from ever
                // looking idle, and a tick on the virtual clock, which
                // waits for it to rest before the download's bytes are
                // handed over, would wait out its whole limit.
                if (opened == Open::AwaitingData && !pendingLeft && !stop_.load(std::memory_order_acquire))
                    sleepUntilWoken(passWakes);
                continue;
            }
        }
        if (source_ && source_->isOpen()) {
            readError_ = false;
            // Tried on each pass until a container is recognised or probeFailed_ is set, so a
            // download whose first bytes are too few is probed again when more arrive.
            if (container_.load(std::memory_order_acquire) == 0)
                probeFormat();
            if (container_.load(std::memory_order_acquire) == 2 && xmpScan_)
                scanForXmp();
        }
        // Clears the results of the previous step. seekTo and demux fill these in, and the code
        // after them turns them into flags and index entries; a lastMessageTime_ still at -1 means
        // no message was read.
        lastMessageTime_ = -1;
        // Copied under the lock because demux runs without it while a download may change
        // totalLength_.
        stepTotal_ = totalLength_;
        tagPosition_ = source_ ? source_->savedPosition() : 0;
        keyFrame_ = false;
        configKind_ = 0;
        seekNotify_ = endOfStream_ = seekInvalid_ = structureInvalid_ = false;
        if (flags_ & kStreamSeekRequested) {
            seekTo();
            queueOutbox();
        }
        // Room for the sample, the pending text and images, and the
        // metadata and configurations that may go before them.
        if (source_ && freeSlots() > uint32_t(pendingTextImageCount_ + kMessagesBeforeASample + 1) &&
            ringBytes() < kReadAheadBytes && !(flags_ & kStreamSeekRequested)) {
            // Where this step's tag begins: after a seek made in this pass,
            // the position it moved to.
            tagPosition_ = source_->savedPosition();
            streamLock_.unlock();
            demux();
            streamLock_.lock();
            queueOutbox();
        }
        if (endOfStream_)
            flags_ |= kStreamEnded;
        if (structureInvalid_)
            flags_ |= kStreamReportStructureInvalid;
        if (seekInvalid_) {
            flags_ |= kStreamReportInvalidTime;
            flags_ &= ~kStreamSeekRequested;
        }
        if (seekNotify_)
            flags_ |= kStreamReportSeekNotify;
        if (lastMessageTime_ != -1) {
            // The position test keeps the index ascending and free of duplicates. If the last
            // entry is at 5000 and a seek goes back to 2000, the tags up to 5000 are read again
            // without being added again.
            if (container_.load(std::memory_order_acquire) == 1 && flvIndex_.size() < kMaxFlvIndexEntries &&
                (flvIndex_.empty() || uint64_t(tagPosition_) > flvIndex_.back().position)) {
                flvIndex_.push_back(FlvTagIndexEntry{int32_t(lastMessageTime_), uint64_t(tagPosition_),
                                                     uint16_t(keyFrame_ ? 1 : 0), configKind_});
            }
            ++nextEntry_;
        }
        pendingLeft = !pending_.empty() || pendingLeft;
        streamLock_.unlock();
        // While steps yield messages, idle_ is false and the loop goes straight on. Once the ring
        // or its byte limit is full, demux is skipped, idle_ stays true and the worker sleeps
        // until deliverToBuffer takes messages out and wakes it.
        if (!pendingLeft && idle_.load(std::memory_order_acquire)) {
            if (thread_.isStopRequested() || stop_.load(std::memory_order_acquire))
                break;
            sleepUntilWoken(passWakes);
        }
    }
    TMutex hold(sourceLock_);
    TMutex stream(streamLock_);
    source_.reset();
    freeIndex();
    parser_.reset();
    xmp_.reset();
}

int64_t ProgressiveFileStream::bytesAvailable() {
    TMutex hold(streamLock_);
    return bytesAvailable_;
}

int64_t ProgressiveFileStream::totalLength() {
    TMutex hold(streamLock_);
    return totalLength_;
}

void ProgressiveFileStream::sleepUntilWoken(uint64_t passWakes) {
    // A wake that came during the pass is not slept through; the periodic
    // look at the wake count is a safety net only.
    sleeping_.store(true, std::memory_order_release);
    // The destructor signals the event without raising the count, so a signal ends the wait even
    // when the count is unchanged; a timeout merely looks at the count again.
    while (wakes_.load(std::memory_order_acquire) == passWakes &&
           event_.wait(kWakeCheckMs) == PlatformEvent::kTimedOut) {
    }
    sleeping_.store(false, std::memory_order_release);
}

bool ProgressiveFileStream::waitUntilIdle(uint32_t limitMs) {
    // The worker's sleep is observed by polling its flag at a fine step;
    // the limit only bounds a test that would otherwise hang.
    for (uint32_t waited = 0; waited <= limitMs; ++waited) {
        if (!thread_.isRunning())
            return false;
        // Asleep, and every wake so far seen by the pass before the sleep.
        if (sleeping_.load(std::memory_order_acquire) &&
            passWakes_.load(std::memory_order_acquire) == wakes_.load(std::memory_order_acquire)) {
            TMutex hold(streamLock_);
            if (pending_.empty())
                return true;
        }
        PlatformEvent pause;
        pause.wait(1);
    }
    return false;
}

// Entered and left with streamLock_ held. Done does not promise a source: a URL that forLocalUrl
// does not accept also gives Done, and run() then finds source_ empty and reads nothing.
ProgressiveFileStream::Open ProgressiveFileStream::openSource(PlatformFileSystem* files) {
    flags_ &= ~kStreamOpenSource;
    endOfSequencePending_ = false;
    container_.store(0, std::memory_order_release);
    hasVideo_ = false;
    probeFailed_ = false;
    freeIndex();
    if (!urlMode_)
        return source_ && source_->isOpen() ? Open::Done : Open::NotYet;
    ParsedURL::Kind kind = url_.kind();
    if (kind == ParsedURL::kHttp || kind == ParsedURL::kFtp) {
        if (source_ && source_->isOpen())
            return Open::Done;
        // The download's first bytes make the source.
        flags_ |= kStreamOpenSource;
        return Open::AwaitingData;
    }
    std::unique_ptr<FileDataSource> file = FileDataSource::forLocalUrl(url_, urlText_, files);
    if (!file)
        return Open::Done;
    if (source_)
        return Open::Done;
    streamLock_.unlock();
    bool opened = file->open();
    int64_t size = opened ? file->currentSize() : -1;
    streamLock_.lock();
    if (!opened || size < 0) {
        flags_ |= kStreamReportNotFound;
        streamLock_.unlock();
        event_.wait(kOpenRetryMs);
        streamLock_.lock();
        return Open::NotYet;
    }
    source_ = std::move(file);
    // A local file is complete from the start, so its size serves as both the available and the
    // total length.
    totalLength_ = bytesAvailable_ = size;
    allDataIn_ = true;
    return Open::Done;
}

// Recognises the container from the first bytes and prepares reading. Called with streamLock_
// held, it copies what it needs, works unlocked, and reports through raise once the lock is held
// again. Leaving raise at 0 and probeFailed_ false means undecided, so a later pass probes again.
void ProgressiveFileStream::probeFormat() {
    if (probeFailed_)
        return;
    MediaDataSource* source = source_.get();
    bool playsNatively = host_->playsNatively();
    int64_t total = totalLength_;
    bool allIn = allDataIn_;
    streamLock_.unlock();
    source->lock(MediaLockPosition::Keep);
    uint8_t head[8];
    int64_t size = source->currentSize();
    bool enough = size >= 8 && source->seekTo(0) && source->readExactly(head, 8);
    if (!enough) {
        source->unlock(MediaUnlockPosition::Keep);
        streamLock_.lock();
        // All the data is there and too short to name its format (an empty
        // file): no more will come, so the stream is not found rather than
        // waited for.
        if (allIn && size >= 0 && size < 8) {
            flags_ |= kStreamReportNotFound;
            probeFailed_ = true;
        }
        return;
    }
    bool isFlv = std::memcmp(head, "FLV", 3) == 0;
    // An MP4 file begins with a box: four bytes of size, then four of type, so the name is looked
    // for at offset 4, whereas FLV's signature is at offset 0.
    bool isMp4 = std::memcmp(head + 4, "ftyp", 4) == 0 || std::memcmp(head + 4, "moov", 4) == 0 ||
                 std::memcmp(head + 4, "wide", 4) == 0;
    bool isHls = source->seekTo(0) && [&] {
        uint8_t line[7];
        return source->readExactly(line, 7) && std::memcmp(line, "#EXTM3U", 7) == 0;
    }();
    uint32_t raise = 0;
    if (isFlv) {
        // The playlist test above has moved the position, so the header is read from the start
        // again. Save, unlike Keep in the failing branch, leaves savedPosition() behind the
        // header, where run() takes the first tag to begin.
        if (source->seekTo(0) && skipFlvFileHeader(source)) {
            container_.store(1, std::memory_order_release);
            source->unlock(MediaUnlockPosition::Save);
            raise = kStreamReportStart;
        } else {
            source->unlock(MediaUnlockPosition::Keep);
        }
    } else if (isMp4 || isHls) {
        if (playsNatively) {
            source->unlock(MediaUnlockPosition::Keep);
            raise = kStreamHandOver;
            // The worker's part is over: the loop ends at its next check, and serviceFrame passes
            // the URL to the native player when it sees kStreamHandOver.
            stop_.store(true, std::memory_order_release);
            xmpScan_ = false;
        } else if (isHls) {
            // A playlist plays only through the native player.
            source->unlock(MediaUnlockPosition::Keep);
        } else {
            // Parser and scanner are kept between passes. A parse that fails without being invalid
            // or unsupported, as when the needed boxes have not arrived, is repeated later with
            // the same parser.
            if (!parser_)
                parser_ = std::make_unique<Mp4BoxParser>();
            if (!xmp_)
                xmp_ = std::make_unique<Mp4XmpScanner>();
            if (!parser_->parse(source, &stop_, total)) {
                if (parser_->fileInvalid()) {
                    raise = kStreamReportStructureInvalid;
                    probeFailed_ = true;
                } else if (parser_->unsupported()) {
                    raise = kStreamReportNoSupportedTrack;
                    probeFailed_ = true;
                }
            } else if (parser_->sampleCount() == 0) {
                raise = kStreamReportNoSupportedTrack;
                probeFailed_ = true;
            } else {
                std::vector<Mp4SampleIndexEntry> index;
                index.reserve(size_t(parser_->sampleCount()));
                Mp4SampleRecord r;
                while (int64_t(index.size()) < parser_->sampleCount() && parser_->nextSample(r)) {
                    Mp4SampleIndexEntry e;
                    e.time = r.timeMs;
                    e.offset = r.offset;
                    e.size = r.size;
                    e.compositionOffset = r.compositionOffsetMs;
                    e.leadingSkipUs = r.leadingSkipUs;
                    e.kind = r.kind;
                    e.track = r.track;
                    // Moves the parser's two low bits to bits 2 and 3: 1 becomes 4 (kSync) and 2
                    // becomes 8 (kSyncWithoutInformation).
                    e.flags = uint8_t(r.flags * 4);
                    index.push_back(e);
                }
                mp4Index_ = std::move(index);
                nextEntry_ = 0;
                container_.store(2, std::memory_order_release);
                raise = kStreamReportStart;
            }
            source->unlock(MediaUnlockPosition::Save);
        }
    } else {
        source->unlock(MediaUnlockPosition::Keep);
        raise = kStreamReportNotFound;
        probeFailed_ = true;
    }
    streamLock_.lock();
    if (raise == kStreamReportStart)
        flags_ = (flags_ & ~(kStreamSeekRequested | kStreamReportStart)) | kStreamReportStart;
    else
        flags_ |= raise;
}

// Needs xmp_, which probeFormat creates before it stores container 2. A scan that found something
// leaves xmpScan_ set, so the next pass looks again; scanning stops when nothing was found and the
// scanner has finished.
void ProgressiveFileStream::scanForXmp() {
    MediaDataSource* source = source_.get();
    int64_t total = totalLength_;
    streamLock_.unlock();
    source->lock(MediaLockPosition::Restore);
    bool found = xmp_->scan(source, &stop_, total);
    source->unlock(MediaUnlockPosition::Save);
    streamLock_.lock();
    if (!found && xmp_->finished())
        xmpScan_ = false;
}

bool ProgressiveFileStream::sourceAtEnd() {
    int64_t at = source_ ? source_->position() : -1;
    // A missing source or unknown position counts as the end, an unknown length does not: position
    // 500 is the end when the total is 500, but not when it is -1.
    return at < 0 || (totalLength_ > 0 && at >= totalLength_);
}

std::string ProgressiveFileStream::validSeekTimeText() const {
    char text[32];
    // Milliseconds become seconds in the shortest exact form, so 12500 gives "12.5". to_chars
    // writes no terminating zero, hence the string is built up to end.
    auto [end, error] = std::to_chars(text, text + sizeof text, double(validSeekTime_) / 1000.0);
    return error == std::errc() ? std::string(text, end) : std::string("0");
}

void ProgressiveFileStream::deliverToBuffer() {
    uint32_t bufferTime = host_->bufferTimeMs();
    if (bufferTime == 0)
        return;
    uint32_t moved = 0;
    while (moved < kMaxMessagesPerFrame) {
        int32_t count = host_->bufferedMessages();
        // Being full does not stop the transfer by itself. With a buffer time of 3000 ms and a
        // second limit of 30000, a length of 12000 still takes messages; above 30000 the loop
        // stops, unless the host is buffering. A negative length also lets it go on.
        bool full = count >= kMaxBufferedMessages || (count >= 1 && host_->bufferedSpanMs() >= bufferTime);
        if (full) {
            int64_t length = host_->bufferLengthMs(LengthFrom::Oldest);
            uint32_t limit = std::max(bufferTime, host_->secondBufferLimitMs());
            if (!(length < 0 || uint64_t(length) <= limit || host_->buffering()))
                break;
        }
        std::unique_ptr<MediaMessage> message;
        {
            TMutex hold(streamLock_);
            if (readIndex_ == writeIndex_)
                break;
            message = std::move(ring_[readIndex_]);
            // The lock covers just the removal. queueMedia runs without it, so the host can take
            // its media-buffer lock without breaking the lock order.
            readIndex_ = (readIndex_ + 1) % kRingSize;
        }
        if (message && deliverable(message->type()))
            host_->queueMedia(std::move(message));
        ++moved;
    }
    if (moved > 0)
        wake();
}

// Sends events in a fixed order: start and seek results, then the end, then structure and track
// problems. It stops at the first false from dispatchStatus, because the listener may have closed
// the stream.
bool ProgressiveFileStream::report(uint32_t taken, bool ended) {
    struct Event {
        uint32_t flag;
        const char* code;
        const char* level;
    };
    static const Event kBefore[] = {
        {kStreamReportStart, "NetStream.Play.Start", "status"},
        {kStreamReportNotFound, "NetStream.Play.StreamNotFound", "error"},
        {kStreamReportInvalidTime, "NetStream.Seek.InvalidTime", "error"},
        {kStreamReportSeekNotify, "NetStream.Seek.Notify", "status"},
    };
    for (const Event& e : kBefore) {
        if (!(taken & e.flag))
            continue;
        std::string details = e.flag == kStreamReportInvalidTime ? validSeekTimeText() : std::string();
        if (!host_->dispatchStatus(e.code, e.level, details))
            return false;
    }
    if (ended) {
        if (swfVersion_ <= 10 && !host_->dispatchStatus("NetStream.Buffer.Flush", "status", std::string()))
            return false;
        if (!host_->dispatchStatus("NetStream.Play.Stop", "status", std::string()))
            return false;
    }
    if ((taken & kStreamReportStructureInvalid) &&
        !host_->dispatchStatus("NetStream.Play.FileStructureInvalid", "status", std::string()))
        return false;
    if ((taken & kStreamReportNoSupportedTrack) &&
        !host_->dispatchStatus("NetStream.Play.NoSupportedTrackFound", "status", std::string()))
        return false;
    return true;
}

void ProgressiveFileStream::serviceFrame() {
    uint32_t taken = 0;
    bool seekPending = false;
    {
        TMutex hold(streamLock_);
        if (readIndex_ == writeIndex_ && flags_ == 0)
            return;
        seekPending = flags_ & kStreamSeekRequested;
        // While a seek is pending only the events before it go out; the
        // others wait for its end.
        uint32_t reportable = seekPending ? kReportFlags & ~(kStreamReportStructureInvalid | kStreamReportNoSupportedTrack)
                                          : kReportFlags;
        // A hand-over is taken alone and leaves the other flags standing. Taken bits are cleared
        // under the same lock, so each raised report goes out once. kStreamEnded is not among them
        // and stays set until playback has run out.
        taken = (flags_ & kStreamHandOver) ? kStreamHandOver : (flags_ & reportable);
        flags_ &= ~taken;
    }
    // Nothing is delivered while a seek waits; the worker is woken to carry it out.
    if (seekPending && !(taken & kStreamHandOver)) {
        report(taken, false);
        wake();
        return;
    }
    bool ended = false;
    if (host_->bufferTimeMs() != 0) {
        deliverToBuffer();
        bool playOut = false;
        // Taken before streamLock_, as the lock order demands, so the ring and the buffer are
        // judged together and no message is between them.
        host_->lockMediaBuffer();
        {
            TMutex hold(streamLock_);
            if (flags_ & kStreamEnded) {
                int64_t length = host_->bufferLengthMs(LengthFrom::PlayPosition);
                if (readIndex_ == writeIndex_) {
                    host_->markEnd();
                    // The end needs both an empty ring and nothing left to play. With 800 ms
                    // remaining, playOut is set and resume() lets them play; a later frame finds
                    // 0, clears the flag and reports the stop once.
                    if (length == 0) {
                        flags_ &= ~kStreamEnded;
                        ended = true;
                    } else {
                        playOut = true;
                    }
                } else {
                    playOut = true;
                }
            }
        }
        host_->unlockMediaBuffer();
        if (playOut)
            host_->resume();
    }
    if (taken & kStreamHandOver) {
        host_->playNatively(urlText_);
        return;
    }
    report(taken, ended);
}

void ProgressiveFileStream::serviceMetadataOnly() {
    if (host_->bufferTimeMs() == 0)
        return;
    for (uint32_t moved = 0; moved < kMaxMessagesPerFrame; ++moved) {
        std::unique_ptr<MediaMessage> message;
        {
            TMutex hold(streamLock_);
            if (readIndex_ == writeIndex_)
                break;
            message = std::move(ring_[readIndex_]);
            readIndex_ = (readIndex_ + 1) % kRingSize;
        }
        if (message && message->isData()) {
            emptyDataSent_ = false;
            // Media is taken out and dropped so that the ring keeps draining and the worker can
            // reach later metadata. A new data message clears emptyDataSent_, so the media after
            // it announces itself once more.
            host_->queueData(std::move(message));
        } else if (message && message->timestamp() != 0 && !emptyDataSent_) {
            // Media follows the metadata: an empty data message at 0 says
            // so once.
            auto empty = std::make_unique<MediaMessage>(kMessageDataAmf0);
            emptyDataSent_ = true;
            host_->queueData(std::move(empty));
        }
        wake();
    }
}

void ProgressiveFileStream::seek(int32_t targetMs) { requestSeek(targetMs, SeekDirection::Forward); }

void ProgressiveFileStream::seekBack(int32_t targetMs) { requestSeek(targetMs, SeekDirection::Back); }

void ProgressiveFileStream::requestSeek(int32_t targetMs, SeekDirection direction) {
    // Messages read for the old position must not be played after the seek. A second request
    // before the worker acts overwrites the target, so the latest one counts.
    clearQueue();
    TMutex hold(streamLock_);
    seekTarget_ = targetMs;
    seekBack_ = direction == SeekDirection::Back;
    flags_ |= kStreamSeekRequested;
    wake();
}

}  // namespace tuvo

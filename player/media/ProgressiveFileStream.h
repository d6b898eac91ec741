// Plays FLV and MP4 media for a NetStream without a media server: a local
// file named by a URL, a download played while it arrives, or bytes a
// script hands over. A worker thread ("File stream") recognises the
// container, builds the seek index, reads tags or samples and turns them
// into MediaMessages in a ring of 256; once per frame the main thread moves
// them into the NetStream's media buffer and reports the stream's status
// events. Demultiplexing, seeking and the re-sent decoder configurations
// are in ProgressiveDemux.cpp.
//
// Locks: the NetStream's media-buffer lock before the stream lock, the
// stream lock before the byte source's own; the worker drops the stream
// lock around all file I/O. The ring is filled only by the worker and
// emptied only by the main thread (either may clear it).
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/linux/shell/PlatformCriticalSection.h"
#include "platform/linux/shell/PlatformEvent.h"
#include "platform/linux/shell/TSafeThread.h"
#include "player/base/ParsedURL.h"
#include "player/media/MediaMessage.h"

namespace tuvo {

class MediaDataSource;
class Mp4BoxParser;
class Mp4XmpScanner;
class PlatformFileSystem;
class ProgressiveStreamHost;

// The status flags of a progressive stream.
enum ProgressiveStreamFlag : uint32_t {
    kStreamOpenSource = 0x1,
    kStreamEngineReserved = 0x2,  // the NetStream engine's; kept when the flags are reset
    kStreamSeekRequested = 0x4,
    kStreamReportStart = 0x8,
    kStreamEnded = 0x10,
    kStreamReportNotFound = 0x20,
    kStreamReportInvalidTime = 0x40,
    kStreamReportSeekNotify = 0x80,
    kStreamReportStructureInvalid = 0x100,
    kStreamReportNoSupportedTrack = 0x200,
    kStreamHandOver = 0x400,
};

// One tag of an FLV file, indexed as it is read.
struct FlvTagIndexEntry {
    int32_t time = 0;        // ms
    uint64_t position = 0;   // of the tag header
    uint16_t keyFrame = 0;   // a video tag of frame type 1
    uint16_t configKind = 0; // 6 an AVC sequence header, 9 an AAC one
};

// One sample of an MP4 file in play order.
struct Mp4SampleIndexEntry {
    int32_t time = 0;  // ms
    uint64_t offset = 0;
    uint64_t size = 0;
    int32_t compositionOffset = 0;  // ms
    uint32_t leadingSkipUs = 0;     // Mp4SampleRecord's
    uint8_t kind = 0;               // Mp4SampleKind
    uint8_t track = 0;
    // Bit 2: a sync sample (or configuration) of a track with sync
    // information; bit 3: a sync sample of a track without it.
    uint8_t flags = 0;
    static constexpr uint8_t kSync = 4;
    static constexpr uint8_t kSyncWithoutInformation = 8;
    bool sync() const { return flags & (kSync | kSyncWithoutInformation); }
};

class ProgressiveFileStream {
public:
    static constexpr uint32_t kRingSize = 256;
    // The worker reads ahead only while the messages it holds for the
    // NetStream come to less than this (and a slot is free): a small file
    // is read far ahead, a large one holds about this much.
    static constexpr uint64_t kReadAheadBytes = 128 * 1024;
    static constexpr uint32_t kMaxMessagesPerFrame = 256;
    static constexpr int32_t kMaxBufferedMessages = 2048;
    static constexpr int64_t kTemporaryFileThreshold = 0x40000000;
    static constexpr int64_t kPendingLimit = 0x4000000;
    static constexpr uint32_t kStopLimitMs = 10000;
    static constexpr uint32_t kOpenRetryMs = 50;
    static constexpr uint32_t kWakeCheckMs = 250;
    // The FLV index is bounded like the MP4 parser's memory.
    static constexpr size_t kMaxFlvIndexEntries = 8u << 20;

    // files: the player's file service (temporary files; the worker makes
    // its own copy for local files). Starts the worker.
    ProgressiveFileStream(ProgressiveStreamHost* host, int32_t swfVersion, PlatformFileSystem* files);
    // Stops the worker (waiting up to 10 s) and frees everything.
    ~ProgressiveFileStream();
    ProgressiveFileStream(const ProgressiveFileStream&) = delete;
    ProgressiveFileStream& operator=(const ProgressiveFileStream&) = delete;

    // Plays the media a URL names (app:/ and app-storage:/ files are read
    // inside their roots). mappedUrl: the player's mapping of the URL to a
    // file, when it has one.
    int32_t openURL(const char* url, const char* mappedUrl = nullptr);
    // Plays bytes a script passed (an IDataInput's bytes from its
    // position on).
    int32_t playFromInput(const uint8_t* bytes, size_t count);
    // A piece of a download (bytes null: the download ended), with the
    // total the transport announced (-1 unknown).
    void receiveData(const uint8_t* bytes, int64_t length, int64_t total);
    // Each frame (main thread): status events and delivery.
    void serviceFrame();
    // Each frame instead of serviceFrame while the NetStream only loads
    // metadata: data messages go to its data queue, the rest is dropped.
    void serviceMetadataOnly();
    void clearQueue();
    // A seek to ms (the NetStream engine's: the queue is cleared, the
    // target written and the seek flag raised).
    void seek(int32_t targetMs);
    // A seek that reads again from the key frame at or before ms (an FLV's
    // seek otherwise lands on the one at or after it), for a player that
    // rebuilt its decoders and plays on from where it stood.
    void seekBack(int32_t targetMs);

    // ---- state for the NetStream engine and tests ----
    uint32_t flags();
    int32_t queuedMessages();
    // The payload bytes of the messages read and not yet handed over.
    uint64_t queuedBytes();
    // Bytes of the media that are there, and the whole length (-1 unknown).
    int64_t bytesAvailable();
    int64_t totalLength();
    int32_t container() const { return container_.load(std::memory_order_acquire); }
    // Waits until the worker sleeps on its event with nothing to do (or
    // the limit passed, or the worker ended); true when it sleeps.
    bool waitUntilIdle(uint32_t limitMs);

private:
    // NotYet: the pass ends and the next one tries again; AwaitingData: a
    // download's first bytes are still to come, which only the player's
    // thread brings (receiveData), so the worker sleeps until woken.
    enum class Open { Done, NotYet, AwaitingData };
    // The worker sleeps on its event until a wake it has not seen (the wake
    // count past passWakes) or a signal; waitUntilIdle then sees it asleep.
    void sleepUntilWoken(uint64_t passWakes);
    struct PendingChunk {
        std::vector<uint8_t> bytes;  // empty: the end of the download
        bool end = false;
    };

    void wake();
    void run();
    void resetWorkerState();
    bool flushPending();
    Open openSource(PlatformFileSystem* files);
    void probeFormat();
    void scanForXmp();
    void freeIndex();
    uint32_t freeSlots() const;
    // The payload bytes in the ring (under the stream lock).
    uint64_t ringBytes() const;
    void pushMessage(std::unique_ptr<MediaMessage> message);
    // Moves the messages of the last step into the ring.
    void queueOutbox();
    void deliverToBuffer();
    // Reports the status events in `taken`; false when a listener closed
    // the stream.
    bool report(uint32_t taken, bool ended);
    std::string validSeekTimeText() const;
    bool sourceAtEnd();

    // ProgressiveDemux.cpp
    void demux();
    void demuxFlv();
    void demuxMp4();
    void seekTo();
    enum class SeekDirection : uint8_t { Forward, Back };
    void requestSeek(int32_t targetMs, SeekDirection direction);
    void seekFlv(int32_t target, bool back = false);
    void seekMp4(int32_t target);
    void indexOneMoreFlvTag();
    void pushEndOfSequence();
    void reprimeFlvConfigs(int32_t time);
    void reprimeMp4Configs(int32_t time);
    void collectConfigCandidates();
    std::unique_ptr<MediaMessage> dataMessage(uint32_t timestamp, std::vector<uint8_t> payload) const;
    void sendMp4ScriptData(const Mp4SampleIndexEntry& entry);
    std::unique_ptr<MediaMessage> readMp4Entry(const Mp4SampleIndexEntry& entry);

    ProgressiveStreamHost* host_;
    int32_t swfVersion_;
    PlatformFileSystem* files_;
    bool amf3_;

    PlatformCriticalSection streamLock_;
    PlatformCriticalSection sourceLock_;
    PlatformEvent event_;
    std::atomic<bool> stop_{false};
    TSafeThread thread_;

    // Under the stream lock.
    uint32_t flags_ = 0;
    std::unique_ptr<MediaMessage> ring_[kRingSize];
    uint32_t writeIndex_ = 0, readIndex_ = 0;
    std::deque<PendingChunk> pending_;
    int64_t pendingBytes_ = 0;
    bool usePending_ = false;
    bool urlMode_ = true;
    ParsedURL url_;
    std::string urlText_;
    int32_t seekTarget_ = 0;
    bool seekBack_ = false;
    int64_t totalLength_ = -1;
    int64_t bytesAvailable_ = 0;
    bool allDataIn_ = false;
    int32_t validSeekTime_ = 0;
    bool emptyDataSent_ = false;
    std::unique_ptr<MediaDataSource> source_;

    // The worker's.
    std::atomic<int32_t> container_{0};  // 0 unknown, 1 FLV, 2 MP4
    bool probeFailed_ = false, readError_ = false, hasVideo_ = false;
    std::atomic<bool> idle_{false};
    std::atomic<bool> sleeping_{false};
    // Wakes so far, and those the worker's last pass had seen as it began.
    std::atomic<uint64_t> wakes_{0};
    std::atomic<uint64_t> passWakes_{0};
    uint8_t flvVideoCodec_ = 0;
    std::unique_ptr<Mp4BoxParser> parser_;
    std::unique_ptr<Mp4XmpScanner> xmp_;
    bool xmpScan_ = true, xmpSend_ = true;
    std::vector<FlvTagIndexEntry> flvIndex_;
    bool flvIndexComplete_ = false;  // every tag of a file of known length is indexed
    std::vector<Mp4SampleIndexEntry> mp4Index_;
    size_t nextEntry_ = 0;
    std::vector<int64_t> pendingTextImage_;  // per track: an index entry, -1 none
    int32_t pendingTextImageCount_ = 0;
    bool resendConfigs_ = false;
    bool endOfSequencePending_ = false;
    int32_t endOfSequenceTime_ = 0;
    bool metadataSent_ = false;
    std::vector<size_t> configCandidates_;  // index entries of kind 6 or 9, oldest first
    size_t configScanned_ = 0;
    int64_t lastMessageTime_ = -1;
    int64_t tagPosition_ = 0;
    bool keyFrame_ = false;
    uint16_t configKind_ = 0;
    bool seekNotify_ = false, endOfStream_ = false, seekInvalid_ = false;
    // An MP4 sample lies past the file's end: the file is reported broken.
    bool structureInvalid_ = false;
    bool seekRepeats_ = false;  // an FLV seek goes on indexing on the next pass
    int64_t stepTotal_ = -1;    // the total length as the step began
    std::vector<std::unique_ptr<MediaMessage>> outbox_;
};

}  // namespace tuvo

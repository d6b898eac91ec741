// The meters of a NetStream: what arrived and what the decoders took, the
// values NetStream.info reads from them, and the line of video statistics
// a close writes to the "extvideo.txt" log.
#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/linux/port/ProcessorCount.h"
#include "player/core/CoreGlobals.h"
#include "player/display/VideoDecoder.h"
#include "player/net/netstream/NetStreamCore.h"
#include "vm/gc/PageHeap.h"

namespace tuvo {

using Hold = std::lock_guard<std::recursive_mutex>;

namespace {

// The meter of a kind of NetStream.info (a message type, or 51 for the
// video count units), null for any other.
const StreamRateMeter* meterOfKind(const StreamRateMeter* meters, uint32_t kind) {
    switch (kind) {
    case 0: return &meters[NetStreamCore::kAllBytesMeter];
    case 8: return &meters[NetStreamCore::kAudioBytesMeter];
    case 9: return &meters[NetStreamCore::kVideoBytesMeter];
    case 18: return &meters[NetStreamCore::kDataBytesMeter];
    case 51: return &meters[NetStreamCore::kVideoCountMeter];
    default: return nullptr;
    }
}

const char* videoCodecName(uint32_t codec) {
    switch (codec) {
    case 2: return "sorenson";
    case 3: return "homebrew";
    case 4: return "vp6";
    case 7: return "h264";
    default: return "???";
    }
}

// Two decimals, the half rounded up.
double hundredths(double x) { return std::floor((x + 0.005) * 100) / 100; }

}  // namespace

// Each message is counted twice, in the meter of its kind and in the total; a type other than 8 or
// 9 counts as data. A 500-byte video message adds 500 to the video bytes, one kVideoCountUnits to
// the count and 500 to the total.
void NetStreamCore::countMessageBytes(uint64_t length, uint8_t type) {
    uint32_t now = playerMilliseconds();
    Hold hold(meterLock_);
    if (type == 8) {
        meters_[kAudioBytesMeter].add(length, now, 8);
    } else if (type == 9) {
        meters_[kVideoBytesMeter].add(length, now, 9);
        // A fixed amount per message, so this meter's rate follows how many video messages arrive
        // and not how large they are.
        meters_[kVideoCountMeter].add(kVideoCountUnits, now, 9);
    } else {
        meters_[kDataBytesMeter].add(length, now, 18);
    }
    meters_[kAllBytesMeter].add(length, now, 0);
}

void NetStreamCore::markConnectionEvent(uint16_t kind) {
    uint32_t now = playerMilliseconds();
    Hold hold(meterLock_);
    meters_[kAllBytesMeter].mark(kind, now);
}

// The decoders' side of the count: offer calls it for each message with a payload. The fed-media
// meter is kept whether or not statistics are on, because playbackRate reads it too.
void NetStreamCore::countPlayed(uint64_t bytes, uint32_t timestampMs, uint8_t type) {
    uint32_t now = playerMilliseconds();
    bool statistics = videoStatisticsEnabled();
    Hold hold(meterLock_);
    meters_[kFedMediaMeter].addPlayed(bytes, timestampMs, type, now);
    if (!statistics)
        return;
    // The same bytes with the clock in place of the media timestamp: the meter above measures
    // against media time, this one against the time the bytes were really fed.
    meters_[kFedByClockMeter].addPlayed(bytes, now, type, now);
    // The memory the player's heap holds: its pages in use.
    double memory = 0;
    // The heap's lock is taken inside the meter lock, so code that holds the heap's lock must not
    // call into the meters. Without a heap the reading stays 0, which the log line leaves out.
    if (PageHeap* heap = gPageHeap) {
        heap->lock.lock();
        memory = double(heap->pagesInUse) * 4096.0;
        heap->lock.unlock();
    }
    meters_[kFedByClockMeter].addReading(processorSecondsPerCore(), memory);
}

void NetStreamCore::resetMeters() {
    Hold hold(meterLock_);
    for (StreamRateMeter& m : meters_)
        m.reset();
    // Sum and count go back together, since their quotient is the rendering rate; a count of 0
    // makes formatVideoStatistics return an empty string.
    fpsSum_ = 0;
    fpsSamples_ = 0;
}

double NetStreamCore::totalAverageRate() {
    uint32_t now = playerMilliseconds();
    Hold hold(meterLock_);
    return meters_[kAllBytesMeter].averageRate(now);
}

double NetStreamCore::currentRate(uint32_t kind) {
    uint32_t now = playerMilliseconds();
    Hold hold(meterLock_);
    const StreamRateMeter* m = meterOfKind(meters_, kind);
    return m ? m->currentRate(now) : 0;
}

double NetStreamCore::byteCount(uint32_t kind) {
    Hold hold(meterLock_);
    const StreamRateMeter* m = meterOfKind(meters_, kind);
    return m ? m->totalBytes() : 0;
}

// Both rates are read under one hold, so the sum belongs to one moment.
double NetStreamCore::playbackRate() {
    Hold hold(meterLock_);
    return meters_[kFedMediaMeter].playedRate() + meters_[kEncodedAudioMeter].playedRate();
}

// The media buffer holds what waits with any buffer time (with 0 it is the
// queue on the way to the decoders).
double NetStreamCore::bufferBytes(StreamKind kind) {
    double bytes = 0;
    // An active play queue is asked instead of the media buffer, not in addition to it, and the
    // buffer's lock is then not taken here.
    if (playQueue_.active()) {
        bytes = playQueue_.kindBytes(StreamPlayQueue::Kind(kind));
    } else {
        Hold hold(buffer_.lock());
        bytes = buffer_.kindBytes(kind);
    }
    return bytes;
}

// Chooses its source as bufferBytes does, so the length and the bytes describe the same store.
// Both sources answer in milliseconds: 2500 gives 2.5.
double NetStreamCore::bufferSeconds(StreamKind kind) {
    double ms = 0;
    if (playQueue_.active()) {
        ms = playQueue_.kindDuration(StreamPlayQueue::Kind(kind));
    } else {
        Hold hold(buffer_.lock());
        ms = buffer_.kindDuration(kind);
    }
    return ms / 1000.0;
}

// Types other than 8 and 9 are ignored here and read back as 0 from lossRate.
void NetStreamCore::setLossRate(uint32_t type, double value) {
    Hold hold(meterLock_);
    if (type == 8)
        audioLossRate_ = value;
    else if (type == 9)
        videoLossRate_ = value;
}

double NetStreamCore::lossRate(uint32_t type) const {
    Hold hold(meterLock_);
    return type == 8 ? audioLossRate_ : type == 9 ? videoLossRate_ : 0;
}

bool NetStreamCore::videoStatisticsEnabled() {
    CoreGlobals* g = processGlobals();
    return g && (g->categoryMask() & 2) != 0;
}

// The text "null", in any case, is stored as empty, so that the log does not print it as an
// address.
void NetStreamCore::setConnectionUri(const std::string& uri) {
    connectionUri_ = strcasecmp(uri.c_str(), "null") == 0 ? std::string() : uri;
}

// Removes the query, then the user information, so that neither reaches the log: after the scheme,
// user:pw@host/app?k=1 becomes host/app.
std::string NetStreamCore::loggableUrl(const std::string& url) {
    std::string out = url.substr(0, url.find('?'));
    size_t scheme = out.find("://");
    if (scheme == std::string::npos)
        return out;
    size_t host = scheme + 3;
    size_t authorityEnd = out.find_first_of("/#", host);
    // Searching backwards from the end of the authority leaves an '@' in the path alone, and cuts
    // at the last one when the password holds another.
    size_t at = out.rfind('@', authorityEnd == std::string::npos ? std::string::npos : authorityEnd - 1);
    if (at != std::string::npos && at >= host)
        out.erase(host, at + 1 - host);
    return out;
}

// Gives 0 with native_ set or a codec not marked decodable, 1 for a decodable codec from
// kVideoCodecSorenson to kVideoCodecScreen2, and 2 for other decodable ones, which the log line
// reports as hardware decoding.
uint32_t NetStreamCore::hardwareState() const {
    uint8_t codec = uint8_t(videoCodec_ & 0x0f);
    if (native_ || videoDecodable_[codec] != 1)
        return 0;
    bool own = codec >= kVideoCodecSorenson && codec <= kVideoCodecScreen2;
    return own ? 1 : 2;
}

std::string NetStreamCore::formatVideoStatistics() const {
    Hold hold(meterLock_);
    // Without a sample there is nothing to log, and the division by fpsSamples_ below relies on
    // this return.
    if (fpsSamples_ == 0)
        return std::string();
    std::string line;
    char part[160];
    // Each call formats at most 159 characters and cuts off the rest, so text of unbounded length,
    // such as the URL, is appended to the line directly.
    auto put = [&](const char* format, auto... values) {
        std::snprintf(part, sizeof part, format, values...);
        line += part;
    };
    const StreamRateMeter& fed = meters_[kFedMediaMeter];
    const StreamRateMeter& byClock = meters_[kFedByClockMeter];
    const StreamRateMeter& encodedAudio = meters_[kEncodedAudioMeter];
    uint32_t dropped = native_ ? native_->droppedFrames() : droppedFrames_;
    if (videoCodec_ != 0 || native_) {
        // Rates are rounded before printing: 23.976 becomes floor(2398.1) / 100 = 23.98 and prints
        // as 23.980000.
        put("videoStartTime=%d", byClock.startTime());
        put(",encodedFPS=%f,renderingFPS=%f,droppedFrames=%u,", hundredths(fed.entryRate()),
            hundredths(fpsSum_ / fpsSamples_), dropped);
        put("codec=%s", videoCodecName(videoCodec_));
        // Bit rates of 0 are left out, here and below, so a missing field means that nothing was
        // measured.
        if (uint32_t k = fed.kilobitRate())
            put(",encodedVideoBitrate=%uk", k);
        if (uint32_t k = byClock.kilobitRate())
            put(",renderingVideoBitrate=%uk", k);
        if (byClock.sampleCount()) {
            if (byClock.averageCpu() > 0)
                put(",averageCPUUsage=%f", byClock.averageCpu());
            if (byClock.averageMemory() > 0)
                put(",averageMemoryUsage=%f", byClock.averageMemory());
        }
        put(",width=%d,height=%d", videoWidth_, videoHeight_);
    } else {
        // A stream without pictures takes its encodedFPS from the entries of the encoded-audio
        // meter.
        put("encodedFPS=%f,droppedFrames=%u", hundredths(encodedAudio.entryRate()), dropped);
    }
    if (uint32_t k = encodedAudio.kilobitRate())
        put(",encodedAudioBitrate=%uk", k);
    // The platform's decoders stand for a device's hardware; its player
    // draws on a StageVideo.
    line += hardwareState() >= 2 ? ",hardwareDecode=yes,render=" : ",hardwareDecode=no,render=";
    line += native_ || (client_ && client_->streamAcceleratedOutput()) ? "StageVideo" : "Video";
    line += ",url=" + loggableUrl(url_.empty() ? connectionUri_ : url_) + "\r\n";
    return line;
}

// The order must match values() index by index: droppedFrames is 9 and SRTT is 17 in both. The
// compiler checks the size but not the order, so a new field goes to the same place in each list.
const char* const NetStreamStatistics::kFieldNames[kFieldCount] = {
    "currentBytesPerSecond", "byteCount", "maxBytesPerSecond", "audioBytesPerSecond", "audioByteCount",
    "videoBytesPerSecond", "videoByteCount", "dataBytesPerSecond", "dataByteCount", "droppedFrames",
    "playbackBytesPerSecond", "audioBufferByteLength", "videoBufferByteLength", "dataBufferByteLength",
    "audioBufferLength", "videoBufferLength", "dataBufferLength", "SRTT", "audioLossRate", "videoLossRate"};

std::array<double, NetStreamStatistics::kFieldCount> NetStreamStatistics::values() const {
    return {currentBytesPerSecond, byteCount, maxBytesPerSecond, audioBytesPerSecond, audioByteCount,
            videoBytesPerSecond, videoByteCount, dataBytesPerSecond, dataByteCount, droppedFrames,
            playbackBytesPerSecond, audioBufferByteLength, videoBufferByteLength, dataBufferByteLength,
            audioBufferLength, videoBufferLength, dataBufferLength, srtt, audioLossRate, videoLossRate};
}

// Each getter takes and releases its own lock, so the values are read one after another and are
// not a single snapshot: a message that arrives between two calls can be in a later value and
// missing from an earlier one. The meter lock and the buffer's lock are not held together here.
NetStreamStatistics NetStreamCore::statistics() {
    NetStreamStatistics s;
    s.currentBytesPerSecond = currentRate(0);
    s.byteCount = byteCount(0);
    s.maxBytesPerSecond = totalAverageRate();
    s.audioBytesPerSecond = currentRate(8);
    s.audioByteCount = byteCount(8);
    s.videoBytesPerSecond = currentRate(9);
    s.videoByteCount = byteCount(9);
    s.dataBytesPerSecond = currentRate(18);
    s.dataByteCount = byteCount(18);
    s.playbackBytesPerSecond = playbackRate();
    s.audioBufferByteLength = bufferBytes(kKindAudio);
    s.videoBufferByteLength = bufferBytes(kKindVideo);
    s.dataBufferByteLength = bufferBytes(kKindData);
    s.audioBufferLength = bufferSeconds(kKindAudio);
    s.videoBufferLength = bufferSeconds(kKindVideo);
    s.dataBufferLength = bufferSeconds(kKindData);
    s.droppedFrames = double(droppedFrames());
    s.audioLossRate = lossRate(8);
    s.videoLossRate = lossRate(9);
    return s;
}

}  // namespace tuvo

// The stream's back buffer: copies of the messages it handed to its
// decoders, kept as decoder commands for the last backBufferTime ms behind
// the playhead, so that a seek or a step back inside that time replays
// them into the decoders without asking the server again. Sound and gaps
// are the list's list A, pictures and data its list B with the positions
// of their key frames; the list's byte bounds hold.
//
// Used on the stream's own thread only (its per-frame update and its seek
// and step commands). Times are milliseconds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "player/media/MediaMessage.h"
#include "player/net/netstream/DecoderCommand.h"
#include "player/net/netstream/StreamMediaBuffer.h"

namespace tuvo {

class ReplayBackBuffer {
public:
    // Keeps a copy of a message just handed to the decoders. Not kept: what
    // a seek put before where it landed (its original is kept), the
    // stream's own commands among the info frames, and a message that is
    // not newer than the newest kept of its kind (played again after a
    // pause gave it back).
    void record(const MediaMessage& message);
    // Lets go of what lies more than windowMs behind the playhead: pictures
    // before the newest key frame at or before that time, sound and data
    // from as far back as the pictures kept go (the window without them).
    void trim(int64_t playheadMs, uint32_t windowMs);
    void clear();

    // Copies of what is kept, per kind and oldest first, with the newest
    // configurations let go of, for a seek (StreamMediaBuffer::seekInBuffer).
    StreamMediaBuffer::SeekReplay replay() const;
    // After a seek that landed: what it passed over is all that stays
    // behind (what follows is pending in the media buffer again and comes
    // back through record as it is played).
    void takeBack(StreamMediaBuffer::SeekReplay passed);

    // The messages kept of a kind, oldest first.
    std::vector<const MediaMessage*> kept(StreamKind kind) const;
    // The time the kept sound and pictures span (1 when they span none, 0
    // when none is kept), and the most messages any kind keeps.
    uint32_t length() const;
    size_t backBufferCount() const;
    // The oldest picture kept, else the oldest sound; null when neither is.
    const MediaMessage* firstRetained() const;
    const DecoderCommandList& commands() const { return commands_; }

private:
    void keep(std::unique_ptr<MediaMessage> message, bool force);
    const MediaMessage* newestKept(StreamKind kind) const;

    DecoderCommandList commands_;
    // The newest sound configuration and onMetaData kept, and the H.264
    // configuration let go of before the last seek: a seek before the
    // copies still kept of them still has them.
    std::unique_ptr<MediaMessage> videoConfig_, soundConfig_, metadata_;
};

}  // namespace tuvo

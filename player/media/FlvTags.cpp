/*
 * Detects decoder configurations in tag payloads and reads a source past its FLV headers; reading
 * advances the source, so the file header comes first.
 */
#include "player/media/FlvTags.h"

#include "player/media/MediaDataSource.h"
#include "player/media/MediaMessage.h"

namespace tuvo {

uint16_t flvConfigurationKind(uint8_t type, const uint8_t* payload, uint32_t length) {
    if (length < 2)
        return 0;
    // Payload AF 00 gives 0xAF >> 4 = 10, AAC, hence 9; 17 00 in a video tag gives 6.
    if ((type == kMessageAudio || type == kMessageAudioAggregate) && (payload[0] >> 4) == kFlvSoundAac && payload[1] == 0)
        return 9;
    if ((type == kMessageVideo || type == kMessageVideoAggregate) && (payload[0] & 0x0f) == kFlvVideoAvc &&
        payload[1] == kFlvAvcSequenceHeader)
        return 6;
    return 0;
}

bool readFlvTagHeader(MediaDataSource* source, FlvTagHeader* header) {
    return source->readExactly(header->bytes, FlvTagHeader::kBytes);
}

bool skipFlvFileHeader(MediaDataSource* source) {
    uint8_t head[9];
    if (!source->readExactly(head, sizeof head) || head[0] != 'F' || head[1] != 'L' || head[2] != 'V')
        return false;
    uint32_t size = uint32_t(head[5]) << 24 | uint32_t(head[6]) << 16 | uint32_t(head[7]) << 8 | head[8];
    uint8_t previous[4];
    int64_t at = -1;
    // A source may limit a seek to the bytes it has and still return true, so the position reached
    // is compared too.
    return source->seek(int64_t(size), kMediaSeekSet, &at) && at == int64_t(size) &&
           source->readExactly(previous, sizeof previous);
}

}  // namespace tuvo

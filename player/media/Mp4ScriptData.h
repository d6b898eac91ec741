// The script-data payloads of MP4 playback: what is not audio or video
// reaches the NetStream's client as data messages in the FLV layout,
// "onMetaData" (durations, codecs, sizes, seek points, tags, chapters,
// download hints, track information), "onTextData" (a timed-text sample
// with its modifiers), "onImageData" and "onXMPData". Each builder answers
// the payload, or an empty vector when there is none to send.
#pragma once

#include <cstdint>
#include <vector>

namespace tuvo {

class Mp4BoxParser;

std::vector<uint8_t> buildOnMetaData(const Mp4BoxParser& parser, bool amf3);
// A sample of a text track; none for a track number past the parser's
// tracks or a damaged sample (a modifier box under 8 bytes, or one that
// does not fit).
std::vector<uint8_t> buildOnTextData(const Mp4BoxParser& parser, bool amf3, uint32_t track, const uint8_t* sample,
                                     size_t length);
// An image sample: the track number, and with AMF3 the image's bytes.
std::vector<uint8_t> buildOnImageData(const Mp4BoxParser& parser, bool amf3, uint32_t track, const uint8_t* image,
                                      size_t length);
// The packet as text, up to its first zero byte.
std::vector<uint8_t> buildOnXmpData(const std::vector<uint8_t>& packet, bool amf3);

}  // namespace tuvo

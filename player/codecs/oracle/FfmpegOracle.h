#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

namespace tuvo {

// A decoded 4:2:0 picture (tightly packed planes; alpha empty unless the
// codec has one).
struct OraclePicture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> y, u, v, a;
};

// One FFmpeg video decoder fed packet by packet.
class FfmpegVideoDecoder {
public:
    // codecName: an FFmpeg decoder name ("flv", "vp6", "vp6f", "vp6a").
    // extradata: codec extradata (the crop byte of vp6f/vp6a), may be empty.
    explicit FfmpegVideoDecoder(const char* codecName, const std::vector<uint8_t>& extradata = {},
                                int width = 0, int height = 0);
    ~FfmpegVideoDecoder();
    FfmpegVideoDecoder(const FfmpegVideoDecoder&) = delete;
    FfmpegVideoDecoder& operator=(const FfmpegVideoDecoder&) = delete;

    bool valid() const { return context_ != nullptr; }
    // Decodes one packet; answers false when FFmpeg returned no picture.
    bool decode(const uint8_t* data, int size, OraclePicture& out);

private:
    ::AVCodecContext* context_ = nullptr;
    ::AVFrame* frame_ = nullptr;
    ::AVPacket* packet_ = nullptr;
};

// The packets of a video stream in an FLV file: payload after the one-byte
// video tag header (codec 2, Spark) or after the two-byte header with the
// crop byte (codecs 4 and 5, VP6); frame types in `keyFrames`.
struct FlvVideoStream {
    int codec = 0;
    std::vector<std::vector<uint8_t>> packets;
    std::vector<bool> keyFrames;
    std::vector<int> tagFrameTypes;  // 1 key, 2 inter, 3 disposable inter
};
bool readFlvVideo(const std::string& path, FlvVideoStream& out);

// The packets of the audio stream in an FLV file: payload after the
// one-byte sound header (its format byte in `header`).
struct FlvAudioStream {
    uint8_t header = 0;
    std::vector<std::vector<uint8_t>> packets;
};
bool readFlvAudio(const std::string& path, FlvAudioStream& out);

// Peak signal-to-noise ratio in dB of two equal-sized planes (infinity when
// they are identical).
double planePsnr(const uint8_t* a, int aStride, const uint8_t* b, int bStride, int width, int height);

// FFmpeg's audio encoder and decoder by name ("pcm_alaw", "nellymoser",
// ...) over mono 16-bit samples: encoding yields one packet per codec frame
// (the input's tail that fills no frame is dropped), decoding joins the
// samples of all packets.
std::vector<std::vector<uint8_t>> ffmpegEncodeAudio(const char* codecName, const std::vector<int16_t>& samples,
                                                    int sampleRate);
std::vector<int16_t> ffmpegDecodeAudio(const char* codecName, const std::vector<std::vector<uint8_t>>& packets,
                                       int sampleRate);

// Runs a shell command; answers true when it exited with status 0.
bool runCommand(const std::string& command);

}  // namespace tuvo

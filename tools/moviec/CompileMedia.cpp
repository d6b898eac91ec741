// Bitmaps, sounds, stream sound and binary data.

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "player/codecs/mp3/Mp3FrameHeader.h"
#include "player/movie/swf/ContentSignatures.h"
#include "tools/moviec/CompilerContext.h"
#include "tools/moviec/Values.h"

namespace tuvo::moviec {

namespace {

// Decoded picture in one fixed layout, so callers can index pixels as i * 4 plus 0 to 3.
// `hasAlpha` records whether the PNG itself carried alpha, which the pixels can't tell once
// everything has been expanded to RGBA.
struct Rgba {
    uint32_t width = 0;
    uint32_t height = 0;
    bool hasAlpha = false;
    std::vector<uint8_t> pixels;  // RGBA, row by row
};

// Decodes with libpng's simplified API in two stages: the begin call parses the header and fills
// in size and format, and the finish call writes the pixels. The size check sits between them, so
// an oversized picture is refused before its pixel buffer is allocated.
Rgba readPng(const std::string& path, const SourceLocation& where) {
    std::vector<uint8_t> bytes = readFileBytes(path, where);
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()))
        throw DescriptionError(where, "cannot read '" + path + "' as PNG: " + image.message);
    Rgba out;
    // This has to be read before the next line replaces the format: the begin call left the file's
    // own format here, and afterwards the alpha flag is set for every picture.
    out.hasAlpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    image.format = PNG_FORMAT_RGBA;
    out.width = image.width;
    out.height = image.height;
    if (out.width == 0 || out.height == 0 || out.width > 8191 || out.height > 8191) {
        // Leaving between begin and finish means the decoder state has to be released by hand. The
        // finish call releases it by itself, so the later error path needs no free.
        png_image_free(&image);
        throw DescriptionError(where, "expected a picture of 1 to 8191 pixels each way in '" + path + "'");
    }
    // PNG_IMAGE_SIZE is computed from `image.format`, so this works only after the format was set
    // to RGBA. A 10x10 picture gives 400 bytes.
    out.pixels.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr))
        throw DescriptionError(where, "cannot decode '" + path + "': " + image.message);
    return out;
}

// Compresses into a zlib stream at level 9. `room` goes in as the worst-case capacity and comes
// back as the length used, which is why the buffer is trimmed to it afterwards.
std::vector<uint8_t> deflate(const std::vector<uint8_t>& data) {
    uLongf room = compressBound(static_cast<uLong>(data.size()));
    std::vector<uint8_t> out(room);
    compress2(out.data(), &room, data.data(), static_cast<uLong>(data.size()), 9);
    out.resize(room);
    return out;
}

// Width and height of a JPEG from its frame header.
bool jpegSize(const std::vector<uint8_t>& j, uint32_t& width, uint32_t& height) {
    // Starts past the two-byte start-of-image marker. The loop bound keeps `at + 8`, the last byte
    // a frame header needs here, inside the data.
    size_t at = 2;
    while (at + 9 < j.size()) {
        if (j[at] != 0xFF) {
            ++at;
            continue;
        }
        uint8_t marker = j[at + 1];
        // These markers have no length field: start of image, 0x01 and the restart markers. A
        // second 0xFF is fill before the real marker. Stepping one byte is enough, since a
        // leftover marker byte is not 0xFF and is skipped on the next pass.
        if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0xFF) {
            ++at;
            continue;
        }
        size_t length = static_cast<size_t>(j[at + 2]) << 8 | j[at + 3];
        // Codes 0xC0 to 0xCF are frame headers except for three: 0xC4 holds Huffman tables, 0xC8
        // is reserved and 0xCC holds arithmetic coding conditions. Reading a size from one of
        // those would give nonsense.
        bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            // The length is followed by one byte of sample precision at `at + 4`, then height
            // before width, both big-endian. A zero in either makes the function return false.
            height = static_cast<uint32_t>(j[at + 5]) << 8 | j[at + 6];
            width = static_cast<uint32_t>(j[at + 7]) << 8 | j[at + 8];
            return width && height;
        }
        // The stored length counts its own two bytes but not the marker. A segment of length 16
        // therefore moves `at` by 18, onto the next marker.
        at += 2 + length;
    }
    return false;
}

// Maps a sample rate to the two-bit code that goes into bits 2 and 3 of the sound format byte. The
// lowest rate is really 5512.5 Hz, so both roundings of it are accepted. -1 means the rate can't
// be stored, and callers check for it before shifting.
int rateIndex(uint32_t rate) {
    switch (rate) {
    case 5512:
    case 5513: return 0;
    case 11025: return 1;
    case 22050: return 2;
    case 44100: return 3;
    default: return -1;
    }
}

// Assembles `n` little-endian bytes, up to 4, starting from the highest. The bytes 44 AC give
// 0xAC44, which is 44100. Nothing is bounds-checked here, so the caller must know that `at + n`
// lies within the data.
uint32_t readLe(const std::vector<uint8_t>& b, size_t at, int n) {
    uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i)
        v = v << 8 | b[at + static_cast<size_t>(i)];
    return v;
}

}  // namespace

// Picks the tag from the file's content, not its extension. A PNG becomes a lossless tag, a plain
// JPEG is stored byte for byte, and a JPEG with alpha= or deblock= takes one of the tags that have
// room for those. The character must already be registered under the directive's first word.
void Compiler::emitBitmap(const Directive& d) {
    d.allowOnly({"id", "class", "base", "file", "alpha", "deblock"});
    const Character& c = characters[characterByName.at(d.positional()[0]->text)];
    const Word* file = d.attribute("file");
    if (!file)
        throw DescriptionError(d.where, "expected file= with a PNG or JPEG picture");
    std::string path = resolvePath(file->text, file->where);
    std::vector<uint8_t> bytes = readFileBytes(path, file->where);
    if (isPngSignature(bytes.data(), static_cast<int64_t>(bytes.size()))) {
        if (d.attribute("alpha") || d.attribute("deblock"))
            throw DescriptionError(d.where, "alpha= and deblock= belong to JPEG pictures");
        Rgba image = readPng(path, file->where);
        // Premultiplied ARGB.
        std::vector<uint8_t> argb(image.pixels.size());
        for (size_t i = 0; i < image.pixels.size(); i += 4) {
            uint32_t a = image.pixels[i + 3];
            // Alpha moves from the last byte of the pixel to the first, and each colour is scaled
            // by it. Adding 127 rounds to nearest: colour 200 at alpha 128 gives (25600 + 127) /
            // 255 = 100.
            argb[i] = static_cast<uint8_t>(a);
            for (int k = 0; k < 3; ++k)
                argb[i + 1 + static_cast<size_t>(k)] = static_cast<uint8_t>((image.pixels[i + static_cast<size_t>(k)] * a + 127) / 255);
        }
        std::vector<uint8_t> packed = deflate(argb);
        w.beginTag(kTagDefineBitsLossless2, TagHeader::Long);
        w.putU16(c.id);
        w.putU8(5);  // 32-bit ARGB
        w.putU16(image.width);
        w.putU16(image.height);
        w.putBytes(packed.data(), static_cast<int32_t>(packed.size()));
        w.endTag();
        return;
    }
    if (!isJpegSignature(bytes.data(), static_cast<int64_t>(bytes.size())))
        throw DescriptionError(file->where, "expected a PNG or JPEG picture in '" + path + "'");
    const Word* alpha = d.attribute("alpha");
    const Word* deblock = d.attribute("deblock");
    if (!alpha && !deblock) {
        w.beginTag(kTagDefineBitsJpeg2, TagHeader::Long);
        w.putU16(c.id);
        w.putBytes(bytes.data(), static_cast<int32_t>(bytes.size()));
        w.endTag();
        return;
    }
    // Stays empty when only deblock= is given. The tag then ends right after the image bytes.
    std::vector<uint8_t> mask;
    if (alpha) {
        uint32_t width = 0, height = 0;
        if (!jpegSize(bytes, width, height))
            throw DescriptionError(file->where, "cannot find the size of the JPEG picture '" + path + "'");
        Rgba m = readPng(resolvePath(alpha->text, alpha->where), alpha->where);
        // Equal sizes are also what keeps the mask loop below inside `m.pixels`, because it is
        // bounded by the JPEG's size.
        if (m.width != width || m.height != height)
            throw DescriptionError(alpha->where, "expected an alpha picture of " + std::to_string(width) + "x" +
                                                     std::to_string(height) + " pixels like the JPEG");
        std::vector<uint8_t> values(static_cast<size_t>(width) * height);
        // One byte per pixel: the PNG's alpha channel if it has one, otherwise its red channel, so
        // an opaque greyscale picture works as a mask.
        for (size_t i = 0; i < values.size(); ++i)
            values[i] = m.pixels[i * 4 + (m.hasAlpha ? 3 : 0)];
        mask = deflate(values);
    }
    // The alpha offset counts the image bytes only.
    w.beginTag(deblock ? kTagDefineBitsJpeg4 : kTagDefineBitsJpeg3, TagHeader::Long);
    w.putU16(c.id);
    w.putU32(static_cast<uint32_t>(bytes.size()));
    if (deblock) {
        double v = numberValue(*deblock);
        if (v < 0 || v > 255)
            throw DescriptionError(deblock->where, "expected a deblocking strength from 0 to 255");
        // The strength is 8.8 fixed point: 1.5 is written as 384, and the maximum 255 as 65280,
        // which still fits 16 bits.
        w.putU16(static_cast<uint32_t>(std::lround(v * 256)));
    }
    w.putBytes(bytes.data(), static_cast<int32_t>(bytes.size()));
    w.putBytes(mask.data(), static_cast<int32_t>(mask.size()));
    w.endTag();
}

// Loads a WAV or MP3 file and derives the format byte, rate and sample count from its contents.
// The format byte holds the codec in its upper four bits, then two bits of rate, one bit for
// 16-bit samples and one for stereo. WAV is recognised by its RIFF and WAVE marks; everything else
// has to contain an MP3 frame.
SoundData Compiler::loadSound(const std::string& path, const SourceLocation& where) {
    std::vector<uint8_t> bytes = readFileBytes(path, where);
    SoundData s;
    if (bytes.size() >= 12 && std::memcmp(bytes.data(), "RIFF", 4) == 0 && std::memcmp(bytes.data() + 8, "WAVE", 4) == 0) {
        uint32_t channels = 0, rate = 0, bits = 0, codec = 0;
        bool haveFormat = false;
        // Walks the RIFF chunks, each a four-byte name, a four-byte size and a body. Unknown
        // chunks are stepped over. The format and data chunks may come in either order, because
        // the checks run after the loop.
        for (size_t at = 12; at + 8 <= bytes.size();) {
            uint32_t size = readLe(bytes, at + 4, 4);
            size_t body = at + 8;
            // A chunk that claims more than the file holds is cut to what remains, so the copy
            // below can't run past the end and the walk stops after it.
            if (body + size > bytes.size())
                size = static_cast<uint32_t>(bytes.size() - body);
            // At least 16 bytes are required because the bits per sample occupy bytes 14 and 15 of
            // the body.
            if (std::memcmp(bytes.data() + at, "fmt ", 4) == 0 && size >= 16) {
                codec = readLe(bytes, body, 2);
                channels = readLe(bytes, body + 2, 2);
                rate = readLe(bytes, body + 4, 4);
                bits = readLe(bytes, body + 14, 2);
                haveFormat = true;
            } else if (std::memcmp(bytes.data() + at, "data", 4) == 0) {
                s.data.assign(bytes.begin() + static_cast<long>(body), bytes.begin() + static_cast<long>(body + size));
            }
            // RIFF bodies are padded to an even length without counting the pad byte. A 5-byte
            // body at 20 puts the next chunk at 26.
            at = body + size + (size & 1);
        }
        if (!haveFormat || codec != 1 || (channels != 1 && channels != 2) || (bits != 8 && bits != 16) ||
            rateIndex(rate) < 0)
            throw DescriptionError(where, "expected a PCM WAV file of 8 or 16 bits, 1 or 2 channels, at 5512, 11025, "
                                          "22050 or 44100 Hz in '" + path + "'");
        // For 44100 Hz, 16-bit stereo this is 0x30 | 0x0C | 2 | 1 = 0x3F.
        s.format = static_cast<uint8_t>(3 << 4 | rateIndex(rate) << 2 | (bits == 16 ? 2 : 0) | (channels == 2 ? 1 : 0));
        s.sampleRate = rate;
        // A sample here covers all channels, so 176400 bytes of 16-bit stereo count as 44100.
        s.sampleCount = static_cast<uint32_t>(s.data.size() / (channels * bits / 8));
        return s;
    }
    int64_t first = firstMp3Frame(bytes.data(), static_cast<int64_t>(bytes.size()));
    if (first < 0)
        throw DescriptionError(where, "expected an MP3 or a WAV file in '" + path + "'");
    Mp3FrameInfo info{};
    size_t at = static_cast<size_t>(first);
    bool stereo = false;
    // Steps from frame to frame by each header's own length and stops at the first thing that
    // isn't a whole frame, such as a trailing tag or a truncated last frame. The test for a
    // positive length also guarantees progress.
    while (at + 4 <= bytes.size()) {
        Mp3FrameInfo frame;
        if (!parseMp3FrameHeader(bytes.data() + at, frame) || frame.frameBits / 8 <= 0)
            break;
        size_t length = static_cast<size_t>(frame.frameBits / 8);
        if (at + length > bytes.size())
            break;
        // The first frame sets the rate the others must match. This must run before the push
        // below, since an empty list is what marks the first frame.
        if (s.frames.empty())
            info = frame;
        else if (frame.sampleRate != info.sampleRate)
            throw DescriptionError(where, "the MP3 file '" + path + "' changes its sample rate");
        stereo = stereo || frame.channels == 2;
        // Offsets count from the first frame, not from the start of the file, because `s.data` is
        // cut to begin there. `writeStreamBlock` uses them directly as positions in that data.
        s.frames.push_back({at - static_cast<size_t>(first), length, static_cast<uint32_t>(frame.samplesPerFrame)});
        s.sampleCount += static_cast<uint32_t>(frame.samplesPerFrame);
        at += length;
    }
    // If no whole frame was found, `info` is still zeroed and its rate of 0 fails here too.
    if (rateIndex(static_cast<uint32_t>(info.sampleRate)) < 0)
        throw DescriptionError(where, "expected an MP3 at 11025, 22050 or 44100 Hz in '" + path + "'");
    s.data.assign(bytes.begin() + first, bytes.begin() + static_cast<long>(at));
    s.sampleRate = static_cast<uint32_t>(info.sampleRate);
    s.format = static_cast<uint8_t>(2 << 4 | rateIndex(s.sampleRate) << 2 | 2 | (stereo ? 1 : 0));
    return s;
}

namespace {

// The format codes of coded sound data given as it stands.
struct CodedFormat {
    const char* name;
    uint8_t code;
};
const CodedFormat kCodedFormats[] = {{"pcm", 3},        {"adpcm", 1}, {"mp3", 2},  {"nellymoser", 6},
                                     {"alaw", 7},       {"ulaw", 8},  {"speex", 11}};

// Frames of coded data whose count follows from its bytes (0: it does not).
uint32_t framesOfCodedData(uint8_t format, const std::vector<uint8_t>& data) {
    uint32_t channels = (format & 1) ? 2 : 1;
    switch (format >> 4) {
    case 3:
        return uint32_t(data.size() / (channels * ((format & 2) ? 2 : 1)));
    case 1:  // the first two bits give the code size
        // The code size is 2 to 5 bits. With 1000 bytes starting with 0x80 it is 2 + 2 = 4 bits,
        // giving 2000 codes, or 1000 per channel in stereo. The product is taken in 64 bits so
        // that it can't wrap.
        return data.empty() ? 0 : uint32_t(uint64_t(data.size()) * 8 / ((data[0] >> 6) + 2) / channels);
    case 6:
        return uint32_t(data.size() * 4);
    case 7:
    case 8:
        return uint32_t(data.size());
    default:
        return 0;
    }
}

}  // namespace

// Coded data as it stands: its format, rate and layout from the attributes.
SoundData Compiler::codedSound(const Directive& d, const Word& file) {
    const Word* formatWord = d.attribute("format");
    SoundData s;
    s.data = readFileBytes(resolvePath(file.text, file.where), file.where);
    const CodedFormat* format = nullptr;
    for (const CodedFormat& f : kCodedFormats)
        if (formatWord->text == f.name)
            format = &f;
    if (!format)
        throw DescriptionError(formatWord->where, "expected format=pcm, adpcm, mp3, nellymoser, alaw, ulaw or speex");
    uint32_t rate = d.attribute("rate") ? uint32_t(integerValue(*d.attribute("rate"), 1, 96000)) : 44100;
    // Can fail only when rate= was given, because the default of 44100 passes. That makes reading
    // the attribute's position in the error valid.
    if (rateIndex(rate) < 0)
        throw DescriptionError(d.attribute("rate")->where, "expected rate=5512, 11025, 22050 or 44100");
    bool eightBit = d.attribute("bits") && integerValue(*d.attribute("bits"), 8, 16) == 8;
    s.sampleRate = rate;
    // As an example, format=adpcm at rate=22050 with the stereo flag gives 0x10 | 0x08 | 2 | 1 =
    // 0x1B.
    s.format = uint8_t(format->code << 4 | rateIndex(rate) << 2 | (eightBit ? 0 : 2) | (d.hasFlag("stereo") ? 1 : 0));
    s.sampleCount = d.attribute("samples") ? uint32_t(integerValue(*d.attribute("samples"), 0, UINT32_MAX))
                                           : framesOfCodedData(s.format, s.data);
    // An explicit samples=0 is accepted; only a count that could not be derived is an error.
    if (!d.attribute("samples") && s.sampleCount == 0)
        throw DescriptionError(d.where, "the sound's frames do not follow from its data: give samples=N");
    return s;
}

void Compiler::emitSound(const Directive& d) {
    d.allowOnly({"id", "class", "base", "file", "format", "rate", "bits", "samples"});
    Character& c = characters[characterByName.at(d.positional()[0]->text)];
    const Word* file = d.attribute("file");
    // The index is taken before the push, so it names the entry added just below. The stream
    // functions find the sound's data through it.
    c.sound = static_cast<int>(sounds.size());
    if (d.attribute("format"))
        sounds.push_back(codedSound(d, *file));
    else
        sounds.push_back(loadSound(resolvePath(file->text, file->where), file->where));
    const SoundData& s = sounds.back();
    w.beginTag(kTagDefineSound, TagHeader::Long);
    w.putU16(c.id);
    w.putU8(s.format);
    w.putU32(s.sampleCount);
    if (s.isMp3())
        w.putU16(s.seekSamples);
    w.putBytes(s.data.data(), static_cast<int32_t>(s.data.size()));
    w.endTag();
}

// Starts a sound streaming on a timeline and writes the stream header. The sound must have gone
// through `emitSound` first, because its index into `sounds` is set there. A non-negative
// `t.streamSound` means a stream is already running.
void Compiler::writeStreamHead(const Directive& d, TimelineState& t) {
    d.allowOnly({});
    std::vector<const Word*> p = d.positional();
    if (p.size() != 1)
        throw DescriptionError(d.where, "expected 'stream SOUND'");
    const Character& c = characterOfKind(*p[0], {CharacterKind::Sound}, "a sound");
    if (t.streamSound >= 0)
        throw DescriptionError(d.where, "a timeline streams one sound");
    const SoundData& s = sounds.at(static_cast<size_t>(c.sound));
    // The frame rate is a divisor here and in `writeStreamBlock`, so zero has to be refused before
    // the stream starts.
    if (frameRate <= 0)
        throw DescriptionError(d.where, "stream sound needs a frame rate above 0");
    t.streamSound = c.sound;
    // Later blocks count time from this frame, so a stream that starts in the middle of a timeline
    // still begins at its first sample.
    t.streamFirstFrame = static_cast<uint32_t>(t.frames);
    t.streamNextFrame = 0;
    t.streamSamplesWritten = 0;
    w.beginTag(kTagSoundStreamHead2, TagHeader::Short);
    // The first byte is the playback format and carries only rate, sample size and channels. The
    // second describes the stored data and keeps the codec in its upper bits.
    w.putU8(s.format & 0x0f);
    w.putU8(s.format);
    // Average samples per movie frame: 44100 Hz at 30 frames per second gives 1470.
    w.putU16(static_cast<uint32_t>(std::lround(s.sampleRate / frameRate)));
    if (s.isMp3())
        w.putU16(0);
    w.endTag();
}

// Writes the sound due in the current frame, or no tag if nothing is due. Targets are computed
// from the stream's start instead of adding up a rounded step, so rounding errors don't
// accumulate. Needs `writeStreamHead` to have set the stream state.
void Compiler::writeStreamBlock(TimelineState& t) {
    const SoundData& s = sounds.at(static_cast<size_t>(t.streamSound));
    uint64_t frame = static_cast<uint64_t>(t.frames) - t.streamFirstFrame;
    // The samples the stream should have reached by the end of this frame.
    uint64_t target = static_cast<uint64_t>(std::llround(static_cast<double>(frame + 1) * s.sampleRate / frameRate));
    uint64_t frameStart = static_cast<uint64_t>(std::llround(static_cast<double>(frame) * s.sampleRate / frameRate));
    if (s.isMp3()) {
        if (t.streamNextFrame >= s.frames.size())
            return;
        uint64_t blockStart = t.streamSamplesWritten;
        size_t first = t.streamNextFrame;
        uint32_t samples = 0;
        // MP3 frames can't be split, so whole ones are taken until the target is reached. At 44100
        // Hz and 30 frames per second with 1152-sample frames, the first target of 1470 takes two
        // frames (2304 samples) and the second target of 2940 takes one more (3456).
        while (t.streamNextFrame < s.frames.size() && t.streamSamplesWritten < target) {
            samples += s.frames[t.streamNextFrame].samples;
            t.streamSamplesWritten += s.frames[t.streamNextFrame].samples;
            ++t.streamNextFrame;
        }
        // Earlier blocks may already have run past this target, as happens when a movie frame is
        // shorter than an MP3 frame. Then nothing is written.
        if (first == t.streamNextFrame)
            return;
        size_t begin = s.frames[first].offset;
        size_t end = s.frames[t.streamNextFrame - 1].offset + s.frames[t.streamNextFrame - 1].length;
        // How far the movie frame's start lies from the block's first sample. Negative means the
        // block starts later: in the example above, the second block gives 1470 - 2304 = -834.
        int64_t seek = static_cast<int64_t>(frameStart) - static_cast<int64_t>(blockStart);
        w.beginTag(kTagSoundStreamBlock, TagHeader::Long);
        w.putU16(samples);
        w.putU16(static_cast<uint32_t>(static_cast<int16_t>(std::clamp<int64_t>(seek, -32768, 32767))));
        w.putBytes(s.data.data() + begin, static_cast<int32_t>(end - begin));
        w.endTag();
        return;
    }
    size_t frameBytes = static_cast<size_t>(s.channels() * s.bytesPerSample());
    // Capping at the sound's length makes the last block shorter and leaves later frames without
    // one.
    uint64_t last = std::min<uint64_t>(target, s.sampleCount);
    if (t.streamSamplesWritten >= last)
        return;
    size_t begin = static_cast<size_t>(t.streamSamplesWritten) * frameBytes;
    size_t end = static_cast<size_t>(last) * frameBytes;
    w.beginTag(kTagSoundStreamBlock, TagHeader::Long);
    w.putBytes(s.data.data() + begin, static_cast<int32_t>(end - begin));
    w.endTag();
    t.streamSamplesWritten = last;
}

void Compiler::emitBinary(const Directive& d) {
    d.allowOnly({"id", "class", "base", "file", "text", "hex"});
    const Character& c = characters[characterByName.at(d.positional()[0]->text)];
    std::vector<uint8_t> bytes;
    // Counts the sources by presence, so an empty text= still counts as given. Two sources are an
    // error, although the later one has already replaced the bytes by then.
    int given = 0;
    if (const Word* file = d.attribute("file")) {
        bytes = readFileBytes(resolvePath(file->text, file->where), file->where);
        ++given;
    }
    if (const Word* text = d.attribute("text")) {
        bytes.assign(text->text.begin(), text->text.end());
        ++given;
    }
    if (const Word* hex = d.attribute("hex")) {
        bytes = hexValue(*hex);
        ++given;
    }
    if (given != 1)
        throw DescriptionError(d.where, "expected one of file=, text= or hex=");
    w.beginTag(kTagDefineBinaryData, TagHeader::Long);
    w.putU16(c.id);
    // The tag format reserves these four bytes and wants them zero.
    w.putU32(0);
    w.putBytes(bytes.data(), static_cast<int32_t>(bytes.size()));
    w.endTag();
}

void Compiler::emitImport(const Directive& d) {
    d.allowOnly({"id", "url", "name", "form", "class", "base"});
    const Character& c = characters[characterByName.at(d.positional()[0]->text)];
    const Word* url = d.attribute("url");
    const Word* name = d.attribute("name");
    if (!url || !name)
        throw DescriptionError(d.where, "expected url= with the exporting movie and name= with the exported name");
    // ImportAssets serves movies up to version 7, ImportAssets2 the later ones.
    int form = version <= 7 ? 1 : 2;
    // form= overrides the choice made from the movie version.
    if (const Word* f = d.attribute("form"))
        form = static_cast<int>(integerValue(*f, 1, 2));
    w.beginTag(form == 1 ? kTagImportAssets : kTagImportAssets2, TagHeader::Short);
    w.putString(url->text.c_str());
    // Only ImportAssets2 has these two bytes between the address and the asset count. Writing them
    // in the older form would shift everything after them.
    if (form == 2) {
        w.putU8(d.hasFlag("noload") ? 0 : 1);
        w.putU8(0);
    }
    // One asset per tag: the count, then this movie's id for it and the name it was exported
    // under.
    w.putU16(1);
    w.putU16(c.id);
    w.putString(name->text.c_str());
    w.endTag();
}

}  // namespace tuvo::moviec

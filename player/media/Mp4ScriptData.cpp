/*
 * Turns the parser's MP4 records and single raw samples into script-data payloads. Each builder
 * opens a payload under its handler name, writes keys and values through one ScriptDataWriter, and
 * returns what endPayload gives. The metadata builder reads tables already parsed, while the text
 * builder walks the modifier boxes of the sample it is handed. Keys must stay paired with values,
 * and a strict array states its count before its elements and has no closing call, so a count must
 * match the loop after it. Returning early with an empty vector drops whatever was written so far.
 */
#include "player/media/Mp4ScriptData.h"

#include <cmath>
#include <cstring>
#include <string>

#include "player/media/Mp4BoxParser.h"
#include "player/media/ScriptDataWriter.h"

namespace tuvo {

namespace {

// Weaker than Mp4Track::playable(): a track without chunk offsets still passes, so its duration
// and descriptions are reported.
bool playing(const Mp4Track& track) { return track.complete() && track.enabled; }

// The language is appended after a hyphen only when it is nonzero, so a tag without one goes by
// its bare code.
std::string tagKey(const Mp4Tag& tag) {
    std::string key = fourCcText(tag.code);
    if (tag.language != 0)
        key += "-" + languageText(tag.language);
    return key;
}

// Writes exactly one value on every path, because the caller has already written the key. That is
// why types with no representation here become 0 instead of being skipped.
void writeTagValue(ScriptDataWriter& out, const std::vector<Mp4Tag>& tags, size_t index) {
    const Mp4Tag& tag = tags[index];
    switch (tag.type) {
    case kMp4TagImplicit:
    case kMp4TagInteger:
        // A lone integer goes out as a plain number. Several become an array, and so does an empty
        // list, with count 0. As doubles, the values are exact up to 2^53.
        if (tag.integers.size() == 1) {
            out.number(double(tag.integers[0]));
        } else {
            out.beginStrictArray(uint32_t(tag.integers.size()));
            for (int64_t v : tag.integers)
                out.number(double(v));
        }
        return;
    case kMp4TagText:
        // The cut follows the conversion so that it bounds the UTF-8 bytes written, not the stored
        // ones; 0xffff is the largest length 16 bits can state.
        out.string(mediaTextToUtf8(tag.text).substr(0, 0xffff));
        return;
    case kMp4TagJpeg:
    case kMp4TagPng:
        if (out.amf3()) {
            // This image and those that directly follow it with the same
            // code and type, in one array.
            size_t end = index + 1;
            while (end < tags.size() && tags[end].code == tag.code && tags[end].type == tag.type)
                ++end;
            out.beginStrictArray(uint32_t(end - index));
            for (size_t i = index; i < end; ++i)
                out.byteArray(tags[i].binary.data(), tags[i].binary.size());
            return;
        }
        // AMF0 has no byte array type, so 0 stands in to give the key a value.
        out.number(0);
        return;
    default:
        out.number(0);
        return;
    }
}

// Adds members to the object the caller has open and leaves it open; only the nested objects are
// closed here. The font table's key is absent when there are no fonts.
void writeTextDescription(ScriptDataWriter& out, const Mp4TextEntry& text) {
    out.member("displayflags", double(text.displayFlags));
    out.member("horizontaljustification", double(text.horizontalJustification));
    out.member("verticaljustification", double(text.verticalJustification));
    out.member("backgroundcolor", double(text.backgroundColor));
    out.key("defaulttextbox");
    out.beginObject();
    out.member("top", double(text.boxTop));
    out.member("left", double(text.boxLeft));
    out.member("bottom", double(text.boxBottom));
    out.member("right", double(text.boxRight));
    out.endObject();
    out.key("defaultstyle");
    out.beginObject();
    out.member("startchar", double(text.style.startChar));
    out.member("endchar", double(text.style.endChar));
    out.member("fontid", double(text.style.fontId));
    out.member("facestyleflags", double(text.style.faceStyleFlags));
    out.member("fontsize", double(text.style.fontSize));
    out.member("textcolor", double(text.style.textColor));
    out.endObject();
    if (!text.fonts.empty()) {
        out.key("fonttable");
        out.beginStrictArray(uint32_t(text.fonts.size()));
        for (const Mp4Font& font : text.fonts) {
            out.beginObject();
            out.member("fontid", double(font.id));
            out.member("fontname", mediaTextToUtf8(font.name));
            out.endObject();
        }
    }
}

// Length stays in the track's own units, to be divided by the timescale beside it: 90000 with a
// timescale of 30000 is 3 seconds.
void writeTrackInfo(ScriptDataWriter& out, const Mp4Track& track) {
    out.beginObject();
    out.member("length", double(track.duration));
    out.member("timescale", double(track.timescale));
    if (track.language != 0)
        out.member("language", languageText(track.language));
    out.key("sampledescription");
    out.beginStrictArray(uint32_t(track.descriptions.size()));
    for (const Mp4SampleDescription& d : track.descriptions) {
        out.beginObject();
        out.member("sampletype", fourCcText(d.format));
        // The text defaults are added only for a playing text track; otherwise a description
        // carries just its sample type.
        if (track.isText && playing(track))
            writeTextDescription(out, d.text);
        out.endObject();
    }
    out.endObject();
}

// Seconds rounded to the nearest millisecond (half to even).
double secondsToTheMillisecond(int64_t time, uint32_t timescale) {
    // With time 1001 and timescale 30000, 33.37 ms rounds to 33 and gives 0.033.
    return std::nearbyint(double(time) / double(timescale) * 1000.0) / 1000.0;
}

}  // namespace

std::vector<uint8_t> buildOnMetaData(const Mp4BoxParser& parser, bool amf3) {
    ScriptDataWriter out(amf3);
    out.beginPayload("onMetaData");
    const std::vector<Mp4Track>& tracks = parser.tracks();
    double duration = 0;
    for (const Mp4Track& t : tracks) {
        // The longest playing track decides: 90000/30000 is 3 s and 220500/44100 is 5 s, so 5 is
        // written. Tracks with a zero timescale are passed over to avoid dividing by it, and with
        // none left the duration is 0.
        if (playing(t) && t.timescale)
            duration = std::max(duration, double(t.duration) / double(t.timescale));
    }
    out.member("duration", duration);
    out.member("moovposition", double(parser.moovPosition()));
    for (const Mp4Track& t : tracks) {
        if (!playing(t) || t.descriptions.empty())
            continue;
        const Mp4SampleDescription& d = t.descriptions[0];
        // The first description stands for the track. Nonzero width and height make it a picture
        // track; failing that, a positive sample rate makes it sound.
        if (d.width != 0 && d.height != 0) {
            out.member("width", double(d.width));
            out.member("height", double(d.height));
            out.member("videocodecid", fourCcText(d.format));
        } else if (d.sampleRate > 0) {
            out.member("audiocodecid", fourCcText(d.format));
        }
    }
    // The index is tested while still signed, since a negative one cast to size_t would point far
    // past the tracks.
    if (parser.avcVideoFound() && parser.videoTrack() >= 0) {
        const Mp4Track& v = tracks[size_t(parser.videoTrack())];
        out.member("avcprofile", double(v.avcProfile));
        out.member("avclevel", double(v.avcLevel));
    }
    if (parser.audioKind() == kMp4SampleAac && parser.audioTrack() >= 0)
        out.member("aacaot", double(tracks[size_t(parser.audioTrack())].aacObjectType));
    for (const Mp4Track& t : tracks) {
        if (!playing(t))
            continue;
        if (t.isVideo) {
            // Taken from the first run of deltas alone, so later changes of pace do not show. A
            // timescale of 30000 with a delta of 1001 gives about 29.97.
            if (!t.decodeDeltas.empty() && t.decodeDeltas[0].value > 0)
                out.member("videoframerate", double(t.timescale) / double(t.decodeDeltas[0].value));
            if (!t.syncSamples.empty()) {
                out.key("seekpoints");
                out.beginStrictArray(uint32_t(t.syncSamples.size()));
                for (const Mp4SyncEntry& s : t.syncSamples) {
                    out.beginObject();
                    // Times are moved by the edit list as the samples are, and those before the
                    // edit become 0. With shift 1000 and timescale 1000, decode time 3000 gives
                    // 2.0 and 500 gives 0.
                    out.member("time", secondsToTheMillisecond(std::max<int64_t>(s.decodeTime - t.presentationShift, 0),
                                                               t.timescale));
                    // An entry whose offset is still the default -1 is written as 0.
                    out.member("offset", double(std::max<int64_t>(s.offset, 0)));
                    out.endObject();
                }
            }
        } else if (t.isAudio && !t.descriptions.empty()) {
            out.member("audiosamplerate", t.descriptions[0].sampleRate);
            out.member("audiochannels", double(t.descriptions[0].channels));
        }
    }
    const std::vector<Mp4Tag>& tags = parser.tags();
    if (!tags.empty()) {
        out.key("tags");
        out.beginEcmaArray(uint32_t(tags.size()));
        for (size_t i = 0; i < tags.size(); ++i) {
            out.key(tagKey(tags[i]));
            writeTagValue(out, tags, i);
        }
        // Unlike a strict array, an ECMA array holds key and value pairs and needs this closing
        // call.
        out.endObject();
    }
    if (!parser.chapters().empty()) {
        out.key("chapters");
        out.beginStrictArray(uint32_t(parser.chapters().size()));
        for (const Mp4Chapter& c : parser.chapters()) {
            out.beginObject();
            // Chapter starts count in movie units, not a track's. A zero movie timescale puts each
            // chapter at 0 instead of dividing by it.
            out.member("time", parser.movieTimescale() ? double(c.start) / double(parser.movieTimescale()) : 0.0);
            out.member("title", mediaTextToUtf8(c.title));
            out.endObject();
        }
    }
    if (!parser.downloadHints().empty()) {
        out.key("progressivedownloadinfo");
        out.beginStrictArray(uint32_t(parser.downloadHints().size()));
        for (const Mp4DownloadHint& h : parser.downloadHints()) {
            out.beginObject();
            out.member("rate", double(h.rate));
            out.member("initialdelay", double(h.initialDelay));
            out.endObject();
        }
    }
    out.key("trackinfo");
    // Tracks that do not play are listed too, which keeps an element's index equal to the
    // "trackid" of the text and image messages.
    out.beginStrictArray(uint32_t(tracks.size()));
    for (const Mp4Track& t : tracks)
        writeTrackInfo(out, t);
    if (amf3) {
        // Gathered first because the array needs its count up front. The pointers refer to strings
        // inside the parser's tracks, which stay unchanged during this call. A disabled track
        // counts here, as only completeness is asked.
        std::vector<const std::string*> spherical;
        for (const Mp4Track& t : tracks) {
            if (t.isVideo && t.complete() && !t.sphericalText.empty())
                spherical.push_back(&t.sphericalText);
        }
        if (!spherical.empty()) {
            out.key("sphericalVideoInfo");
            out.beginStrictArray(uint32_t(spherical.size()));
            for (const std::string* s : spherical)
                out.string(*s);
        }
    }
    return out.endPayload();
}

namespace {

// Reads fields of a timed-text sample: a field past the sample's end
// reads what is there (a 16-bit field with one byte left reads that byte).
class SampleFields {
public:
    // Keeps the pointer without copying, so the sample must outlive this object.
    SampleFields(const uint8_t* bytes, size_t length) : bytes_(bytes), length_(length) {}
    // Most significant byte first: 01 2C read with width 2 gives 300. A field wholly past the end
    // gives 0, so callers that must tell damage from a real zero check the bounds themselves.
    uint32_t take(size_t at, int32_t width) const {
        uint32_t v = 0;
        for (int32_t i = 0; i < width && at + size_t(i) < length_; ++i)
            v = v << 8 | bytes_[at + size_t(i)];
        return v;
    }
    std::string text(size_t at, size_t count) const {
        if (at >= length_)
            return std::string();
        // The subtraction cannot wrap, because a start at or past the end has already returned.
        count = std::min(count, length_ - at);
        return mediaTextToUtf8(bytes_ + at, count);
    }

private:
    const uint8_t* bytes_;
    size_t length_;
};

}  // namespace

// A sample is a 16-bit text length, the text, then modifier boxes. Each known box adds its members
// to the payload as it is met, and one damaged box discards the whole payload, text included.
std::vector<uint8_t> buildOnTextData(const Mp4BoxParser& parser, bool amf3, uint32_t track, const uint8_t* sample,
                                     size_t length) {
    if (track >= parser.tracks().size())
        return {};
    // The fallback of 1 passes times through undivided when the movie timescale is zero.
    double timescale = parser.movieTimescale() ? double(parser.movieTimescale()) : 1.0;
    SampleFields f(sample, length);
    ScriptDataWriter out(amf3);
    out.beginPayload("onTextData");
    out.member("trackid", double(track));
    size_t textLength = f.take(0, 2);
    out.member("text", f.text(2, textLength));
    // Uses the stated length, not the clamped one. A 5-byte sample that states 10 yields 3 bytes
    // of text, and at becomes 12, so no boxes are looked for.
    size_t at = 2 + textLength;
    // Fewer than 8 bytes cannot hold a box header and are ignored. The condition also keeps length
    // - at from wrapping in the body.
    while (at + 8 <= length) {
        uint64_t size = f.take(at, 4);
        uint32_t type = f.take(at + 4, 4);
        size_t header = 8;
        // Size 1 means that the real size is a 64-bit number after the type, which makes the
        // header 16 bytes. It is resolved before the checks below, so they apply to the real size.
        if (size == 1) {
            size = uint64_t(f.take(at + 8, 4)) << 32 | f.take(at + 12, 4);
            header = 16;
        }
        // Zero ends the walk and keeps what has been written, whereas sizes 1 to 7 reject the
        // sample.
        if (size == 0)
            break;
        if (size < 8)
            return {};
        size_t p = at + header;
        // The box's end is held to the sample's end, comparing before adding so that a huge size
        // cannot overflow. With length 40, at 20 and size 100, end is 40.
        size_t end = size > length - at ? length : at + size_t(size);
        // Tests that this many bytes after the header lie inside the box. The first half matters
        // for a 16-byte header in a box stated shorter than that, where end - p would wrap.
        auto fits = [&](size_t bytes) { return p <= end && bytes <= end - p; };
        switch (type) {
        case fourCc("styl"): {
            if (!fits(2))
                return {};
            uint32_t count = f.take(p, 2);
            // The count is proved against the box before the array is begun: 2 records need 2 + 24
            // = 26 bytes.
            if (!fits(2 + size_t(count) * 12))
                return {};
            out.key("style");
            out.beginStrictArray(count);
            for (uint32_t i = 0; i < count; ++i) {
                size_t e = p + 2 + size_t(i) * 12;
                out.beginObject();
                out.member("startchar", double(f.take(e, 2)));
                out.member("endchar", double(f.take(e + 2, 2)));
                out.member("fontid", double(f.take(e + 4, 2)));
                out.member("facestyleflags", double(f.take(e + 6, 1)));
                out.member("fontsize", double(f.take(e + 7, 1)));
                out.member("textcolor", double(f.take(e + 8, 4)));
                out.endObject();
            }
            break;
        }
        // Both boxes hold just a character range, so they share one branch and differ only in the
        // key.
        case fourCc("hlit"):
        case fourCc("blnk"):
            if (!fits(4))
                return {};
            out.key(type == fourCc("hlit") ? "highlight" : "blink");
            out.beginObject();
            out.member("startchar", double(f.take(p, 2)));
            out.member("endchar", double(f.take(p + 2, 2)));
            out.endObject();
            break;
        case fourCc("hclr"):
            if (!fits(4))
                return {};
            out.member("highlightcolor", double(f.take(p, 4)));
            break;
        case fourCc("krok"): {
            if (!fits(6))
                return {};
            uint32_t count = f.take(p + 4, 2);
            // Start time and count take 6 bytes and each entry 8, so 3 entries need 30. Entries
            // carry only an end time.
            if (!fits(6 + size_t(count) * 8))
                return {};
            out.key("karaoke");
            out.beginObject();
            out.member("starttime", double(f.take(p, 4)) / timescale);
            out.key("highlight");
            out.beginStrictArray(count);
            for (uint32_t i = 0; i < count; ++i) {
                size_t e = p + 6 + size_t(i) * 8;
                out.beginObject();
                out.member("endtime", double(f.take(e, 4)) / timescale);
                out.member("startchar", double(f.take(e + 4, 2)));
                out.member("endchar", double(f.take(e + 6, 2)));
                out.endObject();
            }
            out.endObject();
            break;
        }
        case fourCc("dlay"):
            if (!fits(4))
                return {};
            out.member("scrolldelay", double(f.take(p, 4)) / timescale);
            break;
        case fourCc("href"): {
            // Checked in three stages, as each length byte must be known to lie in the box before
            // it is trusted for the next check. With a 20-byte URL and a 4-byte alt text, the alt
            // length sits at p + 25 and the box needs 30 bytes.
            if (!fits(5))
                return {};
            size_t urlLength = f.take(p + 4, 1);
            if (!fits(5 + urlLength + 1))
                return {};
            size_t altLength = f.take(p + 5 + urlLength, 1);
            if (!fits(6 + urlLength + altLength))
                return {};
            out.key("hypertext");
            out.beginObject();
            out.member("startchar", double(f.take(p, 2)));
            out.member("endchar", double(f.take(p + 2, 2)));
            out.member("url", f.text(p + 5, urlLength));
            out.member("alt", f.text(p + 6 + urlLength, altLength));
            out.endObject();
            break;
        }
        case fourCc("tbox"):
            if (!fits(8))
                return {};
            out.key("textbox");
            out.beginObject();
            // Box edges are signed, and the cast restores the sign that take drops: FF F6 reads as
            // 65526 and becomes -10.
            out.member("top", double(int16_t(f.take(p, 2))));
            out.member("left", double(int16_t(f.take(p + 2, 2))));
            out.member("bottom", double(int16_t(f.take(p + 4, 2))));
            out.member("right", double(int16_t(f.take(p + 6, 2))));
            out.endObject();
            break;
        case fourCc("twrp"):
            if (!fits(1))
                return {};
            out.member("wrapflag", double(f.take(p, 1)));
            break;
        case fourCc("drpo"):
            if (!fits(4))
                return {};
            // Signed as well, so a shadow can fall to the left or above.
            out.member("dropshadowoffsetx", double(int16_t(f.take(p, 2))));
            out.member("dropshadowoffsety", double(int16_t(f.take(p + 2, 2))));
            break;
        case fourCc("drpt"):
            if (!fits(2))
                return {};
            out.member("dropshadowalpha", double(f.take(p, 2)));
            break;
        default:
            // Unknown boxes are stepped over by their size and do not spoil the sample.
            break;
        }
        // A box that claims more than is left is the last one. Its fields were still written if
        // they fitted, and stopping here keeps the addition below within the sample.
        if (size > length - at)
            break;
        at += size_t(size);
    }
    return out.endPayload();
}

std::vector<uint8_t> buildOnImageData(const Mp4BoxParser& parser, bool amf3, uint32_t track, const uint8_t* image,
                                      size_t length) {
    if (track >= parser.tracks().size())
        return {};
    ScriptDataWriter out(amf3);
    out.beginPayload("onImageData");
    out.member("trackid", double(track));
    // AMF0 cannot carry the bytes, so its message tells only which track had an image.
    if (amf3) {
        out.key("data");
        out.byteArray(image, length);
    }
    return out.endPayload();
}

std::vector<uint8_t> buildOnXmpData(const std::vector<uint8_t>& packet, bool amf3) {
    ScriptDataWriter out(amf3);
    out.beginPayload("onXMPData");
    // Bounded by the packet's size, since a packet need not hold a zero byte; without one, the
    // whole packet is taken.
    size_t n = strnlen(reinterpret_cast<const char*>(packet.data()), packet.size());
    out.member("data", std::string(reinterpret_cast<const char*>(packet.data()), n));
    return out.endPayload();
}

}  // namespace tuvo

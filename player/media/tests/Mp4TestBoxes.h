// A writer of small MP4 box trees for the parser's edge cases and hostile
// files: boxes and full boxes of big-endian fields, and a minimal movie of
// one track whose tables the caller chooses.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace tuvo::test {

// Each writer appends to data and returns the object, so that a box's fields can be chained in
// file order.
class Bytes {
public:
    std::vector<uint8_t> data;
    Bytes& u8(uint32_t v) {
        data.push_back(uint8_t(v));
        return *this;
    }
    // Wider fields are built from u8, which keeps the low eight bits, so higher bits are dropped
    // silently: u16(0x12345) writes 23 45.
    Bytes& u16(uint32_t v) { return u8(v >> 8).u8(v); }
    Bytes& u24(uint32_t v) { return u8(v >> 16).u16(v); }
    Bytes& u32(uint32_t v) { return u16(v >> 16).u16(v); }
    Bytes& u64(uint64_t v) { return u32(uint32_t(v >> 32)).u32(uint32_t(v)); }
    Bytes& text(const std::string& s) {
        data.insert(data.end(), s.begin(), s.end());
        return *this;
    }
    Bytes& zeros(size_t n) {
        data.insert(data.end(), n, 0);
        return *this;
    }
    Bytes& bytes(const std::vector<uint8_t>& b) {
        data.insert(data.end(), b.begin(), b.end());
        return *this;
    }
    Bytes& add(const Bytes& b) { return bytes(b.data); }
};

// The size counts the 8 header bytes too: 14 bytes of payload give 22. Exactly four characters are
// taken from type, so it must have at least four.
inline Bytes box(const char* type, const Bytes& payload) {
    Bytes b;
    b.u32(uint32_t(payload.data.size() + 8)).text(std::string(type, 4)).add(payload);
    return b;
}
inline Bytes box(const char* type, std::initializer_list<Bytes> children) {
    Bytes payload;
    for (const Bytes& c : children)
        payload.add(c);
    return box(type, payload);
}
// Puts the version byte and 24 bits of flags, always zero here, before the payload; box then
// counts these 4 bytes in the size.
inline Bytes fullBox(const char* type, uint8_t version, const Bytes& payload) {
    Bytes b;
    b.u8(version).u24(0).add(payload);
    return box(type, b);
}

// A video sample entry (width x height) holding the given child boxes.
inline Bytes videoEntry(const char* format, uint16_t width, uint16_t height, const Bytes& children = Bytes()) {
    Bytes e;
    // The fixed fields up to the children take 78 bytes, so the first child box starts 86 bytes
    // into the entry.
    e.zeros(6).u16(1);              // reserved, data reference index
    e.zeros(16).u16(width).u16(height);
    e.u32(0x480000).u32(0x480000);  // resolution
    e.u32(0).u16(1).zeros(32).u16(24).u16(0xffff);
    e.add(children);
    return box(format, e);
}
inline Bytes avcConfig(uint8_t profile, uint8_t level) {
    Bytes c;
    // A configuration without parameter sets: the low five bits of 0xe0 and the final 0 are their
    // counts. The low bits of 0xff declare 4-byte NAL unit lengths.
    c.u8(1).u8(profile).u8(0).u8(level).u8(0xff).u8(0xe0).u8(0);
    return box("avcC", c);
}
// An "mp4a" entry whose esds carries the given decoder-specific bytes.
inline Bytes aacEntry(uint16_t channels, uint32_t rate, const std::vector<uint8_t>& specific) {
    Bytes dsi;
    // The descriptors are nested, so they are built from the inside out, each needing the finished
    // size of the next. Sizes are written as one byte, which holds up to 127; the outermost is 20
    // more than specific, so specific can have at most 107 bytes.
    dsi.u8(5).u8(uint32_t(specific.size())).bytes(specific);
    Bytes dcd;
    dcd.u8(0x40).u8(0x15).u24(0).u32(0).u32(0).add(dsi);
    Bytes es;
    es.u16(1).u8(0).u8(4).u8(uint32_t(dcd.data.size())).add(dcd);
    Bytes esds;
    esds.u8(3).u8(uint32_t(es.data.size())).add(es);
    Bytes e;
    // The rate is 16.16 fixed point, so it must be below 65536 to fit.
    e.zeros(6).u16(1).u16(0).zeros(6).u16(channels).u16(16).u32(0).u32(rate << 16);
    e.add(fullBox("esds", 0, esds));
    return box("mp4a", e);
}

// A track: its header (matrix given as nine words), media header and the
// sample table boxes given.
inline Bytes trackBox(const std::vector<int32_t>& matrix, uint32_t timescale, uint32_t duration, const Bytes& tables) {
    Bytes tkhd;
    // Times, track number and duration stay zero, as do the layer, group and volume fields; the
    // matrix must supply nine words for the size after it to fall in place.
    tkhd.zeros(20).zeros(16);
    for (int32_t m : matrix)
        tkhd.u32(uint32_t(m));
    tkhd.u32(0).u32(0);
    Bytes mdhd;
    // 0x55c4 is the packed language code "und": 21, 14 and 4 in five bits each.
    mdhd.u32(0).u32(0).u32(timescale).u32(duration).u16(0x55c4).u16(0);
    return box("trak", {fullBox("tkhd", 0, tkhd),
                        box("mdia", {fullBox("mdhd", 0, mdhd), box("minf", {box("stbl", tables)})})});
}
// The first two ones are 16.16 fixed point, the last is 2.30, hence its different value.
inline std::vector<int32_t> identityMatrix() { return {0x10000, 0, 0, 0, 0x10000, 0, 0, 0, 0x40000000}; }

inline Bytes stsd(std::initializer_list<Bytes> entries) {
    Bytes b;
    b.u32(uint32_t(entries.size()));
    for (const Bytes& e : entries)
        b.add(e);
    return fullBox("stsd", 0, b);
}
// count x (samples, value) runs.
inline Bytes runs(const char* type, std::initializer_list<std::pair<uint32_t, uint32_t>> entries) {
    Bytes b;
    // The count written is the number of runs, not of samples: {{1, 1024}} is one run of one
    // sample lasting 1024 units.
    b.u32(uint32_t(entries.size()));
    for (auto [count, value] : entries)
        b.u32(count).u32(value);
    return fullBox(type, 0, b);
}
inline Bytes stsc(std::initializer_list<std::array<uint32_t, 3>> entries) {
    Bytes b;
    b.u32(uint32_t(entries.size()));
    for (const auto& e : entries)
        b.u32(e[0]).u32(e[1]).u32(e[2]);
    return fullBox("stsc", 0, b);
}
inline Bytes stsz(uint32_t constant, uint32_t count, const std::vector<uint32_t>& sizes = {}) {
    Bytes b;
    // The count is written as given and not checked against sizes. With a nonzero constant no
    // sizes follow, so a few bytes can declare millions of samples.
    b.u32(constant).u32(count);
    for (uint32_t s : sizes)
        b.u32(s);
    return fullBox("stsz", 0, b);
}
inline Bytes stco(const std::vector<uint32_t>& offsets) {
    Bytes b;
    b.u32(uint32_t(offsets.size()));
    // Chunk offsets count from the start of the file, not of a box.
    for (uint32_t o : offsets)
        b.u32(o);
    return fullBox("stco", 0, b);
}
inline Bytes movieHeader(uint32_t timescale) {
    Bytes b;
    // Version 0 layout with a movie duration of zero; rate and volume are 1.0 in 16.16 and 8.8
    // fixed point.
    b.u32(0).u32(0).u32(timescale).u32(0).u32(0x10000).u16(0x100).zeros(10);
    for (int32_t m : identityMatrix())
        b.u32(uint32_t(m));
    b.zeros(24).u32(2);
    return fullBox("mvhd", 0, b);
}

}  // namespace tuvo::test

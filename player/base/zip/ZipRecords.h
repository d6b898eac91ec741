// The fixed parts of the ZIP records: signatures, sizes, the little-endian
// fields, and the MS-DOS date and time words.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tuvo {

constexpr uint32_t kZipLocalSignature = 0x04034b50;
constexpr uint32_t kZipCentralSignature = 0x02014b50;
constexpr uint32_t kZipEndSignature = 0x06054b50;
constexpr uint32_t kZip64EndSignature = 0x06064b50;
constexpr uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr uint16_t kZip64ExtraId = 0x0001;

constexpr size_t kZipLocalHeaderSize = 30;
constexpr size_t kZipCentralHeaderSize = 46;
constexpr size_t kZipEndRecordSize = 22;
constexpr size_t kZip64EndRecordSize = 56;
constexpr size_t kZip64LocatorSize = 20;

// The type field of an entry's flags word (the top of its Unix mode).
constexpr uint32_t kZipTypeMask = 0xF0000000u;
constexpr uint32_t kZipTypeDirectory = 0x40000000u;
constexpr uint32_t kZipTypeLink = 0xA0000000u;

inline uint16_t readLe16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
inline uint32_t readLe32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
inline uint64_t readLe64(const uint8_t* p) { return uint64_t(readLe32(p)) | uint64_t(readLe32(p + 4)) << 32; }

// A calendar time as the DOS words carry it: year 1980 to 2107, month 1 to
// 12, seconds in steps of two.
struct DosDateTime {
    int32_t year = 1980;
    int32_t month = 1;
    int32_t day = 1;
    int32_t hours = 0;
    int32_t minutes = 0;
    int32_t seconds = 0;
};

inline uint16_t dosDateWord(const DosDateTime& t) { return uint16_t((t.year - 1980) * 512 + t.month * 32 + t.day); }
inline uint16_t dosTimeWord(const DosDateTime& t) { return uint16_t(t.hours * 2048 + t.minutes * 32 + t.seconds / 2); }
inline DosDateTime dosDateTimeOf(uint16_t date, uint16_t time) {
    DosDateTime t;
    t.year = (date >> 9) + 1980;
    t.month = (date >> 5) & 15;
    t.day = date & 31;
    t.hours = time >> 11;
    t.minutes = (time >> 5) & 63;
    t.seconds = (time & 31) * 2;
    return t;
}

}  // namespace tuvo

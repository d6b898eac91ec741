// Compression of a byte array's whole content: the zlib format and raw
// deflate through zlib, and LZMA through liblzma in this layout (multi-byte
// fields little-endian):
//
//   offset 0   5 bytes   LZMA properties: (pb * 5 + lp) * 9 + lc, then the
//                        dictionary size (u32)
//   offset 5   4 bytes   uncompressed length (u32)
//   offset 9   4 bytes   zero (with bytes 5 to 8 the 64-bit size of the
//                        classic .lzma header)
//   offset 13            LZMA1 data, without an end marker (the length
//                        delimits it; data with a marker is read as well)
//
// Only the maker's own SWF compression tool, recognised by its application
// id, writes the end marker after the data: what it packs is read by tools
// that expect one.
//
// Every failure puts the old content back (bytes, length, position, borrowed
// state) before it raises: a compress that cannot finish raises IOError 2058
// instead of leaving a truncated result, and a failed reservation raises
// MemoryError 1000.
//
// Decompression is bounded: the output may not pass a maximum size
// (MemoryError 1000) nor, past a floor, a maximum ratio to the input
// (IOError 2058); its bytes grow through the array's storage, so they count
// against the heap's limits as they arrive. The LZMA decoder never reserves
// the size its header claims up front, and its dictionary must fit a memory
// limit (MemoryError 1000).
#pragma once

#include <cstdint>
#include <string>

namespace tuvo {

class ByteArrayCore;
class String;
class Toplevel;

enum class CompressionAlgorithm { Zlib, Deflate, Lzma };

struct DecompressionLimits {
    // The most bytes one uncompress may produce.
    uint64_t maxOutputBytes = uint64_t(1) << 30;
    // Outputs larger than ratioFloorBytes may be at most maxRatio times the
    // input (0: no ratio limit).
    uint64_t maxRatio = 4096;
    uint64_t ratioFloorBytes = uint64_t(64) << 20;
    // The most memory the LZMA decoder may use (its dictionary, mostly).
    uint64_t lzmaMemoryLimit = uint64_t(256) << 20;
};

// Process-wide settings; read at the start of each uncompress.
DecompressionLimits decompressionLimits();
void setDecompressionLimits(const DecompressionLimits& limits);

// The application id whose LZMA output carries the end marker (a setting,
// "com.ostrevik.RodIvuzariv" unless changed; empty: no application).
// Process-wide; read at the start of each compress and compared exactly with
// the core's application id.
std::string lzmaEndMarkerApplicationId();
void setLzmaEndMarkerApplicationId(const std::string& id);

// The algorithm of a name ("zlib", "deflate", "lzma", exact case): TypeError
// 2007 for null, IOError 2058 for any other name.
CompressionAlgorithm compressionAlgorithmOf(Toplevel* toplevel, String* name);

// Replace the whole content, whatever the position. An empty array stays as
// it is. After compress the position is at the end, after uncompress 0.
void compressBytes(ByteArrayCore& bytes, CompressionAlgorithm algorithm);
void uncompressBytes(ByteArrayCore& bytes, CompressionAlgorithm algorithm);

}  // namespace tuvo

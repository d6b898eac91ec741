// The ABC block parser: reads one block once per core into its AbcPool. Every
// check of the format is made here; later readers of the block rely on it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tuvo {

class AbcPool;
class LoaderCore;
class NativeInitializer;
class ScriptDomain;
class Toplevel;

// Accepted versions: 46.16, 47.12 to 47.16; the word 0 marks a 24-byte
// reference to a compiled block.
constexpr uint32_t kAbcVersion46_16 = 0x2E0010;
constexpr uint32_t kAbcVersion47_12 = 0x2F000C;
constexpr uint32_t kAbcVersion47_16 = 0x2F0010;

// 0, 1107 (shorter than 4 bytes) or 1042; the version word in *version.
int32_t checkAbcVersion(const uint8_t* data, size_t length, uint32_t* version);

// Parses a block (with binding information) or resolves a 24-byte reference
// (without). Raises VerifyError through the core on every defect.
AbcPool* parseAbcBlock(LoaderCore* core, const uint8_t* data, size_t length, Toplevel* toplevel, ScriptDomain* domain,
                       NativeInitializer* natives, int32_t apiVersion);

}  // namespace tuvo

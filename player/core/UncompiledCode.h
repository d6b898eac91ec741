// What kind of ActionScript a movie holds that the player cannot run: it
// runs only blocks compiled ahead of time into its executable.
#pragma once

namespace tuvo {

enum class UncompiledCode {
    // A DoABC record holds byte code.
    ByteCode,
    // A DoABC record names a compiled block the executable does not carry.
    UnknownBlock,
};

}  // namespace tuvo

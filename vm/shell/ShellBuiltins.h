// The builtin block of tuvo-shell until the builtin library is built from
// its ActionScript sources: every class of the builtin class numbering,
// with empty native methods, error classes that keep their message and id,
// and the global function trace, which writes its arguments to the shell's
// output.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "vm/exec/CompiledBlock.h"
#include "vm/exec/ExecCore.h"

namespace tuvo {

class ShellBuiltins {
public:
    ShellBuiltins();
    ~ShellBuiltins();
    ShellBuiltins(const ShellBuiltins&) = delete;
    ShellBuiltins& operator=(const ShellBuiltins&) = delete;

    // The block with its native tables; valid while this object lives.
    BuiltinBlock block();
    // After the Toplevel booted: the class objects the VM takes from it.
    static void completeToplevel(Toplevel* toplevel);

private:
    std::vector<uint8_t> bytes_;
    std::unique_ptr<aotInfoRecord> record_;
    std::vector<uintptr_t> methodTable_;
    std::vector<NativeMethodEntry> methods_;
    std::vector<NativeClassEntry> classes_;
};

}  // namespace tuvo

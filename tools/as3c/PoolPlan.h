#pragma once
// Where the strings and multinames of a block go in its pools when the block
// is compiled for the edit-build loop of a program (as3c --stable-pools).
//
// Compiled code names pool entries by index, and a compiler that numbers
// entries in the order of first use moves every later index when an edit
// adds or drops one: a one-line change would change the code compiled ahead
// of time from every file after it. Here each entry's index comes from a
// hash of its content in a table about twice as large as the pool (open
// addressing, linear probing, the entries placed in the order of their
// contents), so an edit that adds or drops a few entries moves only those
// and the few that share their probe runs. The free slots hold unused
// entries (an empty string, a run-time name), a byte each in the block.
//
// The block is compiled twice: once as usual, to learn its entries, and
// again with the builder placing each entry where the plan says
// (AbcBuilder::follow). Both runs make the same entries in the same order.

#include "tools/abc/AbcFile.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace tuvo::as3c {

struct PoolPlan {
    // An entry's content (a string itself; a multiname's kind and the
    // contents of its parts) -> the indexes of the entries with that
    // content, in the order the compiler makes them.
    std::unordered_map<std::string, std::vector<uint32_t>> strings;
    std::unordered_map<std::string, std::vector<uint32_t>> multinames;
    uint32_t stringSlots = 0;     // the pools' sizes, index 0 included
    uint32_t multinameSlots = 0;
};

// The content of a multiname of f, independent of where its parts lie in
// the pools.
std::string multinameContent(const abc::AbcFile& f, const abc::Multiname& m);

// The plan for a block compiled as usual.
PoolPlan planPools(const abc::AbcFile& f);

} // namespace tuvo::as3c

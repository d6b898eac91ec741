#pragma once
// Inline reads of layout tables for the lookup driver's inner loops: a read
// inside the table's bytes (fetched by an earlier read) costs a bounds test
// and a load; anything else goes through the reader, which records the
// error and yields 0.

#include <cstdint>

#include "player/fontengine/FontDataSource.h"

namespace tuvo {

inline uint32_t readTableU16(FontTableReader* table, int32_t* err, uint64_t offset) {
    if (table->bytes && table->tableLength != ~uint64_t(0) && offset + 2 <= table->tableLength)
        return loadU16(table->bytes + offset);
    return table->readU16(err, offset);
}

// The table's bytes [offset, offset + length) when they are all at hand,
// else null (the caller then reads through the reader).
inline const uint8_t* tableSpan(const FontTableReader* table, uint64_t offset, uint64_t length) {
    if (table->bytes && table->tableLength != ~uint64_t(0) && offset + length <= table->tableLength)
        return table->bytes + offset;
    return nullptr;
}

inline int32_t readTableS16(FontTableReader* table, int32_t* err, uint64_t offset) {
    return static_cast<int16_t>(readTableU16(table, err, offset));
}

}  // namespace tuvo

// The VM's message table, made from the list in ErrorMessages.def.
#include "vm/core/ErrorMessages.h"

namespace tuvo {

const int32_t kVMMessagePairs[kVMMessageCount][2] = {
#define M(id, name, text) {id, error_messages_detail::kPositionOf##name},
#define N(id, name)
#include "vm/core/ErrorMessages.def"
#undef N
#undef M
};

const char* const kVMMessageTexts[kVMMessageCount] = {
#define M(id, name, text) text,
#define N(id, name)
#include "vm/core/ErrorMessages.def"
#undef N
#undef M
};

namespace {
// Lookups search the pairs by id, so the list must stay in ascending order.
constexpr bool idsAscend() {
    constexpr int32_t ids[] = {
#define M(id, name, text) id,
#define N(id, name)
#include "vm/core/ErrorMessages.def"
#undef N
#undef M
    };
    for (int32_t i = 1; i < kVMMessageCount; i++)
        if (ids[i - 1] >= ids[i])
            return false;
    return true;
}
static_assert(idsAscend(), "ErrorMessages.def must list ids in ascending order");
}  // namespace

}  // namespace tuvo

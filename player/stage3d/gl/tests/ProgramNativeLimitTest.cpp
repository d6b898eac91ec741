// Which profiles check a program upload against the native budgets: only
// the two baseline ones. The device here is the null device, which links
// every program it is given, so a refusal can only come from the checks.
#include <gtest/gtest.h>

#include "player/stage3d/gl/Context3DDevice.h"
#include "player/stage3d/gl/tests/KgalAssembler.h"

namespace tuvo {
namespace {

using testing::KgalAssembler;

TEST(ProgramNativeLimit, OnlyTheBaselineProfilesCheckTheNativeBudgets) {
    // 97 instruction slots in the fragment program: one past the
    // baselineConstrained budget, far inside the baseline one.
    KgalAssembler vertex(kKgalVertex), fragment(kKgalFragment);
    vertex.op(kKgalMov, "op", "va0");
    for (int i = 0; i < 96; ++i)
        fragment.op(kKgalMov, "ft0", "fc0");
    fragment.op(kKgalMov, "oc", "ft0");
    // A pair whose vertex program passes its own budget only without the
    // native expansion of 65 4-slot matrix products.
    KgalAssembler matrices(kKgalVertex), colour(kKgalFragment);
    for (int i = 0; i < 65; ++i)
        matrices.op(kKgalM44, "vt0", "va0", "vc0");
    matrices.op(kKgalMov, "op", "vt0");
    colour.op(kKgalMov, "oc", "fc0");
    struct Row {
        int32_t profile;
        int32_t fragmentError, vertexError;
    };
    // Profiles: baselineConstrained 0, baseline 1, baselineExtended 2,
    // standardConstrained 3, standard 4, enhanced 6.
    const Row rows[] = {{0, 3715, 3715}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}, {6, 0, 0}};
    for (const Row& r : rows) {
        auto device = createNullContext3DDevice();
        device->setProfile(r.profile);
        Stage3DError e;
        Context3DProgram* p = device->createProgram(e);
        ASSERT_TRUE(p);
        KgalErrorContext kgal;
        Stage3DError u = device->uploadProgram(p, vertex.bytes().data(), vertex.bytes().size(),
                                               fragment.bytes().data(), fragment.bytes().size(), kgal);
        EXPECT_EQ(u.id, r.fragmentError) << "profile " << r.profile;
        if (r.fragmentError) {
            std::string args[4];
            kgal.arguments(args);
            EXPECT_EQ(args[0] + " " + args[1] + " " + args[2], "fragment 96 97");
        }
        KgalErrorContext second;
        u = device->uploadProgram(p, matrices.bytes().data(), matrices.bytes().size(), colour.bytes().data(),
                                  colour.bytes().size(), second);
        EXPECT_EQ(u.id, r.vertexError) << "profile " << r.profile;
    }
}

}  // namespace
}  // namespace tuvo

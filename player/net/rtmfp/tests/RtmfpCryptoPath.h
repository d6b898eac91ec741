// Runs a cipher or digest test twice: on the processor's AES instructions
// and on the portable code, so both answer to the same oracle.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "player/net/rtmfp/RtmfpCpuFeatures.h"

namespace tuvo::rtmfptest {

enum class CryptoPath { Instructions, Portable };

class CryptoPathTest : public testing::TestWithParam<CryptoPath> {
 protected:
  void SetUp() override { previous_ = rtmfpUseCpuInstructions(GetParam() == CryptoPath::Instructions); }
  void TearDown() override { rtmfpUseCpuInstructions(previous_); }

 private:
  bool previous_ = true;
};

inline std::string cryptoPathName(const testing::TestParamInfo<CryptoPath>& info) {
  return info.param == CryptoPath::Instructions ? "Instructions" : "Portable";
}

}  // namespace tuvo::rtmfptest

#define TUVO_CRYPTO_PATHS(Suite)                                                                       \
  INSTANTIATE_TEST_SUITE_P(BothPaths, Suite,                                                           \
                           testing::Values(tuvo::rtmfptest::CryptoPath::Instructions,                  \
                                           tuvo::rtmfptest::CryptoPath::Portable),                     \
                           tuvo::rtmfptest::cryptoPathName)

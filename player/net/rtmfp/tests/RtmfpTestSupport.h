// Helpers the RTMFP library's tests share: hexadecimal text and the answers
// of the independent oracle script (rtmfp_oracle.py).
#pragma once

#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "player/net/rtmfp/RtmfpCertificate.h"
#include "tools/tests/TestData.h"

namespace tuvo::rtmfptest {

inline std::vector<uint8_t> fromHex(const std::string& text) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 1 < text.size(); i += 2) out.push_back(uint8_t(std::stoi(text.substr(i, 2), nullptr, 16)));
  return out;
}

inline std::string hexOf(std::span<const uint8_t> bytes) { return bytes.empty() ? "-" : rtmfpHex(bytes); }

// The oracle's answer to one command, without the trailing newline.
inline std::string oracle(const std::string& arguments) {
  std::string command = "python3 '" + tuvo::test::testDataPath("TUVO_RTMFP_ORACLE") + "' " + arguments;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return "";
  std::string out;
  char buffer[8192];
  while (fgets(buffer, sizeof buffer, pipe)) out += buffer;
  pclose(pipe);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

}  // namespace tuvo::rtmfptest

// The script and region a language most likely has (a few exceptions by
// region and by script); "" when the tables do not know it.
#pragma once

#include <string>
#include <string_view>

namespace tuvo {

// From the language-and-region exceptions when a region is given, else the
// explicit script; when still unknown, the language's own.
std::string likelyScript(std::string_view language, std::string_view script, std::string_view region);
// From the language-and-script exceptions, else the language's own.
std::string likelyRegion(std::string_view language, std::string_view script);

}  // namespace tuvo

// Where a movie's debugging information lies: beside the movie, its ".swf"
// turned into ".swd" (or ".swd" added when the name does not end in ".swf"),
// the query kept.
#pragma once

#include <string>

namespace tuvo {

// a/b.swf -> a/b.swd; a/b.swf?x=1 -> a/b.swd?x=1; a/b -> a/b.swd;
// a/b?x -> a/b.swd?x. The ".swf" test respects letter case.
std::string debugInfoUrl(const std::string& movieUrl);

}  // namespace tuvo

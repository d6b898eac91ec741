/*
 * Checks over a table of URLs that debugInfoUrl replaces a lower-case .swf ending before the first
 * question mark with .swd, appends .swd to the table's other paths, and keeps the query as it was.
 */
#include <gtest/gtest.h>

#include "player/moviemodel/DebugInfoUrl.h"

namespace tuvo {
namespace {

TEST(DebugInfoUrl, BesideTheMovieWithItsQuery) {
    const struct {
        const char* movie;
        const char* debug;
    } cases[] = {
        {"a/b.swf", "a/b.swd"},
        {"a/b.swf?x=1", "a/b.swd?x=1"},
        {"a/b", "a/b.swd"},
        {"a/b?x", "a/b.swd?x"},
        {"http://example.com/movie.SWF", "http://example.com/movie.SWF.swd"},
        {"app:/dir/m.swf?q=a.swf?b", "app:/dir/m.swd?q=a.swf?b"},
        {"", ".swd"},
        {".swf", ".swd"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(debugInfoUrl(c.movie), c.debug) << c.movie;
}

}  // namespace
}  // namespace tuvo

/*
 * Splits the URL at its first question mark, so that only the ending of the path changes, then
 * joins the two parts again.
 */
#include "player/moviemodel/DebugInfoUrl.h"

namespace tuvo {

std::string debugInfoUrl(const std::string& movieUrl) {
    size_t query = movieUrl.find('?');
    // Without a query the length is npos, which takes the whole string.
    std::string path = movieUrl.substr(0, query);
    std::string rest = query == std::string::npos ? std::string() : movieUrl.substr(query);
    constexpr const char* kMovieSuffix = ".swf";
    if (path.size() >= 4 && path.compare(path.size() - 4, 4, kMovieSuffix) == 0)
        path.back() = 'd';
    else
        path += ".swd";
    return path + rest;
}

}  // namespace tuvo

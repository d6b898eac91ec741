// Form variables and query strings from outside (a load's variables, a
// movie's URL): the query of a URL text, and URL-encoded pairs decoded as
// content of every version reads them. Besides memory safety: there are
// no more pairs than pieces, a piece's name and value never hold more
// bytes than the piece, content before SWF 6 decodes to UTF-8 (its bytes
// are Latin-1), and from SWF 6 the pairs written out again with every byte
// escaped decode to the same pairs (a NUL above SWF 8 written as itself).
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "player/base/UrlEncodedVariables.h"

using namespace tuvo;

namespace {

using tuvo::fuzz::check;

bool validUtf8(const std::string& s) {
    for (size_t i = 0; i < s.size();) {
        uint8_t c = uint8_t(s[i]);
        size_t n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : 0;
        if (n == 0 || i + n > s.size())
            return false;
        for (size_t k = 1; k < n; ++k)
            if ((uint8_t(s[i + k]) & 0xC0) != 0x80)
                return false;
        i += n;
    }
    return true;
}

// Every byte escaped, except that above SWF 8 an escaped NUL stays
// escaped, so a NUL goes as itself there.
std::string escaped(const std::string& s, int version) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : s) {
        if (c == 0 && version > 8) {
            out += char(0);
            continue;
        }
        out += '%';
        out += kHex[c >> 4];
        out += kHex[c & 15];
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    std::string query = urlQueryString(text);
    check(query.size() <= text.size());
    size_t pieces = 1;
    for (char c : text)
        pieces += c == '&';
    for (int version : {5, 6, 10}) {
        std::vector<UrlVariable> pairs = parseUrlEncodedVariables(text.data(), text.size(), version);
        check(pairs.size() <= pieces);
        for (const UrlVariable& v : pairs) {
            // Before SWF 6 a byte may become two.
            size_t limit = version < 6 ? 2 * text.size() : text.size();
            check(v.name.size() + v.value.size() <= limit);
            if (version < 6)
                check(validUtf8(v.name) && validUtf8(v.value));
        }
        // A list that asks for the code page decodes through it; written out
        // escaped it no longer asks.
        UrlDecodeOptions plain;
        plain.swfVersion = version;
        if (version >= 6 && !asksForCodepage(text.data(), text.size(), plain)) {
            std::string again;
            for (const UrlVariable& v : pairs)
                again += (again.empty() ? "" : "&") + escaped(v.name, version) + "=" + escaped(v.value, version);
            std::vector<UrlVariable> back = parseUrlEncodedVariables(again.data(), again.size(), version);
            check(back.size() == pairs.size());
            for (size_t i = 0; i < back.size(); ++i)
                check(back[i].name == pairs[i].name && back[i].value == pairs[i].value);
        }
        std::vector<UrlVariable> fromQuery = parseUrlEncodedVariables(query.data(), query.size(), version);
        check(fromQuery.size() <= pieces);
    }
    return 0;
}

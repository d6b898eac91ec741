// The player's two small XML scanners on outside text: the strict 8-bit
// tokenizer of policy files (bytes as they come) and the legacy document's
// forgiving UTF-16 scanner (the bytes read as 16-bit units, for each SWF
// version whose rules differ). Every text must end as a result code: no
// crash, no read outside the text, no endless loop.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "player/base/XmlTokenizer.h"
#include "player/legacy/xml/Raz1XmlScanner.h"

using namespace tuvo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The tokenizer reads a C string: the input up to its first NUL.
    std::string text(reinterpret_cast<const char*>(data), size);
    for (int32_t version : {5, 6, 7}) {
        for (bool skipWhite : {false, true}) {
            XmlTokenizer tokenizer;
            tokenizer.setSource(text.c_str(), version, false, false, skipWhite);
            XmlTag token;
            for (size_t guard = 0; guard <= size + 1; ++guard)
                if (tokenizer.next(token) != XmlTokenizer::kToken)
                    break;
        }
    }
    std::vector<char16_t> units(size / 2);
    if (!units.empty())
        std::memcpy(units.data(), data, units.size() * 2);
    for (int32_t version : {5, 6, 7, 8}) {
        for (bool skipWhite : {false, true}) {
            XmlScanner<char16_t> scanner(units.data(), units.size(), version, skipWhite);
            XmlScannedToken token;
            size_t last = 0;
            for (size_t guard = 0; guard <= units.size() + 1; ++guard) {
                if (scanner.next(token) != kXmlToken)
                    break;
                // Each token moves on: a scanner that stood still would
                // loop for ever in a parse.
                if (guard > 0 && scanner.position() <= last)
                    __builtin_trap();
                last = scanner.position();
                if (token.span.start + token.span.length > units.size())
                    __builtin_trap();
            }
        }
    }
    return 0;
}

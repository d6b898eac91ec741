// URL texts and HTTP header texts from outside: the URL record's parse and
// its resolution against a base, the checks made of a final URL, and the
// header block a response's headers arrive in. The input is split at its
// first NUL: the URL before it, a base URL and the header text after it.
// Besides memory safety and termination: every header name read out of the
// block is text of the block.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/FuzzCheck.h"
#include "player/base/ParsedURL.h"
#include "player/net/url/HttpHeaderBlock.h"

using namespace tuvo;

using tuvo::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string input(reinterpret_cast<const char*>(data), size);
    size_t split = input.find('\0');
    std::string url = input.substr(0, split);
    std::string rest = split == std::string::npos ? std::string() : input.substr(split + 1);
    size_t line = rest.find('\n');
    std::string base = rest.substr(0, line);
    std::string headers = line == std::string::npos ? std::string() : rest.substr(line + 1);

    ParsedURL baseUrl(base.c_str(), nullptr, ParsedURL::Resolve::No);
    ParsedURL parsed(url.c_str(), &baseUrl, ParsedURL::Resolve::Yes);
    (void)climbsAboveRoot(parsed.path().c_str(), ClimbCheck::Strict);
    (void)climbsAboveRoot(parsed.path().c_str(), ClimbCheck::Lenient);
    (void)parsed.requestText();
    (void)stripDefaultPort(parsed);
    ParsedURL plain(url.c_str(), nullptr, ParsedURL::Resolve::No);
    (void)plain.requestText();

    for (HttpHeaderBlock::Mode mode :
         {HttpHeaderBlock::Mode::Copy, HttpHeaderBlock::Mode::ContentType, HttpHeaderBlock::Mode::AfterFirstLine}) {
        HttpHeaderBlock block(headers.c_str(), mode);
        const std::string& text = block.text();
        if (auto names = block.headerNames())
            for (const std::string& name : *names) {
                check(text.find(name) != std::string::npos);
                std::string values;
                (void)block.getValues(name.c_str(), values);
            }
        bool multipart = false;
        (void)block.isSimpleRequest(&multipart);
        (void)refererAllowed(url.c_str(), base.c_str());
    }
    return 0;
}

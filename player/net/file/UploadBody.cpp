#include "player/net/file/UploadBody.h"

#include <cstring>
#include <random>

namespace tuvo {

std::string makeBoundary() {
    static const char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    std::random_device source;
    std::uniform_int_distribution<int> pick(0, 61);
    std::string boundary(10, '-');
    for (int i = 0; i < 30; ++i)
        boundary += kDigits[pick(source)];
    return boundary;
}

std::string escapeFormParameter(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '"')
            out += "%22";
        else if (c == '\r')
            out += "%0D";
        else if (c == '\n')
            out += "%0A";
        else
            out += c;
    }
    return out;
}

void UploadBodyBuilder::buildHead(const std::string& fileName, const std::string& fieldName,
                                  const std::vector<UrlVariable>& variables) {
    headText.clear();
    if (unencodedMode)
        return;
    const std::string& boundary = boundaryText;
    std::string& h = headText;
    h = "--" + boundary + "\r\n";
    h += "Content-Disposition: form-data; name=\"Filename\"\r\n\r\n";
    h += fileName + "\r\n--";
    for (const UrlVariable& v : variables) {
        if (v.name.empty() || v.value.empty())
            continue;
        h += boundary + "\r\nContent-Disposition: form-data; name=\"" + escapeFormParameter(v.name) + "\"\r\n\r\n";
        h += v.value + "\r\n--";
    }
    h += boundary + "\r\nContent-Disposition: form-data; name=\"" + escapeFormParameter(fieldName) +
         "\"; filename=\"" + escapeFormParameter(fileName) + "\"\r\n";
    h += "Content-Type: application/octet-stream\r\n\r\n";
}

void UploadBodyBuilder::buildTail() {
    tailText.clear();
    if (unencodedMode)
        return;
    tailText = "\r\n--" + boundaryText + "\r\nContent-Disposition: form-data; name=\"Upload\"\r\n\r\nSubmit Query\r\n--" +
               boundaryText + "--";
}

bool boundaryOccursIn(const std::string& boundary, const uint8_t* bytes, size_t length, std::string& carry) {
    std::string delimiter = "--" + boundary;
    std::string window = carry;
    window.append(reinterpret_cast<const char*>(bytes), length);
    bool found = window.find(delimiter) != std::string::npos;
    size_t keep = delimiter.size() - 1;
    carry = window.size() > keep ? window.substr(window.size() - keep) : window;
    return found;
}

}  // namespace tuvo

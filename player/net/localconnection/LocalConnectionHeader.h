// The head of a LocalConnection message (AMF0 values, Amf0Format.h), in
// the order written; which values are there follows the protocol version
// V of the listener the sender found (0 when none):
//   the target's full name (string);
//   the sender's domain (string): its legacy domain when V < 2, else its
//     exact domain;
//   V > 1: whether the sender uses exact realms, whether its URL is https
//     (two booleans);
//   V > 2: the sender's sandbox type and SWF version (numbers), and for
//     content local with the file system its path (string);
//   V > 3: the number 0;
//   the method's name (string);
// then the call's arguments, the last first.
//
// A reader learns the form from the kinds it meets: the header version is
// 6 (name, domain, method), 7 (with the booleans), 8 (with the sandbox
// type, the version and the path) or 9 (with the further number).
#pragma once

#include <cstdint>
#include <string>

namespace tuvo {

class AMF0OutputBuffer;

// What a sender tells about itself.
struct LocalConnectionSender {
    std::string legacyDomain;
    std::string exactDomain;
    bool exactRealms = false;
    bool overHttps = false;
    int32_t sandboxType = 0;
    int32_t swfVersion = 0;
    std::string filePath;  // content local with the file system
};

struct LocalConnectionHeader {
    std::string connectionName;
    std::string senderDomain;
    std::string methodName;
    int32_t version = 6;
    // Until they are read: legacy realms, over https.
    bool exactRealms = false;
    bool overHttps = true;
    int32_t senderSandboxType = 0;
    int32_t senderSwfVersion = 0;
    std::string filePath;
    double further = 0;
};

void writeLocalConnectionHeader(AMF0OutputBuffer& out, const std::string& target, const LocalConnectionSender& sender,
                                int32_t protocol, const std::string& method);
// Reads the head (the buffer then stands at the first argument); false
// when a value is missing or of another kind.
bool readLocalConnectionHeader(AMF0OutputBuffer& in, LocalConnectionHeader* header);

}  // namespace tuvo

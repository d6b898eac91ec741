/*
 * Writes and reads the head of a LocalConnection message as a run of AMF0 values, each a marker
 * byte followed by its payload. The head holds no version number: the writer leaves values out
 * according to the listener's protocol, and the reader works out the form by peeking at the next
 * marker before consuming it. Both sides must therefore keep the same order and the same
 * conditions.
 */
#include "player/net/localconnection/LocalConnectionHeader.h"

#include "player/net/amf0/AMF0OutputBuffer.h"
#include "player/net/amf0/Amf0Format.h"

namespace tuvo {

namespace {

// A 16-bit length reaches 65535, so a text of 65536 bytes is the first to take the long form.
void pushHeaderText(AMF0OutputBuffer& out, const std::string& text) {
    if (text.size() < 65536) {
        out.pushByte(kAmf0String);
        out.pushString(text, Amf0Length::U16);
    } else {
        out.pushByte(kAmf0LongString);
        out.pushString(text, Amf0Length::U32);
    }
}

void pushHeaderBoolean(AMF0OutputBuffer& out, bool value) {
    out.pushByte(kAmf0Boolean);
    out.pushByte(value ? 1 : 0);
}

void pushHeaderNumber(AMF0OutputBuffer& out, double value) {
    out.pushByte(kAmf0Number);
    out.pushDouble(value);
}

// 0xFF stands for the end of the data and equals none of the markers tested here, so a head cut
// short fails like a wrong kind.
uint8_t peekMarker(AMF0OutputBuffer& in) { return in.remaining() ? in.bytes()[in.position()] : 0xFF; }

bool readHeaderText(AMF0OutputBuffer& in, std::string* text) {
    uint8_t marker = peekMarker(in);
    if (marker != kAmf0String && marker != kAmf0LongString)
        return false;
    in.readByte();
    *text = in.readString(marker == kAmf0String ? Amf0Length::U16 : Amf0Length::U32);
    return !in.error();
}

bool readHeaderNumber(AMF0OutputBuffer& in, double* value) {
    if (peekMarker(in) != kAmf0Number)
        return false;
    in.readByte();
    *value = in.readDouble();
    return !in.error();
}

bool readHeaderBoolean(AMF0OutputBuffer& in, bool* value) {
    if (peekMarker(in) != kAmf0Boolean)
        return false;
    in.readByte();
    *value = in.readByte() != 0;
    return !in.error();
}

}  // namespace

void writeLocalConnectionHeader(AMF0OutputBuffer& out, const std::string& target, const LocalConnectionSender& sender,
                                int32_t protocol, const std::string& method) {
    pushHeaderText(out, target);
    pushHeaderText(out, protocol < 2 ? sender.legacyDomain : sender.exactDomain);
    if (protocol > 1) {
        pushHeaderBoolean(out, sender.exactRealms);
        pushHeaderBoolean(out, sender.overHttps);
    }
    if (protocol > 2) {
        pushHeaderNumber(out, sender.sandboxType);
        pushHeaderNumber(out, sender.swfVersion);
        // The reader tests the same value 1 to tell whether the next text is the path or the
        // method's name, so the two conditions must change together.
        if (sender.sandboxType == 1)
            pushHeaderText(out, sender.filePath);
    }
    if (protocol > 3)
        pushHeaderNumber(out, 0);
    pushHeaderText(out, method);
}

bool readLocalConnectionHeader(AMF0OutputBuffer& in, LocalConnectionHeader* h) {
    if (!readHeaderText(in, &h->connectionName) || !readHeaderText(in, &h->senderDomain))
        return false;
    h->version = 6;
    // The method's name is a text, so a boolean here, or a number further on, shows a longer form;
    // a head written for protocol 3 is read as version 8.
    if (peekMarker(in) == kAmf0Boolean) {
        if (!readHeaderBoolean(in, &h->exactRealms) || !readHeaderBoolean(in, &h->overHttps))
            return false;
        h->version = 7;
        if (peekMarker(in) == kAmf0Number) {
            double type = 0, swf = 0;
            if (!readHeaderNumber(in, &type) || !readHeaderNumber(in, &swf))
                return false;
            // The range test comes before the cast, which is undefined for NaN or a number too
            // large; both become 0, while 1.5 becomes 1 and so calls for a path.
            h->senderSandboxType = type >= 0 && type <= 5 ? int32_t(type) : 0;
            h->senderSwfVersion = swf >= 0 && swf <= 255 ? int32_t(swf) : 0;
            if (h->senderSandboxType == 1 && !readHeaderText(in, &h->filePath))
                return false;
            h->version = 8;
            if (peekMarker(in) == kAmf0Number) {
                if (!readHeaderNumber(in, &h->further))
                    return false;
                h->version = 9;
            }
        }
    }
    return readHeaderText(in, &h->methodName);
}

}  // namespace tuvo

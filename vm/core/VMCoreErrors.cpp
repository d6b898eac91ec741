// Error messages: "Error #" and the id, with the table's text only while a
// debugger is attached; argument substitution; constructing and throwing an
// error object.
#include <cstdio>
#include <cstring>

#include "vm/core/CallStackEntry.h"
#include "vm/core/CatchFrame.h"
#include "vm/core/ErrorMessages.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"

namespace tuvo {

namespace {
// Builds the text of runtime errors and throws the error objects that carry it. throwErrorObject
// has formatErrorMessage make the message, which takes its template from errorMessage, and that
// finds the table's text through lookupMessage. The address set here is shared by the whole
// process and ends two of the messages.
const char* gInfoAddress = "";
// The texts of a language; one language (English, index 0) is carried, and
// every other index reads it.
const char* const* languageTexts(int32_t index) {
    (void)index;
    return kVMMessageTexts;
}

}  // namespace

// Keeps the pointer and not a copy, so the caller's string must outlive its use here.
void setRuntimeInfoAddress(const char* address) {
    gInfoAddress = address ? address : "";
}

const char* runtimeInfoAddress() {
    return gInfoAddress;
}

// Binary search: the pairs must be sorted by ascending id. The second number of a pair is an index
// into texts. An unknown id or a count of 0 gives null.
String* VMCore::lookupMessage(int32_t id, const int32_t (*pairs)[2], const char* const* texts, int32_t count) {
    int32_t lo = 0;
    int32_t hi = count - 1;
    while (lo <= hi) {
        int32_t mid = lo + (hi - lo) / 2;
        int32_t m = pairs[mid][0];
        if (m == id)
            return newStringFromUTF8CString(texts[pairs[mid][1]]);
        if (id < m)
            hi = mid - 1;
        else
            lo = mid + 1;
    }
    return nullptr;
}

String* VMCore::errorMessage(int32_t id) {
    // With id 5 the prefix is "Error #5"; a text found below makes it "Error #5: " and the text.
    String* prefix = concatStrings(newConstantString("Error #"), internInt(id));
    if (!errorDetailsWanted())
        return prefix;
    String* text = lookupMessage(id, kVMMessagePairs, languageTexts(languageIndex()),
                                 kVMMessageCount);
    if (!text)
        return prefix;
    if (id == kErrorShareableNoLongerSupported || id == kErrorWorkerStartDisabled)
        text = concatStrings(text, newStringFromUTF8CString(gInfoAddress));
    return concatStrings(concatStrings(prefix, newConstantString(": ")), text);
}

String* VMCore::formatErrorMessage(ErrorId id, String* text1, String* text2, String* text3) {
    String* text = errorMessage(id.value());
    if (!text)
        return emptyString();
    StringUtf8Copy templateText(text);
    TextBuffer buffer(gc());
    TextWriter writer(&buffer);
    // The arguments are substituted into the complete message, prefix included.
    writer.formatMessage(templateText.c_str(), text1, text2, text3);
    return newStringUTF8(reinterpret_cast<const uint8_t*>(buffer.text()), buffer.length());
}

void VMCore::throwErrorObject(void* errorClass, ErrorId id, String* text1, String* text2, String* text3) {
    String* message = formatErrorMessage(id, text1, text2, text3);
    throwValue(constructError(errorClass, message, id.value()));
}

String* VMCore::errorStackTraceText(ScriptValue error, StackTrace* trace) {
    CompatibilityFlags* flags = currentCompatibilityFlags();
    // The flag is that of the calling code's context, or the default flags if it has none. Without
    // the flag or error details the caller gets null and no text is built.
    if (!(flags && flags->isSet(CompatibilityFlags::kStackTraces)) && !errorDetailsWanted())
        return nullptr;
    String* s = concatStrings(valueToString(error), charString('\n'));
    if (trace)
        s = concatStrings(s, trace->toString(this));
    return s;
}

}  // namespace tuvo

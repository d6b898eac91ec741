// Text forms of VM things for messages and traces, and the text operations
// of the XML operators (name test, escaping).
#include "vm/core/Namespace.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/core/XmlNameTables.h"

namespace tuvo {

namespace {

// Turns values, methods, names and types into strings, and does the name test and escaping for
// XML. The text is gathered as UTF-8 in a TextBuffer through a TextWriter, and this function
// decodes the finished buffer into a new String. Both escapers share writeEscaped and differ in
// the units they replace and in trimming.
String* bufferString(VMCore* core, const TextBuffer& buffer) {
    return core->newStringUTF8(reinterpret_cast<const uint8_t*>(buffer.text()), buffer.length());
}

bool isXmlLetter(uint32_t u) {
    return inXmlRanges(kXmlLetters, kXmlLetterCount, u);
}

bool isXmlNameChar(uint32_t u) {
    return isXmlLetter(u) || u == '.' || u == '-' || u == '_' || inXmlRanges(kXmlDigits, kXmlDigitCount, u) ||
           inXmlRanges(kXmlCombiningChars, kXmlCombiningCharCount, u) ||
           inXmlRanges(kXmlExtenders, kXmlExtenderCount, u);
}

bool isXmlSpace(uint32_t u) {
    return u == 0x09 || u == 0x0A || u == 0x0D || u == 0x20;
}

// Writes the units [start, end) of s, replacing those `escape` names; the
// other units go out in runs so that surrogate pairs stay pairs.
template <class Escape>
void writeEscaped(TextWriter& writer, const String* s, int32_t start, int32_t end, Escape escape) {
    // Start of the units not yet written. For "a<b" the hit at 1 flushes "a", writes the
    // replacement and sets run to 2; the last flush writes "b".
    int32_t run = start;
    auto flush = [&](int32_t to) {
        if (to <= run)
            return;
        if (s->is8Bit()) {
            // Each 8-bit unit is a whole code point and may take two bytes in the UTF-8 buffer, so
            // the characters can't be copied as bytes.
            for (int32_t j = run; j < to; j++)
                writer.writeCodePoint(s->chars8()[j]);
        } else {
            writer.writeUTF16(s->chars16() + run, size_t(to - run));
        }
    };
    for (int32_t i = start; i < end; i++) {
        const char* replacement = escape(s->charAt(i));
        if (!replacement)
            continue;
        flush(i);
        writer.writeCString(replacement);
        run = i + 1;
    }
    flush(end);
}

}  // namespace

String* VMCore::formatValue(ScriptValue v) {
    TextBuffer buffer(gc());
    TextWriter(&buffer).writeValue(v);
    return bufferString(this, buffer);
}

String* VMCore::formatMethod(MethodInfo* method) {
    if (!method)
        return emptyString();
    TextBuffer buffer(gc());
    TextWriter writer(&buffer);
    writeMethod(writer, method);
    return bufferString(this, buffer);
}

// The name as error messages show it: a name looked up in a set of
// namespaces is its name alone ("foo is not a function."), not the set the
// compiler opened there (which trace and verbose output show).
String* VMCore::formatMultiname(const Multiname* name) {
    if (!name)
        return emptyString();
    TextBuffer buffer(gc());
    TextWriter writer(&buffer);
    name->print(writer, Multiname::Printed::NameOfSet);
    return bufferString(this, buffer);
}

String* VMCore::formatTraitsName(Traits* t) {
    // Null traits stand for the untyped case and print as an asterisk, not as an empty text.
    if (!t)
        return newConstantString("*");
    TextBuffer buffer(gc());
    TextWriter writer(&buffer);
    writeTraitsName(writer, t);
    return bufferString(this, buffer);
}

// Converts the value to text and tests it unit by unit: a letter or underscore first, then name
// characters. So "_a-1" passes, while "1a" and the empty text fail.
bool VMCore::isXmlName(ScriptValue v) {
    String* s = valueToString(v);
    int32_t n = s->length();
    if (n == 0)
        return false;
    uint32_t first = s->charAt(0);
    if (!isXmlLetter(first) && first != '_')
        return false;
    for (int32_t i = 1; i < n; i++)
        if (!isXmlNameChar(s->charAt(i)))
            return false;
    s->keepAlive();
    return true;
}

// The order of the tests matters: XML objects must give their own markup before the general path
// could escape it.
String* VMCore::escapeXmlValue(ScriptValue v) {
    if (isNull(v))
        return constants_[kStrNull];
    if (isObjectOfBuiltinType(v, kBuiltinXML) || isObjectOfBuiltinType(v, kBuiltinXMLList))
        return xmlToXMLString(v);
    uint32_t tag = valueTag(v);
    if (v == kUndefinedValue)
        return constants_[kStrUndefined];
    // The text of numbers and booleans holds none of the characters that need escaping, so it is
    // returned directly.
    if (tag == kTagSpecial || tag == kTagBoolean || tag == kTagInteger || tag == kTagDouble)
        return valueToString(v);
    return escapeElementText(valueToString(v), EdgeSpace::Trim);
}

String* VMCore::escapeElementText(String* s, EdgeSpace edges) {
    if (!s)
        return emptyString();
    int32_t start = 0;
    int32_t end = s->length();
    if (edges == EdgeSpace::Trim) {
        // For text that is all white space, start reaches end here, the second loop does nothing
        // and the result is empty. "  a " keeps the range 2 to 3.
        while (start < end && isXmlSpace(s->charAt(start)))
            start++;
        while (end > start && isXmlSpace(s->charAt(end - 1)))
            end--;
    }
    TextBuffer buffer(gc());
    TextWriter writer(&buffer);
    writeEscaped(writer, s, start, end, [](uint32_t u) -> const char* {
        switch (u) {
        case 0:
            return "&#x0;";
        case '&':
            return "&amp;";
        case '<':
            return "&lt;";
        case '>':
            return "&gt;";
        default:
            return nullptr;
        }
    });
    s->keepAlive();
    return bufferString(this, buffer);
}

// Nothing is trimmed here. Tabs and line breaks become character references because an XML parser
// would otherwise normalize them to spaces in an attribute. The double quote is replaced since it
// could end the value, while '>' may stand as it is.
String* VMCore::escapeAttributeValue(ScriptValue v) {
    String* s = valueToString(v);
    TextBuffer buffer(gc());
    TextWriter writer(&buffer);
    writeEscaped(writer, s, 0, s->length(), [](uint32_t u) -> const char* {
        switch (u) {
        case 0:
            return "&#x0;";
        case '\t':
            return "&#x9;";
        case '\n':
            return "&#xA;";
        case '\r':
            return "&#xD;";
        case '"':
            return "&quot;";
        case '&':
            return "&amp;";
        case '<':
            return "&lt;";
        default:
            return nullptr;
        }
    });
    // The writer reads the characters of s through raw pointers, so s must stay alive until the
    // writing is done.
    s->keepAlive();
    return bufferString(this, buffer);
}

}  // namespace tuvo

// Loaded bytes as text: the response of a data load (LoadVars, XML,
// loadVariables) turned into UTF-8 by its byte-order mark, or, without one,
// from the system code page when the content asked for it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tuvo {

// What the text is for: an object's onData handler, or URL-encoded
// variables (whose escapes are decoded before a code-page conversion and
// written again after it, so the text stays URL-encoded).
enum class LoadedTextUse : uint8_t { OnData, Variables };
// Whether unmarked bytes are in the system code page (System.useCodepage)
// or already UTF-8.
enum class UnmarkedText : uint8_t { Utf8, SystemCodePage };

// A new NUL-terminated UTF-8 text (systemFree it), or null when a
// conversion failed. UTF-16 of either byte order and UTF-8 lose their mark;
// an odd last byte of UTF-16 is dropped.
// Whether the bytes begin with a UTF-16 or UTF-8 byte-order mark.
bool hasByteOrderMark(const uint8_t* data, size_t length);

char* loadedBytesAsText(const uint8_t* data, size_t length, LoadedTextUse use, UnmarkedText unmarked);

}  // namespace tuvo

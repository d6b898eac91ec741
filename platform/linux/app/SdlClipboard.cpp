/*
 * Converts between the UTF-16 of the text fields and the UTF-8 of SDL's clipboard, each way in two
 * passes: a call without an output buffer measures, then a second fills a string of that size.
 */
#include "platform/linux/app/SdlClipboard.h"

#include <cstring>

#include "platform/linux/app/SdlLibrary.h"
#include "vm/core/UtfConversions.h"

namespace tuvo {

bool SdlClipboard::hasText() { return sdl_->HasClipboardText() == SDL_TRUE; }

std::u16string SdlClipboard::text() {
    char* utf8 = sdl_->GetClipboardText();
    std::u16string out;
    if (utf8) {
        size_t n = std::strlen(utf8);
        const auto* bytes = reinterpret_cast<const uint8_t*>(utf8);
        int64_t units = utf8ToUtf16(bytes, n, nullptr, 0, TextDecoding::Lenient);
        if (units > 0) {
            out.resize(size_t(units));
            utf8ToUtf16(bytes, n, out.data(), out.size(), TextDecoding::Lenient);
        }
        // SDL allocated this string, so SDL's own free releases it, even when no units came out of
        // it.
        sdl_->free(utf8);
    }
    return out;
}

void SdlClipboard::setText(const std::u16string& text) {
    int64_t bytes = utf16ToUtf8(text.data(), text.size(), nullptr, 0);
    std::string utf8(size_t(bytes > 0 ? bytes : 0), '\0');
    if (bytes > 0)
        utf16ToUtf8(text.data(), text.size(), reinterpret_cast<uint8_t*>(utf8.data()), utf8.size());
    sdl_->SetClipboardText(utf8.c_str());
}

}  // namespace tuvo

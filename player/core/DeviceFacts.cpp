/*
 * Turns a locale identifier into the language code content sees. The text is cut at its dashes,
 * the script is kept just for languages in the first table, and the result is matched against
 * fixed names, with "xu" as the fallback.
 */
#include "player/core/DeviceFacts.h"

#include <cctype>
#include <string_view>

namespace tuvo {

namespace {

// The languages written in several scripts: the script is part of their
// code.
constexpr std::string_view kScriptedLanguages[] = {"az", "bs", "ha", "iu", "sr", "tg", "uz", "zh"};
// The languages the player names by their code, in the order they match.
constexpr std::string_view kNamedLanguages[] = {"en", "ja", "fr", "de", "ko", "es", "it", "pt", "ru",
                                                "sv", "pl", "hu", "cs", "tr", "fi", "da", "no", "nl"};

bool isScript(std::string_view part) {
    if (part.size() != 4)
        return false;
    // isalpha needs a value that unsigned char can hold, and a plain char may be negative.
    for (char c : part)
        if (!std::isalpha(static_cast<unsigned char>(c)))
            return false;
    return true;
}

}  // namespace

bool isMultiScriptLanguage(const std::string& language) {
    for (std::string_view scripted : kScriptedLanguages)
        if (language == scripted)
            return true;
    return false;
}

std::string capabilityLanguageCode(const std::string& firstLanguage) {
    std::string_view text = firstLanguage;
    size_t dash = text.find('-');
    // With no dash the count is npos, so substr takes the whole text.
    std::string_view language = text.substr(0, dash);
    std::string code(language);
    if (dash != std::string_view::npos) {
        std::string_view rest = text.substr(dash + 1);
        std::string_view script = rest.substr(0, rest.find('-'));
        // "zh-Hant-HK" becomes "zh-Hant" here and "zh-TW" below; "en-US" loses its region and
        // matches as "en".
        if (isMultiScriptLanguage(code) && isScript(script))
            code += "-" + std::string(script);
    }
    if (code == "zh-Hant")
        return "zh-TW";
    if (code == "zh-Hans")
        return "zh-CN";
    for (std::string_view named : kNamedLanguages)
        if (code == named)
            return code;
    return "xu";
}

}  // namespace tuvo

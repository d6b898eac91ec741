// A locale identifier cut into its parts: language, script, region,
// variants and keywords ("de-DE@collation=phonebook"), normalised in place
// ("en_us" becomes "en-US"), with the script and region a language most
// likely has, and the platform's locale object when the locale is one the
// platform knows. The parts are kept as spans of the normalised name.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "player/base/PlatformLocale.h"

namespace tuvo {

// The parts getPart answers.
enum class LocalePart : uint8_t {
    Name = 0,
    Language = 1,
    Script = 2,
    LikelyScript = 3,
    Region = 4,
    LikelyRegion = 5,
    Variants = 6,
};

class ParsedLocale {
public:
    // Names of this many bytes or more are taken as empty.
    static constexpr size_t kMaxNameBytes = 200;

    // Parses a name (null: "i-default").
    static std::unique_ptr<ParsedLocale> parse(const char* name);
    std::unique_ptr<ParsedLocale> copy() const;

    const std::string& name() const { return name_; }
    std::string_view part(LocalePart which) const;
    // The explicit script or region, else the likely one (status -127 then).
    std::string_view scriptOrLikely(int32_t& status) const;
    std::string_view regionOrLikely(int32_t& status) const;
    bool hasRegion() const { return region_.length > 0; }
    bool hasKeywords() const { return keywords_.length > 0; }
    // The text from "@" on ("" without keywords).
    std::string_view keywordPart() const;

    size_t keywordCount() const { return keywordNames_.size(); }
    const std::string& keywordName(size_t i) const { return keywordNames_[i]; }
    // The value of a keyword; status 10 when absent, 2 when it has none.
    std::string keywordValue(std::string_view keyword, int32_t& status) const;

    const PlatformLocaleObject* platformLocale() const { return platform_.get(); }
    void setPlatformLocale(std::unique_ptr<PlatformLocaleObject> p) { platform_ = std::move(p); }
    // The platform's form of the name ("de_DE@collation=phonebook").
    std::string platformIdentifier() const;

    // 2 for right-to-left scripts, 4 for Mongolian, else 1 (of the explicit
    // script, else the likely one).
    int32_t characterOrientation() const;

private:
    struct Span {
        int32_t offset = -1;
        int32_t length = 0;
    };
    std::string_view spanText(Span s) const;

    std::string name_;
    std::string likelyScript_;
    std::string likelyRegion_;
    Span language_, script_, region_, variants_, keywords_;
    std::vector<std::string> keywordNames_;
    std::unique_ptr<PlatformLocaleObject> platform_;
};

}  // namespace tuvo

// The service that opens a URL outside the player: the system's browser or
// mail program. Only http, https and mailto URLs are handed on; anything
// else is refused and logged, so that content cannot start programs or open
// local files through it. The desktop shell launches the system's opener;
// the headless shell records the URLs instead.
#pragma once

#include <string>
#include <vector>

namespace tuvo {

class SystemUrlOpener {
public:
    virtual ~SystemUrlOpener() = default;
    // Hands an already checked URL on; false when that failed.
    virtual bool open(const char* url) = 0;
};

// Whether a URL may be handed to the system: http:, https: or mailto:
// (ASCII case ignored), with no control character in it.
bool isOpenableSystemUrl(const char* url);

// The system's opener (xdg-open, run without a shell); process-wide.
SystemUrlOpener* defaultSystemUrlOpener();

// Keeps the URLs it is given (the headless shell and tests).
class CapturingUrlOpener final : public SystemUrlOpener {
public:
    bool open(const char* url) override {
        opened.emplace_back(url);
        return true;
    }
    std::vector<std::string> opened;
};

}  // namespace tuvo

// The desktop's system clipboard through SDL: the text that text fields
// copy to and paste from and that Clipboard.generalClipboard reads and
// writes while the desktop window is up (the headless shell keeps the
// in-memory one).
#pragma once

#include <string>

#include "player/text/EditCommands.h"

namespace tuvo {

struct SdlLibrary;

class SdlClipboard final : public TextClipboard {
public:
    explicit SdlClipboard(const SdlLibrary* sdl) : sdl_(sdl) {}
    bool hasText() override;
    std::u16string text() override;
    void setText(const std::u16string& text) override;

private:
    const SdlLibrary* sdl_;
};

}  // namespace tuvo

// Whether a player's content failed (a malformed record, a script fault the
// player cannot go on from) and the first reason given for it, which the
// shell reports as the player's error (playerErrorReport). Failed content
// draws nothing more and runs no more frames. One for each player, reached
// through contentError(); the player's thread only.
#pragma once

#include <string>

namespace tuvo {

class PlayerContentError {
public:
    bool isRaised() const { return raised_; }
    // Marks the content failed; the first reason given since the mark was
    // last cleared is kept (an empty one keeps the one before).
    void raise(const std::string& reason = std::string()) {
        if (!raised_ && !reason.empty())
            reason_ = reason;
        raised_ = true;
    }
    // The content runs on (a test or a retry that starts afresh); the last
    // reason stays until a new one replaces it.
    void clear() { raised_ = false; }
    const std::string& reason() const { return reason_; }

private:
    bool raised_ = false;
    std::string reason_;
};

}  // namespace tuvo

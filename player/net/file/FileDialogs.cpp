/*
 * Keeps one dialog provider for each player and implements the provider that replays prepared
 * answers. A job looks its provider up at the moment it asks, so a change applies from the next
 * dialog on. The scripted provider uses a single queue for open, save and directory dialogs, so
 * answers must be queued in the order the dialogs will appear.
 */
#include "player/net/file/FileDialogs.h"

#include "player/core/PlayerStateTable.h"

namespace tuvo {

namespace {

// Holds a plain pointer and does not own it: whoever sets a provider keeps it alive while the
// player may ask for it.
struct DialogSetting {
    FileDialogProvider* provider = nullptr;
};

PlayerStateTable<DialogSetting>& settings() { return PlayerStateTable<DialogSetting>::instance(); }

}  // namespace

FileDialogProvider* fileDialogsOf(CorePlayer* player) {
    DialogSetting* s = settings().find(player);
    return s ? s->provider : nullptr;
}

void setFileDialogs(CorePlayer* player, FileDialogProvider* provider) {
    settings().of(player, [](CorePlayer*) { return std::make_unique<DialogSetting>(); }).provider = provider;
}

std::optional<std::vector<std::string>> ScriptedFileDialogs::next() {
    if (answers_.empty())
        return std::nullopt;
    // A queued cancel uses up its turn like a real answer. The paths are copied before pop_front
    // destroys the entry they live in.
    bool given = answers_.front().has_value();
    std::vector<std::string> paths = given ? *answers_.front() : std::vector<std::string>();
    answers_.pop_front();
    if (!given)
        return std::nullopt;
    return paths;
}

std::optional<std::vector<std::string>> ScriptedFileDialogs::chooseFilesToOpen(
    FileCount count, const std::vector<FileFilterEntry>& filters, const std::string& initialPath) {
    asked_.push_back({false, count == FileCount::Several, false, filters, initialPath});
    return next();
}

std::optional<std::string> ScriptedFileDialogs::nextPath() {
    std::optional<std::vector<std::string>> answer = next();
    // An answer with an empty list of paths is a cancel here, although next() passes it on as an
    // answer.
    if (!answer || answer->empty())
        return std::nullopt;
    return answer->front();
}

std::optional<std::string> ScriptedFileDialogs::chooseFileToSave(const std::string& defaultName) {
    asked_.push_back({true, false, false, {}, defaultName});
    return nextPath();
}

std::optional<std::string> ScriptedFileDialogs::chooseDirectory(const std::string& initialPath) {
    asked_.push_back({false, false, true, {}, initialPath});
    return nextPath();
}

}  // namespace tuvo

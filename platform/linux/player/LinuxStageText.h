// The StageText control on Linux: the player keeps the field's text,
// selection and composition itself, and the shell feeds it what the user
// types while it edits (SDL's text input and IME composition in a window,
// the run's script headless). One StageText of a player edits at a time:
// the player knows it (LinuxPlatformFactory::editingStageText) and routes typing
// to it. There is no soft keyboard: its reports never come.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "player/core/StageTextPlatform.h"

namespace tuvo {

class LinuxStageText;

// Where a player keeps the StageText that edits (null: none). Shared by the
// player and its controls: a control may outlive the player (the
// collector's last sweep finalizes its StageText).
class StageTextFocus {
public:
    LinuxStageText* editing = nullptr;
};

class LinuxStageText final : public StageTextPlatform {
public:
    LinuxStageText(StageTextListener* listener, const StageTextInitOptions& options,
                   std::shared_ptr<StageTextFocus> focus);
    ~LinuxStageText() override;

    // ---- StageTextPlatform ----
    void setDisableInteraction(bool disabled) override;
    bool drawViewPortToBitmapData(uint8_t* pixels, int32_t width, int32_t height, int32_t rowBytes) override;
    void setText(const std::u16string& text) override;
    std::u16string text() const override { return text_; }
    void setClearButtonMode(const std::u16string& mode) override { clearButtonMode_ = mode; }
    void setDisplayAsPassword(bool on) override { password_ = on; }
    bool getDisplayAsPassword() const override { return password_; }
    void setRestrict(const std::optional<std::u16string>& restrict) override { restrict_ = restrict; }
    std::optional<std::u16string> getRestrict() const override { return restrict_; }
    void attachToStage(StageAccess* stage) override { stage_ = stage; }
    void detachFromStage(StageAccess* stage) override;
    void setViewPort(StageAccess* stage, const SRECT& rect) override;
    bool getEditable() const override { return editable_ && !disabled_; }
    void setEditable(bool on) override;
    void beginEditing() override;
    void endEditing() override;
    void selectRange(int32_t anchor, int32_t active) override;
    int32_t selectionAnchorIndex() const override { return anchor_; }
    int32_t selectionActiveIndex() const override { return active_; }

    // ---- what the shell types ----
    // Text the user typed (a composition ends with it): it replaces the
    // selection, as far as restrict and maxChars let it, and "change"
    // follows when the text changed. Line breaks of a single-line field are
    // dropped.
    void type(const std::u16string& typed);
    // The IME's composition so far (empty: none): shown, not yet text.
    void compose(const std::u16string& preedit) { composition_ = preedit; }
    std::u16string composition() const override { return composition_; }
    // The StageText's sprite shows the field: it stays in the stage's list.
    bool hidesImpl() const override { return false; }
    // A key the control handles itself: Enter (13) and Backspace (8).
    // Enter goes to script as keyDown and keyUp; unless either was
    // prevented a single-line field ends editing and a multi-line one
    // breaks the line. False for another key.
    bool pressKey(uint32_t keyCode);
    bool editing() const { return editing_; }
    const SRECT& viewPort() const { return viewPort_; }
    const std::u16string& clearButtonMode() const { return clearButtonMode_; }

private:
    void replaceSelection(const std::u16string& with);

    std::shared_ptr<StageTextFocus> focus_;
    StageAccess* stage_ = nullptr;
    std::u16string text_;
    std::u16string composition_;
    std::u16string clearButtonMode_ = u"whileEditing";
    std::optional<std::u16string> restrict_;
    SRECT viewPort_ = {kStageTextNoRect, kStageTextNoRect, kStageTextNoRect, kStageTextNoRect};
    int32_t anchor_ = 0;
    int32_t active_ = 0;
    bool multiline_ = false;
    bool password_ = false;
    bool editable_ = true;
    bool disabled_ = false;
    bool editing_ = false;
};

}  // namespace tuvo

// The contract between a StageText and the platform's text-input control
// over the stage: the platform object the player drives
// (StageTextPlatform), the reports the control sends back
// (StageTextListener, which the StageText implements), the codes the
// enumerated properties travel as, and the settings the platform keeps for
// its control (StageTextState). Strings travel as UTF-16 units, as script
// sees them. Main thread only; a platform reports only from inside the
// player (its shell's input entry), never while script runs on its stack.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "player/base/geom/SRECT.h"

namespace tuvo {

class StageAccess;

// The codes of the enumerated properties (index = code).
inline constexpr const char* kStageTextAlignNames[] = {"left", "right", "center", "justify", "start", "end"};
inline constexpr const char* kReturnKeyLabelNames[] = {"default", "done", "go", "next", "search"};
inline constexpr const char* kSoftKeyboardTypeNames[] = {"default", "punctuation", "url", "number",
                                                         "contact", "email",       "phone", "decimalpad"};
inline constexpr const char* kAutoCapitalizeNames[] = {"none", "word", "sentence", "all"};
inline constexpr int32_t kStageTextAlignStart = 4;

// The value of every member of a rectangle that is not there.
inline constexpr int32_t kStageTextNoRect = 134217727;

struct StageTextInitOptions {
    bool multiline = false;
};

// What the platform keeps for its control; only the platform object writes
// it, through the operations below.
struct StageTextState {
    enum Flag : uint32_t {
        kAutoCorrect = 1u << 2,
        kBorder = 1u << 3,
        kBackground = 1u << 4,
        kBold = 1u << 5,
        kItalic = 1u << 6,
        kVisible = 1u << 7,
    };
    uint32_t flags = kVisible;  // a control starts visible
    int32_t maxChars = 0;  // 0: no limit
    int32_t softKeyboardType = 0;
    int32_t autoCapitalize = 0;
    int32_t returnKeyLabel = 0;
    uint32_t backgroundColor = 0xFFFFFFFFu;  // ARGB
    uint32_t borderColor = 0xFF000000u;
    uint32_t color = 0xFF000000u;
    uint8_t textAlign = kStageTextAlignStart;
    std::optional<std::u16string> fontFamily;
    std::optional<std::u16string> locale;
    std::optional<std::u16string> contentType;
    int32_t fontSize = 0;

    bool has(Flag f) const { return (flags & f) != 0; }
    void set(Flag f, bool on) { flags = on ? (flags | f) : (flags & ~uint32_t(f)); }
};

class StageTextListener {
public:
    // Editing began (true) or ended (false).
    virtual void focusChanged(bool gained) = 0;
    // The user changed the text.
    virtual void textChanged() = 0;
    // The soft keyboard is about to come up: true when script prevented it.
    virtual bool softKeyboardActivating() = 0;
    // The soft keyboard's frame in device pixels (all 0: no frame given).
    virtual void softKeyboardActivated(const SRECT& frame) = 0;
    // triggerType "userTriggered" or "contentTriggered" (null).
    virtual void softKeyboardDeactivated(const char* triggerType) = 0;
    // A key went down ("keyDown") or up ("keyUp") in the control (keyCode
    // and charCode of the key event): true when script prevented its
    // default.
    enum class KeyMotion : uint8_t { Down, Up };
    virtual bool keyEvent(uint32_t keyCode, uint32_t charCode, KeyMotion motion) = 0;
    // The control was placed at a new viewport.
    virtual void viewPortApplied() = 0;

protected:
    ~StageTextListener() = default;
};

class StageTextPlatform {
public:
    explicit StageTextPlatform(StageTextListener* listener) : listener_(listener) {}
    virtual ~StageTextPlatform() = default;
    StageTextPlatform(const StageTextPlatform&) = delete;
    StageTextPlatform& operator=(const StageTextPlatform&) = delete;

    // ---- the control ----
    // True while the stage is in a full-screen state without keyboard
    // input: editing ends and cannot begin.
    virtual void setDisableInteraction(bool disabled) = 0;
    // Draws the control into premultiplied B G R A pixels (rows rowBytes
    // apart); false when it cannot.
    virtual bool drawViewPortToBitmapData(uint8_t* pixels, int32_t width, int32_t height, int32_t rowBytes) = 0;
    virtual void setText(const std::u16string& text) = 0;
    virtual std::u16string text() const = 0;
    // "never", "whileEditing", "unlessEditing" or "always".
    virtual void setClearButtonMode(const std::u16string& mode) = 0;
    virtual void setDisplayAsPassword(bool on) = 0;
    virtual bool getDisplayAsPassword() const = 0;
    // The characters a user may type (null: any); maxChars of the state
    // limits the length.
    virtual void setRestrict(const std::optional<std::u16string>& restrict) = 0;
    virtual std::optional<std::u16string> getRestrict() const = 0;
    // Puts the control over the stage (or takes it away) and, with a
    // stage, places it at the viewport (stage pixels) and reports
    // viewPortApplied; without one it only keeps the rectangle.
    virtual void attachToStage(StageAccess* stage) = 0;
    virtual void detachFromStage(StageAccess* stage) = 0;
    virtual void setViewPort(StageAccess* stage, const SRECT& rect) = 0;
    // Editability reads false while interaction is disabled.
    virtual bool getEditable() const = 0;
    virtual void setEditable(bool on) = 0;
    virtual bool getVisible() const { return state_.has(StageTextState::kVisible); }
    virtual void setVisible(bool on) { state_.set(StageTextState::kVisible, on); }
    virtual void beginEditing() = 0;
    virtual void endEditing() = 0;
    virtual void selectRange(int32_t anchor, int32_t active) = 0;
    // -1 when the platform cannot tell.
    virtual int32_t selectionAnchorIndex() const = 0;
    virtual int32_t selectionActiveIndex() const = 0;
    // Whether the stage's child list leaves the StageText's hidden sprite out.
    virtual bool hidesImpl() const { return true; }
    // What an input method composes and the text does not hold yet.
    virtual std::u16string composition() const { return std::u16string(); }

    // ---- settings kept in the state ----
    void setFontFamily(const std::optional<std::u16string>& v) { state_.fontFamily = v; }
    const std::optional<std::u16string>& getFontFamily() const { return state_.fontFamily; }
    void setFontSize(int32_t v) { state_.fontSize = v; }
    int32_t getFontSize() const { return state_.fontSize; }
    void setColor(uint32_t argb) { state_.color = argb; }
    uint32_t getColor() const { return state_.color; }
    void setBold(bool on) { state_.set(StageTextState::kBold, on); }
    bool isBold() const { return state_.has(StageTextState::kBold); }
    void setItalic(bool on) { state_.set(StageTextState::kItalic, on); }
    bool isItalic() const { return state_.has(StageTextState::kItalic); }
    void setBackground(bool on) { state_.set(StageTextState::kBackground, on); }
    bool hasBackground() const { return state_.has(StageTextState::kBackground); }
    void setBackgroundColor(uint32_t argb) { state_.backgroundColor = argb; }
    uint32_t getBackgroundColor() const { return state_.backgroundColor; }
    void setBorder(bool on) { state_.set(StageTextState::kBorder, on); }
    bool hasBorder() const { return state_.has(StageTextState::kBorder); }
    void setBorderColor(uint32_t argb) { state_.borderColor = argb; }
    uint32_t getBorderColor() const { return state_.borderColor; }
    void setMaxChars(int32_t v) { state_.maxChars = v; }
    int32_t getMaxChars() const { return state_.maxChars; }
    void setReturnKeyLabel(int32_t code) { state_.returnKeyLabel = code; }
    int32_t getReturnKeyLabel() const { return state_.returnKeyLabel; }
    void setTextAlign(int32_t code) { state_.textAlign = uint8_t(code); }
    int32_t getTextAlign() const { return state_.textAlign; }
    void setSoftKeyboardType(int32_t code) { state_.softKeyboardType = code; }
    int32_t getSoftKeyboardType() const { return state_.softKeyboardType; }
    void setAutoCapitalize(int32_t code) { state_.autoCapitalize = code; }
    int32_t getAutoCapitalize() const { return state_.autoCapitalize; }
    void setLocale(const std::optional<std::u16string>& v) { state_.locale = v; }
    const std::optional<std::u16string>& getLocale() const { return state_.locale; }
    void setContentType(const std::optional<std::u16string>& v) { state_.contentType = v; }
    const std::optional<std::u16string>& getContentType() const { return state_.contentType; }
    void setAutoCorrect(bool on) { state_.set(StageTextState::kAutoCorrect, on); }
    bool getAutoCorrect() const { return state_.has(StageTextState::kAutoCorrect); }
    // Whether script prevented the last pointer-driven focus change away
    // from the StageText (kept only).
    void setFocusChangePrevented(bool on) { focusChangePrevented_ = on; }
    bool isFocusChangePrevented() const { return focusChangePrevented_; }
    const StageTextState& state() const { return state_; }

    // The soft keyboard went away: kind 1 when the user dismissed it.
    void notifySoftKeyboardDeactivated(int32_t kind) {
        if (listener_)
            listener_->softKeyboardDeactivated(kind == 1 ? "userTriggered" : "contentTriggered");
    }

protected:
    StageTextListener* listener_;
    StageTextState state_;
    bool focusChangePrevented_ = false;
};

}  // namespace tuvo

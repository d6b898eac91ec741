#include "platform/linux/app/DesktopInput.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/linux/app/SdlLibrary.h"
#include "platform/linux/player/PlayerDriver.h"
#include "player/core/ZarvelKey.h"
#include "vm/core/UtfConversions.h"

namespace tuvo {

bool keyFromSdl(const SDL_Keysym& sym, ZarvelKey& out) {
    static const struct {
        SDL_Keycode sdl;
        int32_t key;
    } kSpecial[] = {
        {SDLK_LEFT, kKeyLeft},       {SDLK_RIGHT, kKeyRight},        {SDLK_HOME, kKeyHome},
        {SDLK_END, kKeyEnd},         {SDLK_INSERT, kKeyInsert},      {SDLK_DELETE, kKeyDelete},
        {SDLK_CLEAR, kKeyClear},     {SDLK_BACKSPACE, kKeyBackspace}, {SDLK_CUT, kKeyCut},
        {SDLK_COPY, kKeyCopy},       {SDLK_PASTE, kKeyPaste},        {SDLK_RETURN, kKeyEnter},
        {SDLK_KP_ENTER, kKeyEnter},  {SDLK_UP, kKeyUp},              {SDLK_DOWN, kKeyDown},
        {SDLK_PAGEUP, kKeyPageUp},   {SDLK_PAGEDOWN, kKeyPageDown},  {SDLK_TAB, kKeyTab},
        {SDLK_ESCAPE, kKeyEscape},   {SDLK_MENU, kKeyMenu},          {SDLK_AC_BACK, kKeyBack},
    };
    out = ZarvelKey();
    out.shift = sym.mod & KMOD_SHIFT;
    out.control = sym.mod & KMOD_CTRL;
    out.alternate = sym.mod & KMOD_ALT;
    out.command = sym.mod & KMOD_GUI;
    out.location = (sym.mod & KMOD_NUM) && sym.sym >= SDLK_KP_DIVIDE && sym.sym <= SDLK_KP_PERIOD ? 3 : 0;
    for (const auto& s : kSpecial)
        if (s.sdl == sym.sym) {
            out.key = s.key;
            out.isSpecial = true;
            return true;
        }
    if (sym.sym >= SDLK_F1 && sym.sym <= SDLK_F12) {
        out.key = kKeyF1 + int32_t(sym.sym - SDLK_F1);
        out.isSpecial = true;
        return true;
    }
    if (sym.sym >= SDLK_F13 && sym.sym <= SDLK_F15) {
        out.key = kKeyF1 + 12 + int32_t(sym.sym - SDLK_F13);
        out.isSpecial = true;
        return true;
    }
    if (sym.sym >= 32 && sym.sym < 127) {
        int32_t c = int32_t(sym.sym);
        if (out.shift && c >= 'a' && c <= 'z')
            c -= 32;
        out.key = c;
        return true;
    }
    return false;
}

void DesktopInput::setWindowSize(int32_t width, int32_t height) {
    windowWidth_ = width;
    windowHeight_ = height;
}

double DesktopInput::toDriverX(double x) const {
    return windowWidth_ > 0 && windowWidth_ != driver_.width() ? x * driver_.width() / windowWidth_ : x;
}

double DesktopInput::toDriverY(double y) const {
    return windowHeight_ > 0 && windowHeight_ != driver_.height() ? y * driver_.height() / windowHeight_ : y;
}

void DesktopInput::button(const SDL_MouseButtonEvent& e, bool down) {
    MouseButton which;
    switch (e.button) {
    case SDL_BUTTON_LEFT: which = MouseButton::Left; break;
    case SDL_BUTTON_RIGHT: which = MouseButton::Right; break;
    case SDL_BUTTON_MIDDLE: which = MouseButton::Middle; break;
    default: return;  // the side buttons have no events
    }
    // The system's count of quick clicks: every second one is the second
    // click of a double click.
    int32_t clicks = e.clicks % 2 == 0 ? 2 : 1;
    double x = toDriverX(e.x), y = toDriverY(e.y);
    // The primary button is also a finger for touch content: its touch
    // comes first, as a finger's comes before the mouse it makes (SDL's
    // own mouse of a finger is left out: the finger came as a touch).
    bool finger = which == MouseButton::Left && e.which != SDL_TOUCH_MOUSEID;
    if (down) {
        endWheelZoom();
        if (finger && !primaryHeld_) {
            primaryHeld_ = true;
            driver_.pointerTouch(x, y, TouchPhase::Begin);
        }
        driver_.press(x, y, clicks, which);
    } else {
        driver_.release(x, y, clicks, which);
        if (finger && primaryHeld_) {
            primaryHeld_ = false;
            driver_.pointerTouch(x, y, TouchPhase::End);
        }
    }
}

void DesktopInput::wheel(const SDL_MouseWheelEvent& e) {
    if (e.which == SDL_TOUCH_MOUSEID)
        return;
    double flip = e.direction == SDL_MOUSEWHEEL_FLIPPED ? -1 : 1;
    double dx = e.preciseX * flip, dy = e.preciseY * flip;
    double x = toDriverX(e.mouseX), y = toDriverY(e.mouseY);
    if (sdl_->GetModState() & KMOD_CTRL) {
        wheelZoom(x, y, dy);
        return;
    }
    endWheelZoom();
    // Whole lines go to the player; a smooth scroll's fractions add up.
    wheelLinesX_ += dx * kLinesPerNotch;
    wheelLinesY_ += dy * kLinesPerNotch;
    auto lx = int32_t(wheelLinesX_), ly = int32_t(wheelLinesY_);
    wheelLinesX_ -= lx;
    wheelLinesY_ -= ly;
    if (lx || ly)
        driver_.wheel(x, y, lx, ly);
}

void DesktopInput::wheelZoom(double x, double y, double notches) {
    if (notches == 0)
        return;
    GestureEventData g;
    g.kind = GestureKind::Zoom;
    g.phases = wheelZooming_ ? 0x1 : 0x2;
    if (!wheelZooming_) {
        wheelZooming_ = true;
        zoomX_ = x;
        zoomY_ = y;
        if (!primaryHeld_)
            driver_.pointerTouch(x, y, TouchPhase::Begin);
    }
    g.x = zoomX_;
    g.y = zoomY_;
    g.scaleX = g.scaleY = float(std::pow(kZoomPerNotch, notches));
    driver_.gesture(g);
}

void DesktopInput::endWheelZoom() {
    if (!wheelZooming_)
        return;
    wheelZooming_ = false;
    GestureEventData end;
    end.kind = GestureKind::Zoom;
    end.phases = 0x4;
    end.x = zoomX_;
    end.y = zoomY_;
    driver_.gesture(end);
    if (!primaryHeld_)
        driver_.pointerTouch(zoomX_, zoomY_, TouchPhase::End);
}

bool DesktopInput::deliver(const SDL_Event& e) {
    switch (e.type) {
    case SDL_QUIT:
        return false;
    case SDL_MOUSEMOTION:
        if (lockedPointer_) {
            lockedX_ += e.motion.xrel;
            lockedY_ += e.motion.yrel;
            driver_.move(lockedX_, lockedY_);
        } else {
            double x = toDriverX(e.motion.x), y = toDriverY(e.motion.y);
            driver_.move(x, y);
            if (primaryHeld_)
                driver_.pointerTouch(x, y, TouchPhase::Move);
        }
        break;
    case SDL_MOUSEWHEEL:
        wheel(e.wheel);
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        button(e.button, e.type == SDL_MOUSEBUTTONDOWN);
        break;
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
        // Fingers come in fractions of the window.
        double x = e.tfinger.x * driver_.width(), y = e.tfinger.y * driver_.height();
        TouchPhase phase = e.type == SDL_FINGERDOWN ? TouchPhase::Begin
                           : e.type == SDL_FINGERUP ? TouchPhase::End
                                                    : TouchPhase::Move;
        // The stage turns the first finger into the mouse.
        driver_.touch(int32_t(e.tfinger.fingerId & 0x7fffffff), x, y, phase);
        // A pinch ends when fewer than two fingers stay down.
        if (e.type == SDL_FINGERUP && pinching_ && sdl_->GetNumTouchFingers(e.tfinger.touchId) < 2) {
            pinching_ = false;
            GestureEventData end;
            end.phases = 0x4;
            end.x = pinchX_;
            end.y = pinchY_;
            driver_.gesture(end);
        }
        break;
    }
    case SDL_MULTIGESTURE: {
        // Two or more fingers pinching: a zoom gesture at their centre,
        // scaled by the change of their spread.
        GestureEventData g;
        g.kind = GestureKind::Zoom;
        g.phases = pinching_ ? 0x1 : 0x2;
        pinchX_ = g.x = e.mgesture.x * driver_.width();
        pinchY_ = g.y = e.mgesture.y * driver_.height();
        g.scaleX = g.scaleY = 1.0f + e.mgesture.dDist;
        g.rotation = e.mgesture.dTheta * 57.29578f;
        pinching_ = true;
        driver_.gesture(g);
        break;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        // Letting Ctrl go ends its zoom.
        if (e.type == SDL_KEYUP && (e.key.keysym.sym == SDLK_LCTRL || e.key.keysym.sym == SDLK_RCTRL))
            endWheelZoom();
        if (e.type == SDL_KEYDOWN) {
            uint16_t mod = e.key.keysym.mod;
            shortcutDown_ = (mod & (KMOD_CTRL | KMOD_GUI)) && !(mod & (KMOD_ALT | KMOD_MODE));
        }
        ZarvelKey key;
        if (!keyFromSdl(e.key.keysym, key))
            break;
        // Enter and Backspace of a StageText that edits are its own.
        if (e.type == SDL_KEYDOWN && key.isSpecial && driver_.stageTextKey(uint32_t(key.key)))
            break;
        if (e.type == SDL_KEYDOWN) {
            driver_.keyDown(key);
            // Characters are pressed by the text input that follows
            // (shifted and composed as typed); special keys and shortcuts
            // here.
            if (key.isSpecial || key.control || key.command)
                driver_.keyPress(key);
        } else {
            driver_.keyUp(key);
        }
        break;
    }
    case SDL_TEXTEDITING: {
        // The IME's composition so far goes to the StageText that edits,
        // else to the focused object (SDL counts the selection in
        // characters, the player in UTF-16 units).
        if (driver_.stageTextCompose(e.edit.text))
            break;
        int32_t from = e.edit.start, to = e.edit.start + std::max<int32_t>(e.edit.length, 0);
        int32_t units = 0, characters = 0, unitsFrom = 0, unitsTo = 0;
        const auto* text = reinterpret_cast<const uint8_t*>(e.edit.text);
        size_t left = std::strlen(e.edit.text);
        uint32_t c = 0;
        while (true) {
            if (characters == from)
                unitsFrom = units;
            if (characters == to)
                unitsTo = units;
            int n = left ? decodeUtf8Sequence(text, left, &c, Utf8LongForms::Allow) : 0;
            if (!n)
                break;
            units += c > 0xffff ? 2 : 1;
            ++characters;
            text += n;
            left -= size_t(n);
        }
        if (from > characters)
            unitsFrom = units;
        if (to > characters)
            unitsTo = units;
        composing_ = e.edit.text[0] != 0;
        driver_.composeText(e.edit.text, unitsFrom, unitsTo);
        break;
    }
    case SDL_TEXTINPUT: {
        // What a StageText that edits is typed; the end of a composition
        // the focused object was shown; nothing for a shortcut's key;
        // otherwise one press per character (a malformed sequence ends it).
        if (driver_.stageTextType(e.text.text))
            break;
        if (composing_) {
            composing_ = false;
            driver_.commitComposition(e.text.text);
            break;
        }
        if (shortcutDown_)
            break;
        const auto* text = reinterpret_cast<const uint8_t*>(e.text.text);
        size_t left = std::strlen(e.text.text);
        uint32_t c = 0;
        while (int n = left ? decodeUtf8Sequence(text, left, &c, Utf8LongForms::Allow) : 0) {
            ZarvelKey key;
            key.key = int32_t(c);
            driver_.keyPress(key);
            text += n;
            left -= size_t(n);
        }
        break;
    }
    case SDL_WINDOWEVENT:
        switch (e.window.event) {
        case SDL_WINDOWEVENT_FOCUS_GAINED: {
            driver_.setFocused(true);
            // Modifiers may have changed while another window had the
            // keyboard.
            SDL_Keymod mod = sdl_->GetModState();
            KeyModifiers held;
            held.shift = mod & KMOD_SHIFT;
            held.control = mod & KMOD_CTRL;
            held.alternate = mod & KMOD_ALT;
            held.command = mod & KMOD_GUI;
            driver_.setModifiers(held);
            break;
        }
        case SDL_WINDOWEVENT_FOCUS_LOST:
            // Another window in front: the application is told, and plays
            // on. Ctrl's release goes to that window: its zoom ends here.
            endWheelZoom();
            driver_.setFocused(false);
            break;
        case SDL_WINDOWEVENT_MINIMIZED:
        case SDL_WINDOWEVENT_HIDDEN:
            // The desktop's background: the player pauses until the window
            // shows again.
            driver_.setActive(false);
            break;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_SHOWN:
            driver_.setActive(true);
            break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            // The player lays the stage out in the new window (the driver
            // fits it to the picture's limit).
            setWindowSize(e.window.data1, e.window.data2);
            driver_.resize(e.window.data1, e.window.data2);
            break;
        default:
            break;
        }
        break;
    default:
        break;
    }
    return true;
}

void DesktopInput::followPointerLock() {
    bool locked = driver_.mouseLocked();
    if (locked == lockedPointer_)
        return;
    lockedPointer_ = locked;
    int mx = 0, my = 0;
    sdl_->GetMouseState(&mx, &my);
    lockedX_ = toDriverX(mx);
    lockedY_ = toDriverY(my);
    sdl_->SetRelativeMouseMode(locked ? SDL_TRUE : SDL_FALSE);
}

}  // namespace tuvo

// StageWebView on Linux: a WebKitGTK web view in an offscreen window of the
// viewport's size, whose picture the player draws over the stage (the
// placeholder sprite shows the latest copy of the window's surface) and to
// which it forwards its pointer and, while the view has the focus, its
// keys.
//
// The engine reports from inside GLib's dispatch, outside the player: each
// report is queued, and the player delivers the queue inside itself before
// each tick (LinuxWebViews::deliver). A navigation the page starts waits for
// its decision until then: script's locationChanging may prevent it. Loads
// the view starts itself (loadURL, loadString, reload, history) report no
// locationChanging. A string load has the base URI about:blank (no made-up
// origin) and location then reads "about:blank". URLs of schemes other than
// http, https, file, data, javascript and about load nothing: error 3229.
// The engine's inspector is there only in the runtime's debug mode.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "player/core/StageWebViewPlatform.h"

namespace tuvo {

class LinuxWebView;

// The live web views of a player. Shared by the player and its views: a
// view may outlive the player (the collector's last sweep finalizes its
// StageWebView).
class LinuxWebViews {
public:
    // Delivers every view's queued reports and takes its latest picture;
    // inside the player, on the engine's thread.
    void deliver();
    bool holds(const LinuxWebView* view) const;
    void add(LinuxWebView* view) { live_.push_back(view); }
    void remove(const LinuxWebView* view);
    bool empty() const { return live_.empty(); }

private:
    std::vector<LinuxWebView*> live_;
};

class LinuxWebView final : public StageWebViewPlatform {
public:
    // A new view, or null when the engine does not run on this thread.
    static LinuxWebView* create(StageWebViewListener* listener, bool mediaRequiresUserAction, bool debugMode,
                                std::shared_ptr<LinuxWebViews> views);
    ~LinuxWebView() override;

    // ---- StageWebViewPlatform ----
    void stop() override;
    void reload() override;
    std::optional<std::u16string> location() const override;
    std::optional<std::u16string> title() const override;
    bool isHistoryBackEnabled() const override;
    void historyBack() override;
    bool isHistoryForwardEnabled() const override;
    void historyForward() override;
    void loadURL(const std::u16string& url) override;
    void loadString(const std::u16string& text, const std::u16string& mimeType) override;
    void assignFocus(int32_t direction) override;
    void viewportChanged() override;
    void attachToStage(StageAccess* stage) override;
    void detachFromStage(StageAccess* stage) override;
    void nativeFocusOut() override;
    bool drawViewPortToBitmapData(uint8_t* pixels, int32_t width, int32_t height, int32_t rowBytes) override;
    bool mediaPlaybackRequiresUserAction() const override { return mediaRequiresUserAction_; }
    uint32_t pictureRevision() const override;
    void pointerInput(PointerKind kind, double x, double y, int32_t button, int32_t wheelDelta) override;
    void keyInput(bool down, uint32_t keyCode, uint32_t charCode, uint32_t modifiers) override;
    void release() override;

    // The scheme table: whether a URL of this scheme may load (case
    // insensitive; a URL without a scheme is a path).
    static bool isSupportedScheme(const std::string& url);

    // ---- what the engine's signals do (public for the C callbacks) ----
    struct Native;
    struct Report;
    void queue(Report report);
    // The reports script hears on the next delivery: a navigation the page
    // asks for (with the engine's decision, kept until script answers; null
    // when the view opens the page itself), the new location, the end of a
    // load, a failed load, and a URL whose scheme may not load (3229).
    void reportLocationChanging(const std::string& uri, void* decision);
    void reportLocationChange();
    void reportLoadComplete();
    void reportLoadError(const std::string& message);
    void reportUnsupportedProtocol(const std::string& uri);
    // A navigation the engine asks about: true when the decision is taken
    // (kept for the player, or refused at once).
    bool decideNavigation(void* decision, const std::string& uri);
    // A page asked for another window: there are none, so the page asked
    // for opens here once script's "locationChanging" lets it.
    void openHere(const std::string& uri);
    void loadEvent(int32_t event);
    void loadFailed(const std::string& uri, const std::string& message, bool cancelled);
    void damaged() { dirty_ = true; }
    // The page's title as its document had it when its load finished: the
    // load completes with it.
    void finishedWithTitle(uint32_t load, const char* title);
    // Inside the player: the reports so far, and the latest picture.
    // False when a report's listener deleted this view.
    bool deliver();

private:
    LinuxWebView(StageWebViewListener* listener, bool mediaRequiresUserAction, std::shared_ptr<LinuxWebViews> views);
    void beginOwnNavigation();
    void takePicture();
    void sizeToViewport();
    enum class FocusMove { Out, In };
    void sendFocus(FocusMove move);

    std::unique_ptr<Native> native_;
    std::shared_ptr<LinuxWebViews> views_;
    std::vector<Report> reports_;
    // The page's picture: premultiplied B G R A, width x height.
    std::vector<uint8_t> picture_;
    int32_t pictureWidth_ = 0;
    int32_t pictureHeight_ = 0;
    uint32_t revision_ = 0;
    std::string lastRequested_;
    // The engine hands the page's title over only after the load's end: the
    // title read from the document then stands for it until it does.
    std::string finishedTitle_;
    // Counts the loads started: a late answer of an earlier load is dropped.
    uint32_t loadSerial_ = 0;
    uint32_t buttonsHeld_ = 0;
    bool mediaRequiresUserAction_;
    bool ownNavigation_ = false;
    bool loading_ = false;
    bool loadFailed_ = false;
    bool attached_ = false;
    bool focused_ = false;
    bool dirty_ = false;
};

}  // namespace tuvo

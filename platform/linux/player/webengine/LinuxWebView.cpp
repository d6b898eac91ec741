/*
 * Hosts a WebKitGTK page in an offscreen GTK window and carries events between it and a listener.
 * Engine signals arrive through C callbacks that get the view as their user data; they change its
 * load state and append to reports_, and the listener is called only from deliver. The load flags,
 * loadSerial_ and lastRequested_ tie the two sides together: they decide what location and title
 * answer and which late answers still count. Damage and size changes only set dirty_; the next
 * deliver copies the surface into picture_, which drawing then reads. After release the native
 * pointers are null, so the methods that use them test for that first.
 */
#include "platform/linux/player/webengine/LinuxWebView.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <utility>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "platform/linux/player/webengine/WebKitEngine.h"
#include "vm/core/UtfConversions.h"

namespace tuvo {

namespace {

// The size of a view before script gives it a viewport (the engine needs
// some size to lay a page out).
constexpr int32_t kInitialSize = 256;
// The id that goes with an error for a scheme that may not load. Errors of the engine itself are
// reported with id 0.
constexpr int32_t kUnsupportedProtocol = 3229;
// A view is never made larger than this, whatever its viewport.
constexpr int32_t kLargestSide = 8192;

// Two passes: the call with a null buffer gives the byte count, the second fills a string of just
// that size. One UTF-16 unit can take several bytes: "é" is one unit and two bytes.
std::string utf8(const std::u16string& s) {
    std::string out(size_t(utf16ToUtf8(s.data(), s.size(), nullptr, 0)), '\0');
    utf16ToUtf8(s.data(), s.size(), reinterpret_cast<uint8_t*>(out.data()), out.size());
    return out;
}

// The way back for text from the engine, with the same two passes. Null gives an empty string, so
// results of the C API can be passed without a test. Both passes must use the same decoding mode,
// or the measured size would not fit what is written.
std::u16string utf16(const char* s) {
    if (!s)
        return {};
    size_t n = std::strlen(s);
    auto* bytes = reinterpret_cast<const uint8_t*>(s);
    std::u16string out(size_t(utf8ToUtf16(bytes, n, nullptr, 0, TextDecoding::Lenient)), u'\0');
    utf8ToUtf16(bytes, n, out.data(), out.size(), TextDecoding::Lenient);
    return out;
}

std::string lower(std::string s) {
    for (char& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The scheme of a URL: the text before its first ":" when that is a
// scheme's name (a letter, then letters, digits, "+", "-" or "."; shorter
// than 32 characters); empty for none.
std::string schemeOf(const std::string& url) {
    size_t colon = url.find(':');
    if (colon == std::string::npos || colon == 0 || colon >= 32 || !std::isalpha(static_cast<unsigned char>(url[0])))
        return {};
    for (size_t i = 1; i < colon; ++i) {
        char c = url[i];
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.')
            return {};
    }
    return lower(url.substr(0, colon));
}

// The GDK key of a player key: the keys without a character by their key
// code, the others by their character.
guint keyvalOf(uint32_t keyCode, uint32_t charCode) {
    // These key codes are matched before the character is looked at, so a Return that comes with
    // character 13 is still the Return key.
    switch (keyCode) {
    case 8: return GDK_KEY_BackSpace;
    case 9: return GDK_KEY_Tab;
    case 13: return GDK_KEY_Return;
    case 27: return GDK_KEY_Escape;
    case 33: return GDK_KEY_Page_Up;
    case 34: return GDK_KEY_Page_Down;
    case 35: return GDK_KEY_End;
    case 36: return GDK_KEY_Home;
    case 37: return GDK_KEY_Left;
    case 38: return GDK_KEY_Up;
    case 39: return GDK_KEY_Right;
    case 40: return GDK_KEY_Down;
    case 46: return GDK_KEY_Delete;
    case 16: return GDK_KEY_Shift_L;
    case 17: return GDK_KEY_Control_L;
    case 18: return GDK_KEY_Alt_L;
    default: break;
    }
    // Characters below 32 are control codes and name no key, so they fall through to the key code.
    if (charCode >= 32)
        return gdk_unicode_to_keyval(charCode);
    // Letters and digits pressed without a printable character. Key code 67 with character 3 gives
    // 67 + 32 = 99, the key "c"; the Shift state travels separately in the event's modifiers.
    if ((keyCode >= 'A' && keyCode <= 'Z') || (keyCode >= '0' && keyCode <= '9'))
        return gdk_unicode_to_keyval(keyCode >= 'A' ? keyCode + ('a' - 'A') : keyCode);
    // Tells keyInput that there is no key to send; it then drops the input.
    return GDK_KEY_VoidSymbol;
}

GdkModifierType modifiersOf(uint32_t modifiers) {
    guint state = 0;
    if (modifiers & kWebViewShift)
        state |= GDK_SHIFT_MASK;
    if (modifiers & kWebViewControl)
        state |= GDK_CONTROL_MASK;
    if (modifiers & kWebViewAlt)
        state |= GDK_MOD1_MASK;
    return GdkModifierType(state);
}

}  // namespace

// ---- the queue of reports ----

struct LinuxWebView::Report {
    // What text and id hold depends on the kind: LocationChanging carries the URL in text, Error a
    // message in text and its number in id, and the focus kinds a direction in id. LocationChange
    // and Complete carry neither.
    enum class Kind { LocationChanging, LocationChange, Complete, Error, FocusIn, FocusOut };
    Kind kind;
    std::u16string text;
    int32_t id = 0;
    // A navigation waiting for script's answer (a reference of ours).
    WebKitPolicyDecision* decision = nullptr;
};

// A decision nobody will answer any more is refused.
static void refuse(LinuxWebView::Report& r) {
    // Clearing the pointer makes a second call harmless, so a report that was already answered can
    // be passed here again. Each decision must be answered and unreferenced exactly once.
    if (r.decision) {
        webkit_policy_decision_ignore(r.decision);
        g_object_unref(r.decision);
        r.decision = nullptr;
    }
}

// Keeps the GTK and WebKit types out of the header, which only declares the name. window and view
// are set together in create and cleared together in release, so a test of either one tells
// whether the view is still usable.
struct LinuxWebView::Native {
    GtkWidget* window = nullptr;
    WebKitWebView* view = nullptr;
    // Cancels the engine's answers still due to this view when it goes.
    GCancellable* pending = nullptr;
};

// ---- the engine's signals ----

namespace {

// The pointer is the one create connected the signals with. It stays valid for the callbacks
// because release disconnects them before the object goes.
LinuxWebView* viewOf(gpointer data) { return static_cast<LinuxWebView*>(data); }

gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer data) {
    // FALSE leaves other questions, such as the one about a response, to the engine's default
    // answer.
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
        return FALSE;
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    WebKitURIRequest* request = action ? webkit_navigation_action_get_request(action) : nullptr;
    const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        // Refused at once, since no second window is ever made; only the URL goes on, to be asked
        // about as a navigation of this view.
        webkit_policy_decision_ignore(decision);
        if (uri)
            viewOf(data)->openHere(uri);
        return TRUE;
    }
    // TRUE tells the engine that the answer is taken care of, even when it comes later; FALSE lets
    // the default policy go on with the load.
    return viewOf(data)->decideNavigation(decision, uri ? uri : "") ? TRUE : FALSE;
}

void onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data) { viewOf(data)->loadEvent(int32_t(event)); }

gboolean onLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer data) {
    // A load that was stopped, or replaced by another, is no failure.
    bool cancelled = g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
                     g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE);
    viewOf(data)->loadFailed(uri ? uri : "", error ? error->message : "", cancelled);
    // No error page: the view keeps what it showed.
    return TRUE;
}

void onWebProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) {
    // An empty URL leaves lastRequested_ as it was, so location then answers the last URL asked
    // for.
    viewOf(data)->loadFailed("", "The web page's process ended.", false);
}

// What the view asks of a finished page's document: its title, and the
// load it was asked for.
struct TitleQuestion {
    // A plain pointer that does not keep the view alive. It may be followed only when the question
    // was not cancelled, because release cancels the questions still open.
    LinuxWebView* view;
    uint32_t load;
};

// Runs once for each question, cancelled or not, and so is the place that frees it.
void onTitleRead(GObject* source, GAsyncResult* result, gpointer data) {
    auto* q = static_cast<TitleQuestion*>(data);
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
    // A cancelled question's view is gone.
    if (!g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
        // A script error or a title that is no string gives an empty title; the load must still
        // complete.
        gchar* text = value && jsc_value_is_string(value) ? jsc_value_to_string(value) : nullptr;
        q->view->finishedWithTitle(q->load, text ? text : "");
        g_free(text);
    }
    if (value)
        g_object_unref(value);
    g_clear_error(&error);
    delete q;
}

gboolean onDamage(GtkWidget*, GdkEvent*, gpointer data) {
    // Only marks the picture as old. However many damage events come between two deliveries, the
    // surface is copied at most once.
    viewOf(data)->damaged();
    return FALSE;
}

}  // namespace

// ---- the registry ----

void LinuxWebViews::deliver() {
    // A report's listener may dispose or delete any view: each is looked
    // up again before it delivers.
    std::vector<LinuxWebView*> views = live_;
    // Walks a copy because listeners can change live_ during the loop. A view added meanwhile
    // waits for the next delivery.
    for (LinuxWebView* v : views)
        if (holds(v))
            v->deliver();
}

// Compares addresses and never follows the pointer, so deliver can ask about a view that a
// listener has just deleted.
bool LinuxWebViews::holds(const LinuxWebView* view) const {
    return std::find(live_.begin(), live_.end(), view) != live_.end();
}

// Only forgets the pointer; the list does not own its views. A view that is not in the list
// changes nothing.
void LinuxWebViews::remove(const LinuxWebView* view) {
    live_.erase(std::remove(live_.begin(), live_.end(), view), live_.end());
}

// ---- the view ----

LinuxWebView* LinuxWebView::create(StageWebViewListener* listener, bool mediaRequiresUserAction, bool debugMode,
                                   std::shared_ptr<LinuxWebViews> views) {
    // Checked before anything is made: GTK and WebKit objects may only be created once the engine
    // runs on this thread.
    if (!WebKitEngine::start() || !views)
        return nullptr;
    auto* made = new LinuxWebView(listener, mediaRequiresUserAction, std::move(views));
    Native& n = *made->native_;
    n.window = gtk_offscreen_window_new();
    n.view = WEBKIT_WEB_VIEW(webkit_web_view_new());
    n.pending = g_cancellable_new();
    WebKitSettings* settings = webkit_web_view_get_settings(n.view);
    webkit_settings_set_media_playback_requires_user_gesture(settings, mediaRequiresUserAction);
    webkit_settings_set_enable_developer_extras(settings, debugMode);
    // Script of the page opens no windows by itself.
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    gtk_widget_set_size_request(GTK_WIDGET(n.view), kInitialSize, kInitialSize);
    // The web view is created with a floating reference, which the container takes over. From here
    // on destroying the window destroys the view too.
    gtk_container_add(GTK_CONTAINER(n.window), GTK_WIDGET(n.view));
    // All handlers get the same user data, which is what lets release remove them with one call
    // for each object.
    g_signal_connect(n.view, "decide-policy", G_CALLBACK(onDecidePolicy), made);
    g_signal_connect(n.view, "load-changed", G_CALLBACK(onLoadChanged), made);
    g_signal_connect(n.view, "load-failed", G_CALLBACK(onLoadFailed), made);
    g_signal_connect(n.view, "web-process-terminated", G_CALLBACK(onWebProcessTerminated), made);
    g_signal_connect(n.window, "damage-event", G_CALLBACK(onDamage), made);
    gtk_widget_show_all(n.window);
    return made;
}

LinuxWebView::LinuxWebView(StageWebViewListener* listener, bool mediaRequiresUserAction,
                           std::shared_ptr<LinuxWebViews> views)
    : StageWebViewPlatform(listener),
      native_(std::make_unique<Native>()),
      views_(std::move(views)),
      mediaRequiresUserAction_(mediaRequiresUserAction) {
    // A view is listed from its construction to its destructor. A released view therefore stays in
    // the list, and deliver has to cope with one.
    views_->add(this);
}

LinuxWebView::~LinuxWebView() {
    // Out of the list first, so that a deliver further up the call stack finds the view gone and
    // touches no member again.
    views_->remove(this);
    release();
}

// Gives back everything of the engine's. Each part is tested and then cleared, so the destructor
// can call this again after an explicit release.
void LinuxWebView::release() {
    // Navigations still waiting are refused while the web view exists, as no delivery will answer
    // them now.
    for (Report& r : reports_)
        refuse(r);
    reports_.clear();
    if (native_->pending) {
        // The callbacks of open title questions still run later, perhaps after this object is
        // deleted. The cancelled error is what keeps them from following their pointer to it.
        g_cancellable_cancel(native_->pending);
        g_object_unref(native_->pending);
        native_->pending = nullptr;
    }
    if (native_->window) {
        // Before stopping the load: stopping can raise load signals, which must not queue new
        // reports on a view that is going.
        g_signal_handlers_disconnect_by_data(native_->view, this);
        g_signal_handlers_disconnect_by_data(native_->window, this);
        webkit_web_view_stop_loading(native_->view);
        // The window holds the view's only reference.
        gtk_widget_destroy(native_->window);
        native_->window = nullptr;
        native_->view = nullptr;
    }
    picture_.clear();
    pictureWidth_ = pictureHeight_ = 0;
    attached_ = false;
}

bool LinuxWebView::isSupportedScheme(const std::string& url) {
    if (!url.empty() && url[0] == '/')
        return true;
    std::string scheme = schemeOf(url);
    for (const char* s : {"http", "https", "file", "data", "javascript", "about"})
        if (scheme == s)
            return true;
    return false;
}

void LinuxWebView::queue(Report report) { reports_.push_back(std::move(report)); }

// Must come right before the call that starts the load. The flag is used up by the next policy
// question, which decideNavigation then lets through without asking the listener.
void LinuxWebView::beginOwnNavigation() {
    if (!native_->view)
        return;
    // Stops the old load before the flag is set, so the flag stands for the load that follows.
    webkit_web_view_stop_loading(native_->view);
    loadFailed_ = false;
    ownNavigation_ = true;
}

void LinuxWebView::stop() {
    if (native_->view)
        webkit_web_view_stop_loading(native_->view);
    // With no load of the view's own to come, a flag left set would let the page's next navigation
    // pass unasked.
    ownNavigation_ = false;
}

void LinuxWebView::reload() {
    if (!native_->view)
        return;
    beginOwnNavigation();
    webkit_web_view_reload(native_->view);
}

void LinuxWebView::historyBack() {
    // The test comes before beginOwnNavigation: without a history entry nothing would load and the
    // flag would wait for some later navigation.
    if (!native_->view || !webkit_web_view_can_go_back(native_->view))
        return;
    beginOwnNavigation();
    webkit_web_view_go_back(native_->view);
}

void LinuxWebView::historyForward() {
    if (!native_->view || !webkit_web_view_can_go_forward(native_->view))
        return;
    beginOwnNavigation();
    webkit_web_view_go_forward(native_->view);
}

bool LinuxWebView::isHistoryBackEnabled() const {
    return native_->view && webkit_web_view_can_go_back(native_->view);
}

bool LinuxWebView::isHistoryForwardEnabled() const {
    return native_->view && webkit_web_view_can_go_forward(native_->view);
}

std::optional<std::u16string> LinuxWebView::location() const {
    // No value means that the view was released; an empty page still has a location.
    if (!native_->view)
        return std::nullopt;
    // A failed load answers the URL that failed; a page, its own.
    if (loadFailed_ && !lastRequested_.empty())
        return utf16(lastRequested_.c_str());
    // Null or empty before the first load, which reads as about:blank.
    const char* uri = webkit_web_view_get_uri(native_->view);
    return uri && *uri ? utf16(uri) : std::u16string(u"about:blank");
}

std::optional<std::u16string> LinuxWebView::title() const {
    if (!native_->view)
        return std::nullopt;
    // While a page loads, or after a failure, the engine may still hold the previous page's title,
    // so the answer is empty.
    if (loading_ || loadFailed_)
        return std::u16string();
    const char* title = webkit_web_view_get_title(native_->view);
    // The engine's title wins once there is one, so later changes by the page show; until then the
    // title read at the load's end stands in.
    return utf16(title && *title ? title : finishedTitle_.c_str());
}

void LinuxWebView::loadURL(const std::u16string& url) {
    if (!native_->view)
        return;
    std::string text = utf8(url);
    if (!isSupportedScheme(text)) {
        // Kept although nothing loads, so that location answers the refused URL together with
        // loadFailed_.
        lastRequested_ = text;
        loadFailed_ = true;
        reportUnsupportedProtocol(text);
        return;
    }
    // Runs in the current page and is no load: lastRequested_ and the own-navigation flag stay as
    // they are. A navigation that the script starts is therefore asked about like any other of the
    // page.
    if (schemeOf(text) == "javascript") {
        // The whole URL runs in the page (its scheme reads as a label).
        webkit_web_view_evaluate_javascript(native_->view, text.c_str(), gssize(text.size()), nullptr, nullptr,
                                            nullptr, nullptr, nullptr);
        return;
    }
    if (text[0] == '/') {
        gchar* uri = g_filename_to_uri(text.c_str(), nullptr, nullptr);
        text = uri ? uri : text;
        g_free(uri);
    }
    beginOwnNavigation();
    lastRequested_ = text;
    webkit_web_view_load_uri(native_->view, text.c_str());
}

// Takes over the caller's reference to the decision. From here the report owns it until deliver
// answers it or refuse drops it.
void LinuxWebView::reportLocationChanging(const std::string& uri, void* decision) {
    queue(Report{Report::Kind::LocationChanging, utf16(uri.c_str()), 0, static_cast<WebKitPolicyDecision*>(decision)});
}

void LinuxWebView::reportLocationChange() { queue(Report{Report::Kind::LocationChange, {}, 0, nullptr}); }

void LinuxWebView::reportLoadComplete() { queue(Report{Report::Kind::Complete, {}, 0, nullptr}); }

void LinuxWebView::reportLoadError(const std::string& message) {
    queue(Report{Report::Kind::Error, utf16(message.c_str()), 0, nullptr});
}

void LinuxWebView::reportUnsupportedProtocol(const std::string& uri) {
    queue(Report{Report::Kind::Error, u"The protocol is not supported.: " + utf16(uri.c_str()), kUnsupportedProtocol,
                 nullptr});
}

void LinuxWebView::loadString(const std::u16string& text, const std::u16string& mimeType) {
    if (!native_->view)
        return;
    beginOwnNavigation();
    // The same as the base URI given below, so location reads about:blank even if the load fails.
    lastRequested_ = "about:blank";
    std::string content = utf8(text);
    std::string mime = lower(utf8(mimeType));
    // XHTML must go in as bytes with its type, because load_html would parse it as HTML. Every
    // other type takes the HTML way.
    if (mime == "application/xhtml+xml") {
        GBytes* bytes = g_bytes_new(content.data(), content.size());
        webkit_web_view_load_bytes(native_->view, bytes, mime.c_str(), "utf-8", "about:blank");
        g_bytes_unref(bytes);
    } else {
        webkit_web_view_load_html(native_->view, content.c_str(), "about:blank");
    }
}

bool LinuxWebView::decideNavigation(void* decision, const std::string& uri) {
    // The flag covers one question only. Returning false leaves the decision to the engine's
    // default.
    if (ownNavigation_) {
        ownNavigation_ = false;
        return false;
    }
    auto* d = static_cast<WebKitPolicyDecision*>(decision);
    if (!isSupportedScheme(uri)) {
        webkit_policy_decision_ignore(d);
        reportUnsupportedProtocol(uri);
        return true;
    }
    // The engine's own reference may end with the signal; the added one keeps the decision open
    // until the listener has answered.
    reportLocationChanging(uri, WEBKIT_POLICY_DECISION(g_object_ref(d)));
    return true;
}

void LinuxWebView::openHere(const std::string& uri) {
    if (!isSupportedScheme(uri)) {
        reportUnsupportedProtocol(uri);
        return;
    }
    // No decision: the view loads it itself when script lets it.
    reportLocationChanging(uri, nullptr);
}

// The event comes as a plain integer, so the header needs no WebKit type.
void LinuxWebView::loadEvent(int32_t event) {
    switch (WebKitLoadEvent(event)) {
    case WEBKIT_LOAD_STARTED:
        loading_ = true;
        loadFailed_ = false;
        finishedTitle_.clear();
        // Makes every title question of an earlier load out of date.
        loadSerial_ += 1;
        break;
    case WEBKIT_LOAD_COMMITTED:
        reportLocationChange();
        break;
    case WEBKIT_LOAD_FINISHED: {
        loading_ = false;
        dirty_ = true;
        // After an error the engine still reports the load as finished. Leaving here means that a
        // load gives an error or a completion, not both.
        if (loadFailed_)
            break;
        // "complete" waits for the document's title (its answer comes in
        // order after what the page sent before).
        static const char kTitle[] = "document.title";
        // The question belongs to onTitleRead, which deletes it. The -1 says that the script ends
        // at its null character, and the cancellable ties the question to the life of the view.
        webkit_web_view_evaluate_javascript(native_->view, kTitle, -1, nullptr, nullptr, native_->pending,
                                            &onTitleRead, new TitleQuestion{this, loadSerial_});
        break;
    }
    default:
        break;
    }
}

void LinuxWebView::finishedWithTitle(uint32_t load, const char* title) {
    // A load started since makes its own report.
    if (load != loadSerial_ || loading_ || loadFailed_)
        return;
    // Set before the report is queued, so a listener that reads title on completion already gets
    // it. As an example of the test above: load 3 asks its question, load 4 starts, and the answer
    // with 3 no longer matches loadSerial_ 4 and is dropped.
    finishedTitle_ = title;
    reportLoadComplete();
}

void LinuxWebView::loadFailed(const std::string& uri, const std::string& message, bool cancelled) {
    // A cancelled load leaves all state alone, as it may belong to the page that was just
    // replaced.
    if (cancelled)
        return;
    loadFailed_ = true;
    if (!uri.empty())
        lastRequested_ = uri;
    reportLoadError(message);
}

bool LinuxWebView::deliver() {
    // Before any listener runs, because a listener may delete this view.
    takePicture();
    // The batch is a local, so it outlives the view. Reports that listeners cause meanwhile go
    // into the emptied reports_ and wait for the next delivery.
    std::vector<Report> due = std::move(reports_);
    reports_.clear();
    // A reference of its own: if a listener deletes the view, views_ goes with it, but the list
    // must still answer holds.
    std::shared_ptr<LinuxWebViews> views = views_;
    size_t i = 0;
    for (; i < due.size(); ++i) {
        // A listener may have disposed this view, or let it be deleted.
        if (!views->holds(this) || !listener_)
            break;
        Report& r = due[i];
        switch (r.kind) {
        case Report::Kind::LocationChanging: {
            bool prevented = listener_->locationChanging(r.text);
            // The order matters: native_ may be read only when the view is still held. The report
            // is local, so its decision can be refused even after the view is deleted.
            if (!views->holds(this) || !native_->view) {
                refuse(r);
                break;
            }
            if (prevented) {
                refuse(r);
            } else if (r.decision) {
                lastRequested_ = utf8(r.text);
                // The engine goes on with the navigation it had paused; then our reference is
                // given back.
                webkit_policy_decision_use(r.decision);
                g_object_unref(r.decision);
                r.decision = nullptr;
            } else {
                // A window the page asked for: its page loads here, asked
                // already.
                beginOwnNavigation();
                lastRequested_ = utf8(r.text);
                webkit_web_view_load_uri(native_->view, lastRequested_.c_str());
            }
            break;
        }
        case Report::Kind::LocationChange: listener_->locationChange(); break;
        case Report::Kind::Complete: listener_->complete(); break;
        case Report::Kind::Error: listener_->error(r.text, r.id); break;
        case Report::Kind::FocusIn: listener_->focusIn(r.id); break;
        case Report::Kind::FocusOut: listener_->focusOut(r.id); break;
        }
    }
    // After an early end, the report at i was not handled yet either. Its decision and all later
    // ones are refused, so none is left open or leaks.
    for (; i < due.size(); ++i)
        refuse(due[i]);
    return views->holds(this);
}

// ---- placement and picture ----

void LinuxWebView::sizeToViewport() {
    if (!native_->window)
        return;
    // GTK needs at least one pixel each way. A side of 0 becomes 1 and one of 10000 becomes 8192.
    int32_t w = std::clamp(viewPort.xmax - viewPort.xmin, 1, kLargestSide);
    int32_t h = std::clamp(viewPort.ymax - viewPort.ymin, 1, kLargestSide);
    gtk_widget_set_size_request(GTK_WIDGET(native_->view), w, h);
    gtk_window_resize(GTK_WINDOW(native_->window), w, h);
    dirty_ = true;
}

void LinuxWebView::viewportChanged() { sizeToViewport(); }

void LinuxWebView::attachToStage(StageAccess*) {
    // A released view has no window and cannot be attached again. The sizing that follows also
    // sets dirty_, so a new copy is taken once the layout fits.
    attached_ = native_->window != nullptr;
    sizeToViewport();
}

void LinuxWebView::detachFromStage(StageAccess*) { attached_ = false; }

// 0 means that there is nothing to draw. Detaching keeps the old picture and only hides it here.
uint32_t LinuxWebView::pictureRevision() const { return attached_ && !picture_.empty() ? revision_ : 0; }

void LinuxWebView::takePicture() {
    if (!dirty_ || !attached_ || !native_->window)
        return;
    // An empty viewport keeps dirty_ set, so the copy is made once there is an area to show.
    int32_t w = viewPort.xmax - viewPort.xmin, h = viewPort.ymax - viewPort.ymin;
    if (w <= 0 || h <= 0)
        return;
    // The window takes the viewport's size when GTK lays it out next: until
    // then the picture waits.
    GtkAllocation shown;
    gtk_widget_get_allocation(GTK_WIDGET(native_->view), &shown);
    // The same limit as in sizeToViewport, or a viewport wider than 8192 would never match and
    // never get a picture.
    if (shown.width != std::min(w, kLargestSide) || shown.height != std::min(h, kLargestSide))
        return;
    // The surface belongs to the window and is not destroyed here.
    cairo_surface_t* surface = gtk_offscreen_window_get_surface(GTK_OFFSCREEN_WINDOW(native_->window));
    if (!surface)
        return;
    w = shown.width, h = shown.height;
    // A buffer of its own, so a failed copy leaves the previous picture whole. 800 x 600 takes
    // 1,920,000 bytes.
    std::vector<uint8_t> pixels(size_t(w) * size_t(h) * 4, 0);
    cairo_surface_t* target =
        cairo_image_surface_create_for_data(pixels.data(), CAIRO_FORMAT_ARGB32, w, h, w * 4);
    cairo_t* cr = cairo_create(target);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, surface, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    // Cairo may hold back drawing; the flush makes sure that the bytes are in the buffer before
    // they are used.
    cairo_surface_flush(target);
    bool drew = cairo_surface_status(target) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(target);
    if (!drew)
        return;
    picture_ = std::move(pixels);
    pictureWidth_ = w;
    pictureHeight_ = h;
    // Cleared only after a successful copy; each early return above leaves it set, and the next
    // delivery tries again.
    dirty_ = false;
    // Never 0 (that reads "no picture").
    revision_ = revision_ + 1 == 0 ? 1 : revision_ + 1;
}

bool LinuxWebView::drawViewPortToBitmapData(uint8_t* pixels, int32_t width, int32_t height, int32_t rowBytes) {
    // Cairo writes only rows of its own stride, so rows with extra padding are turned down: a
    // width of 100 needs exactly 400 bytes a row.
    if (picture_.empty() || width <= 0 || height <= 0 || rowBytes < width * 4 ||
        rowBytes != cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, width))
        return false;
    cairo_surface_t* source = cairo_image_surface_create_for_data(picture_.data(), CAIRO_FORMAT_ARGB32, pictureWidth_,
                                                                  pictureHeight_, pictureWidth_ * 4);
    cairo_surface_t* target = cairo_image_surface_create_for_data(pixels, CAIRO_FORMAT_ARGB32, width, height, rowBytes);
    cairo_t* cr = cairo_create(target);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    // Stretches the whole picture over the target, each axis by itself: 800 x 600 into 400 x 150
    // scales by 0.5 and 0.25.
    cairo_scale(cr, double(width) / pictureWidth_, double(height) / pictureHeight_);
    cairo_set_source_surface(cr, source, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
    // The edges keep the page's colour when the picture is scaled.
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(target);
    bool drew = cairo_surface_status(target) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(target);
    cairo_surface_destroy(source);
    return drew;
}

// ---- focus and input ----

void LinuxWebView::sendFocus(FocusMove move) {
    const bool in = move == FocusMove::In;
    if (!native_->window)
        return;
    GdkWindow* window = gtk_widget_get_window(native_->window);
    if (!window)
        return;
    // The view has to be the window's focus widget, as keyInput sends its events to the window and
    // relies on it to pass them on.
    if (in)
        gtk_widget_grab_focus(GTK_WIDGET(native_->view));
    GdkEvent* e = gdk_event_new(GDK_FOCUS_CHANGE);
    // The event owns a reference to its window, which gdk_event_free gives back; without the added
    // one the window would lose a reference it still needs.
    e->focus_change.window = GDK_WINDOW(g_object_ref(window));
    e->focus_change.send_event = TRUE;
    e->focus_change.in = in ? TRUE : FALSE;
    // To the view alone: the offscreen window's own focus handling asks
    // the X server about a window it does not have.
    gtk_widget_send_focus_change(GTK_WIDGET(native_->view), e);
    gdk_event_free(e);
}

void LinuxWebView::assignFocus(int32_t direction) {
    if (!native_->view)
        return;
    // The engine is told each time, but the listener hears focusIn only when the view did not have
    // the focus yet.
    sendFocus(FocusMove::In);
    if (!focused_) {
        focused_ = true;
        queue(Report{Report::Kind::FocusIn, {}, direction, nullptr});
    }
}

void LinuxWebView::nativeFocusOut() {
    if (!focused_)
        return;
    // Cleared first, so keyInput stops at once; a second call reports nothing.
    focused_ = false;
    sendFocus(FocusMove::Out);
    queue(Report{Report::Kind::FocusOut, {}, kWebViewFocusNone, nullptr});
}

void LinuxWebView::pointerInput(PointerKind kind, double x, double y, int32_t button, int32_t wheelDelta) {
    if (!native_->view)
        return;
    GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(native_->view));
    GdkDisplay* display = window ? gdk_window_get_display(window) : nullptr;
    GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (!window || !pointer)
        return;
    // GDK's state tells what was held before the event. A first press of button 1 carries no mask;
    // the moves after it carry GDK_BUTTON1_MASK until the release, which still carries it.
    guint state = 0;
    if (buttonsHeld_ & 1)
        state |= GDK_BUTTON1_MASK;
    if (buttonsHeld_ & 4)
        state |= GDK_BUTTON3_MASK;
    GdkEvent* e = nullptr;
    switch (kind) {
    case PointerKind::Move:
        e = gdk_event_new(GDK_MOTION_NOTIFY);
        e->motion.x = x, e->motion.y = y, e->motion.x_root = x, e->motion.y_root = y;
        e->motion.state = state;
        break;
    case PointerKind::Down:
    case PointerKind::Up: {
        bool down = kind == PointerKind::Down;
        e = gdk_event_new(down ? GDK_BUTTON_PRESS : GDK_BUTTON_RELEASE);
        e->button.x = x, e->button.y = y, e->button.x_root = x, e->button.y_root = y;
        // Any button other than 3 counts as button 1. The bits 1 and 4 match the tests of
        // buttonsHeld_ above.
        e->button.button = guint(button == 3 ? 3 : 1);
        e->button.state = state;
        uint32_t bit = button == 3 ? 4u : 1u;
        buttonsHeld_ = down ? buttonsHeld_ | bit : buttonsHeld_ & ~bit;
        break;
    }
    case PointerKind::Wheel:
        if (wheelDelta == 0)
            return;
        e = gdk_event_new(GDK_SCROLL);
        e->scroll.x = x, e->scroll.y = y, e->scroll.x_root = x, e->scroll.y_root = y;
        // Only the sign is used: a delta of 3 and one of 120 both send one step up.
        e->scroll.direction = wheelDelta > 0 ? GDK_SCROLL_UP : GDK_SCROLL_DOWN;
        e->scroll.state = state;
        break;
    case PointerKind::Leave:
        e = gdk_event_new(GDK_LEAVE_NOTIFY);
        e->crossing.x = x, e->crossing.y = y, e->crossing.x_root = x, e->crossing.y_root = y;
        e->crossing.mode = GDK_CROSSING_NORMAL;
        e->crossing.detail = GDK_NOTIFY_ANCESTOR;
        break;
    }
    // As in sendFocus, the event needs its own reference to the window, which freeing it gives
    // back.
    e->any.window = GDK_WINDOW(g_object_ref(window));
    gdk_event_set_device(e, pointer);
    // Straight to the view: GTK's own dispatch would grab the pointer for
    // a press, which an offscreen window cannot take.
    gtk_widget_event(GTK_WIDGET(native_->view), e);
    gdk_event_free(e);
}

void LinuxWebView::keyInput(bool down, uint32_t keyCode, uint32_t charCode, uint32_t modifiers) {
    // Keys go to the page only while the view has the focus.
    if (!native_->window || !focused_)
        return;
    guint keyval = keyvalOf(keyCode, charCode);
    GdkWindow* window = gtk_widget_get_window(native_->window);
    GdkDisplay* display = window ? gdk_window_get_display(window) : nullptr;
    GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
    GdkDevice* keyboard = seat ? gdk_seat_get_keyboard(seat) : nullptr;
    if (keyval == GDK_KEY_VoidSymbol || !window || !keyboard)
        return;
    GdkEvent* e = gdk_event_new(down ? GDK_KEY_PRESS : GDK_KEY_RELEASE);
    e->key.window = GDK_WINDOW(g_object_ref(window));
    e->key.time = GDK_CURRENT_TIME;
    e->key.keyval = keyval;
    e->key.state = modifiersOf(modifiers);
    GdkKeymapKey* keys = nullptr;
    gint count = 0;
    // Looks up a physical key that gives this keyval and uses the first one found. When the keymap
    // has none, the event is still sent, with its keyval and no hardware code.
    if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), keyval, &keys, &count) && count > 0) {
        e->key.hardware_keycode = guint16(keys[0].keycode);
        e->key.group = guint8(keys[0].group);
    }
    g_free(keys);
    gdk_event_set_device(e, keyboard);
    // The window hands it to its focus widget, the view.
    gtk_widget_event(native_->window, e);
    gdk_event_free(e);
}

}  // namespace tuvo

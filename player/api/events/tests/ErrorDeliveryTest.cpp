// Error and status events delivered by the runtime: dispatched to listeners
// with their texts, and traced with the "Unhandled" text when nobody
// listens; an asynchronous error that is no object is carried, not fatal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player/api/display/tests/DisplayTestHost.h"
#include "player/api/events/ErrorDelivery.h"

namespace tuvo {
namespace {

using Lines = std::vector<std::string>;

// Adds a short way to describe an event to the display host; the tests call the native delivery
// functions directly with it.
class ErrorDelivery : public testing::DisplayTestHost {
protected:
    // Events are not cancelable unless a test asks for it, and then preventDefault in a listener
    // has no effect on the answer.
    EventKind kind(const char* type, bool cancelable = false) {
        EventKind k;
        k.type = name(type);
        k.cancelable = cancelable;
        return k;
    }
};

// Nine deliveries give seven lines: the status with level 'warning' and the net status with level
// 'status' leave no trace when nobody listens.
TEST_F(ErrorDelivery, UnheardErrorsAreTracedAndStatusOnlyAtLevelError) {
    run("Sprite.prototype.keep = [new EventDispatcher(), {level: 'error', code: 'NetStream.Play.StreamNotFound'},\n"
        "    {level: 'error', code: 7}, {level: 'status', code: 'NetStream.Play.Start'}];\n");
    // The objects are made by script and fetched by their position in the keep array, so the order
    // there and the indexes here must agree.
    EventDispatcherObject* d = kept(0);
    ScriptObject* netError = kept(1);
    ScriptObject* numericCode = kept(2);
    ScriptObject* fine = kept(3);
    inPlayer([&] {
        dispatchIOErrorEvent(d, kind("ioError"), 2032, name("http://example.test/a"));
        // A null text still leaves the bare "Error #2044" when unheard, without a text part.
        dispatchErrorEvent(d, kind("error"), nullptr, 0);
        dispatchErrorEvent(d, kind("error"), name("broken"), 9);
        dispatchSecurityErrorEvent(d, 2048, name("a"), name("b"));
        dispatchStatusEvent(d, kind("status"), name("Some.Code"), name("warning"));
        dispatchStatusEvent(d, kind("status"), name("Some.Code"), name("error"));
        dispatchNetStatusEvent(d, kind("netStatus"), netError);
        // The code is the number 7 and not a string, so the traced line ends in an empty code.
        dispatchNetStatusEvent(d, kind("netStatus"), numericCode);
        dispatchNetStatusEvent(d, kind("netStatus"), fine);
        return true;
    });
    // Without a debugger the player's texts are the ids alone.
    EXPECT_EQ(trace(), (Lines{"Error #2044 text=Error #2032", "Error #2044", "Error #2044 text=broken",
                              "Error #2044 text=Error #2048", "Error #2044 level=error, code=Some.Code",
                              "Error #2044 level=error, code=NetStream.Play.StreamNotFound",
                              "Error #2044 level=error, code="}));
}

// Each function answers true only if a listener prevented the default of a cancelable event. The
// listener tries this on cancelable events alone, so just the first and the last answer are true.
TEST_F(ErrorDelivery, ListenersGetTheEventsAndMayPreventTheirDefault) {
    run("var d:EventDispatcher = new EventDispatcher();\n"
        "function tell(e:Event):void { trace(e); if (e.cancelable) e.preventDefault(); }\n"
        "for each (var t:String in ['ioError', 'error', 'securityError', 'status', 'netStatus']) d.addEventListener(t, tell);\n"
        "Sprite.prototype.keep = [d, {level: 'error', code: 'X'}];\n");
    EventDispatcherObject* d = kept(0);
    ScriptObject* info = kept(1);
    std::vector<bool> answers;
    inPlayer([&] {
        answers.push_back(dispatchIOErrorEvent(d, kind("ioError", true), 2032, name("http://example.test/a")));
        answers.push_back(dispatchIOErrorEvent(d, kind("ioError"), 2032, nullptr));
        // A null text dispatches nothing to a listener.
        answers.push_back(dispatchErrorEvent(d, kind("error", true), nullptr, 3));
        // Only an id is given here, and the text is made from it: 2032 becomes "Error #2032".
        answers.push_back(dispatchErrorEventById(d, kind("error"), 2032));
        answers.push_back(dispatchSecurityErrorEvent(d, 2048));
        answers.push_back(dispatchStatusEvent(d, kind("status"), name("C"), name("warning")));
        answers.push_back(dispatchNetStatusEvent(d, kind("netStatus", true), info));
        return true;
    });
    EXPECT_EQ(answers, (std::vector<bool>{true, false, false, false, false, false, true}));
    // Seven calls but six lines, because the error with the null text never reached the listener.
    EXPECT_EQ(trace(),
              (Lines{"[IOErrorEvent type=\"ioError\" bubbles=false cancelable=true eventPhase=2 text=\"Error #2032\" "
                     "errorID=2032]",
                     "[IOErrorEvent type=\"ioError\" bubbles=false cancelable=false eventPhase=2 text=\"Error #2032\" "
                     "errorID=2032]",
                     "[ErrorEvent type=\"error\" bubbles=false cancelable=false eventPhase=2 text=\"Error #2032\" "
                     "errorID=2032]",
                     "[SecurityErrorEvent type=\"securityError\" bubbles=false cancelable=false eventPhase=2 "
                     "text=\"Error #2048\" errorID=2048]",
                     "[StatusEvent type=\"status\" bubbles=false cancelable=false eventPhase=2 code=\"C\" "
                     "level=\"warning\"]",
                     "[NetStatusEvent type=\"netStatus\" bubbles=false cancelable=true eventPhase=2 "
                     "info=[object Object]]"}));
}

// A thrown value that is no object, such as the integer 5, reaches the listener as an Error whose
// message is "5". A real error object arrives with its own message, "bad".
TEST_F(ErrorDelivery, AnAsynchronousErrorThatIsNoObjectIsCarriedNotFatal) {
    // The listener also builds two events itself: the errorID comes from the given Error, here 9,
    // and is 0 when there is none.
    run("var d:EventDispatcher = new EventDispatcher(), quiet:EventDispatcher = new EventDispatcher();\n"
        "d.addEventListener('asyncError', function(e:AsyncErrorEvent):void {\n"
        "    trace(e.text + ' ' + e.errorID + ' ' + (e.error is Error) + ' ' + e.error.message + ' ' +\n"
        "          new AsyncErrorEvent('x', false, false, '', new Error('m', 9)).errorID + ' ' +\n"
        "          new AsyncErrorEvent('x').errorID); });\n"
        "Sprite.prototype.keep = [d, quiet, new ArgumentError('bad')];\n");
    EventDispatcherObject* d = kept(0);
    EventDispatcherObject* quiet = kept(1);
    ScriptValue thrown = objectToValue(kept(2));
    inPlayer([&] {
        dispatchAsyncErrorEvent(d, kind("asyncError"), 2095, name("onMeta"), intToValue(5));
        dispatchAsyncErrorEvent(d, kind("asyncError"), 2095, name("onMeta"), thrown);
        // No error value: nothing to deliver.
        dispatchAsyncErrorEvent(d, kind("asyncError"), 2095, name("onMeta"), kUndefinedValue);
        // Nobody listens on this dispatcher, so the value appears at the end of the unhandled
        // line, as error=oops.
        dispatchAsyncErrorEvent(quiet, kind("asyncError"), 2095, name("onMeta"), stringToValue(name("oops")));
        return true;
    });
    // None of the deliveries may leave an error raised in the player, or later script work would
    // be affected.
    EXPECT_FALSE(player->contentError().isRaised());
    EXPECT_EQ(trace(), (Lines{"Error #2095 2095 true 5 9 0", "Error #2095 2095 true bad 9 0",
                              "Error #2044 text=Error #2095 error=oops"}));
    // Delivery goes on.
    inPlayer([&] { return dispatchAsyncErrorEvent(d, kind("asyncError"), 2095, nullptr, intToValue(6)); });
    EXPECT_EQ(trace(), (Lines{"Error #2095 2095 true 6 9 0"}));
}

// A response address that differs only in its query, q=1 against q=2, does not count as
// redirected; another host does. Missing headers and empty ones both give no header objects, and a
// null address reads as an empty string.
TEST_F(ErrorDelivery, AnHttpResponseCarriesItsUrlAndOneHeaderForEveryLineWithAColon) {
    run("import zarvel.net.*;\n"
        "var d:EventDispatcher = new EventDispatcher();\n"
        "d.addEventListener('httpResponseStatus', function(e:HTTPStatusEvent):void {\n"
        "    var h:Array = [];\n"
        "    for each (var r:URLRequestHeader in e.responseHeaders) h.push('[' + r.name + '=' + escape(r.value) + ']');\n"
        "    trace(e.type, e.bubbles, e.status, e.redirected, e.responseURL, h.join('')); });\n"
        "Sprite.prototype.keep = [d, new EventDispatcher()];\n");
    EventDispatcherObject* d = kept(0);
    EventDispatcherObject* quiet = kept(1);
    std::vector<bool> answers;
    inPlayer([&] {
        // Blanks and tabs around a value go, and so does the carriage return
        // that ends a line; a line without a colon is no header; the name is
        // kept as it stands.
        callDispatchHttpStatusEvent(d, 200, "http://a.test/x?q=1", "http://a.test/x?q=2",
                                    "Content-Type:  text/plain\r\nno colon here\nX-Tab:\t v a:l \t\nEmpty:\n Spaced :v");
        callDispatchHttpStatusEvent(d, 302, "http://a.test/x", "http://b.test/x", nullptr);
        callDispatchHttpStatusEvent(d, 404, "http://a.test/x", nullptr, "");
        // With nobody listening the answer is false, and unlike an error event this one leaves no
        // line in the trace.
        answers.push_back(callDispatchHttpStatusEvent(quiet, 500, "a", "b", "X:y"));
        return true;
    });
    EXPECT_EQ(answers, std::vector<bool>{false});
    // Only the first colon divides a line, so the value of X-Tab keeps its own: "v a:l" is escaped
    // to v%20a%3Al. The line "Empty:" still gives a header, with an empty value.
    EXPECT_EQ(trace(), (Lines{"httpResponseStatus false 200 false http://a.test/x?q=2 "
                              "[Content-Type=text/plain][X-Tab=v%20a%3Al][Empty=][ Spaced =v]",
                              "httpResponseStatus false 302 true http://b.test/x ",
                              "httpResponseStatus false 404 false  "}));
}

// Trimming stops at the first character from either end that is neither blank nor tab. Line feeds
// and carriage returns therefore stay, as " x\r" giving "x\r" shows; the carriage return that ends
// a header line is not removed by this step.
TEST_F(ErrorDelivery, HeaderValuesLoseOnlyTheirOuterBlanksAndTabs) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {{"", ""}, {" \t ", ""}, {"a", "a"}, {"\t a b \t", "a b"}, {" x\r", "x\r"}, {"\nx\n", "\nx\n"}};
    for (const Case& c : cases) {
        std::string got;
        inPlayer([&] {
            String* s = trimHeaderValue(core(), name(c.in));
            for (int32_t i = 0; i < s->length(); ++i)
                got += char(s->charAt(i));
            return true;
        });
        // The input is added to the message, because all cases share this one check.
        EXPECT_EQ(got, c.out) << '"' << c.in << '"';
    }
}

}  // namespace
}  // namespace tuvo

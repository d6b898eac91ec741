// The catalogue of event classes: every class's text and clone, then the
// classes whose members compute or share values.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/linux/player/PlatformPlayer.h"
#include "player/core/tests/HostTestSupport.h"

namespace tuvo {
namespace {

using Lines = std::vector<std::string>;

// Fixture for tests that are written as script source. Each test passes its script to run(), gets
// back the lines the script traced, and compares them as a whole, so a change in the order or
// number of trace calls must be matched in the expected list. The checks see only what the script
// prints; the native side of the events is never touched directly.
class EventCatalogue : public testing::LaunchedHost {
protected:
    // The base class is torn down first, so the launched host is finished with before the shell
    // heap is shut down and its result is checked. A result other than zero fails the test that
    // has just run, even when all its traced lines matched. The order matters: a heap shut down
    // earlier would be judged while the host was still up.
    void TearDown() override {
        testing::LaunchedHost::TearDown();
        EXPECT_EQ(shutdownShellHeap(), 0u);
    }
    Lines run(const std::string& source) {
        return testing::LaunchedHost::run("import zarvel.events.*;\nimport zarvel.errors.SQLError;\n"
                                          "import zarvel.geom.Rectangle;\n"
                                          "import zarvel.utils.ByteArray;\n" +
                                          source);
    }
};

// A class's event made with the given expression: its text, the text of its
// clone, and whether the clone is of the same class (classes that keep the
// clone of Event copy only type, bubbles and cancelable).
struct CatalogueRow {
    // Pasted into the script as the right side of an "is" test and also printed when a line
    // differs, so it must be a name the script can resolve through the imports in run(). It need
    // not be unique: MouseEvent, TouchEvent and ProgressEvent have two rows each, one mostly with
    // default arguments and one with explicit ones.
    const char* className;
    // A single script expression without a semicolon, because it is pasted between "var e:Event =
    // " and "; trace(e)". Strings in it use single quotes, which saves escaping them in the C++
    // literal.
    const char* make;
    // The exact line expected from both the event and its clone, so a member that is printed but
    // lost in cloning fails the second comparison. The name in brackets is not always className:
    // NetFilterEvent writes NetTransformEvent, and InvokeEvent writes the plain Event text. Quotes
    // inside a value are not escaped, so the text a"b is printed as text="a"b". Some classes leave
    // eventPhase out; where it appears it is 2, although the event was never dispatched.
    const char* text;
    // When false, the clone is a plain Event and prints the Event text. A row can therefore be
    // false only if its class also prints the Event text, or the clone's line would differ. The
    // reverse does not hold: SQLEvent prints the Event text too, yet its clone is still a
    // SQLEvent.
    bool cloneKeepsClass;
};

// Each row yields three expected lines, and the rows may stand in any order. Several rows pin
// values that were not passed in as such. AsyncErrorEvent takes errorID=5 from new Error('boom',
// 5), and PermissionEvent starts as "denied". The second MouseEvent row has localX=3 but
// localY=NaN, and both stage coordinates stay NaN; the second TouchEvent row has both local
// coordinates set and gets 0 for both stage ones. In that mouse row ctrlKey is false while
// controlKey is true, so the two are separate members.
const CatalogueRow kCatalogue[] = {
    {"Event", "new Event('x')", "[Event type=\"x\" bubbles=false cancelable=false eventPhase=2]", true},
    {"MouseEvent", "new MouseEvent('click')",
     "[MouseEvent type=\"click\" bubbles=true cancelable=false eventPhase=2 localX=NaN localY=NaN stageX=NaN "
     "stageY=NaN relatedObject=null ctrlKey=false altKey=false shiftKey=false buttonDown=false delta=0 "
     "commandKey=false controlKey=false clickCount=0]",
     true},
    {"MouseEvent", "new MouseEvent('mouseWheel', false, true, 3, NaN, null, false, true, true, true, -2, true, true, 2)",
     "[MouseEvent type=\"mouseWheel\" bubbles=false cancelable=true eventPhase=2 localX=3 localY=NaN stageX=NaN "
     "stageY=NaN relatedObject=null ctrlKey=false altKey=true shiftKey=true buttonDown=true delta=-2 "
     "commandKey=true controlKey=true clickCount=2]",
     true},
    {"KeyboardEvent", "new KeyboardEvent('keyDown', true, false, 97, 65, 1, false, true)",
     "[KeyboardEvent type=\"keyDown\" bubbles=true cancelable=false eventPhase=2 charCode=97 keyCode=65 "
     "keyLocation=1 ctrlKey=false altKey=true shiftKey=false controlKey=false commandKey=false functionKey=false]",
     true},
    {"TextEvent", "new TextEvent('textInput', true, true, 'a\"b')",
     "[TextEvent type=\"textInput\" bubbles=true cancelable=true eventPhase=2 text=\"a\"b\"]", true},
    {"FocusEvent", "new FocusEvent('focusIn')",
     "[FocusEvent type=\"focusIn\" bubbles=true cancelable=false eventPhase=2 relatedObject=null shiftKey=false "
     "keyCode=0 direction=\"none\"]",
     true},
    {"SoftKeyboardEvent", "new SoftKeyboardEvent('softKeyboardActivate', true, false, null, 'userTriggered')",
     "[SoftKeyboardEvent type=\"softKeyboardActivate\" bubbles=true cancelable=false relatedObject=null "
     "triggerType=\"userTriggered\"]",
     true},
    {"ContextMenuEvent", "new ContextMenuEvent('menuSelect')",
     "[ContextMenuEvent type=\"menuSelect\" bubbles=false cancelable=false eventPhase=2 mouseTarget=null "
     "contextMenuOwner=null]",
     true},
    {"IMEEvent", "new IMEEvent('imeComposition', false, false, 'kana')",
     "[IMEEvent type=\"imeComposition\" bubbles=false cancelable=false eventPhase=2 text=\"kana\" imeClient=null]",
     true},
    {"ErrorEvent", "new ErrorEvent('error', false, false, 'bad', 7)",
     "[ErrorEvent type=\"error\" bubbles=false cancelable=false eventPhase=2 text=\"bad\" errorID=7]", true},
    {"IOErrorEvent", "new IOErrorEvent('ioError')",
     "[IOErrorEvent type=\"ioError\" bubbles=false cancelable=false eventPhase=2 text=\"\" errorID=0]", true},
    {"SecurityErrorEvent", "new SecurityErrorEvent('securityError', true, false, 'x', 2048)",
     "[SecurityErrorEvent type=\"securityError\" bubbles=true cancelable=false eventPhase=2 text=\"x\" "
     "errorID=2048]",
     true},
    {"AsyncErrorEvent", "new AsyncErrorEvent('asyncError', false, false, 'm', new Error('boom', 5))",
     "[AsyncErrorEvent type=\"asyncError\" bubbles=false cancelable=false eventPhase=2 text=\"m\" "
     "error=Error: boom errorID=5]",
     true},
    {"UncaughtErrorEvent", "new UncaughtErrorEvent()",
     "[UncaughtErrorEvent type=\"uncaughtError\" bubbles=true cancelable=true eventPhase=2]", true},
    {"NetStatusEvent", "new NetStatusEvent('netStatus')",
     "[NetStatusEvent type=\"netStatus\" bubbles=false cancelable=false eventPhase=2 info=null]", true},
    {"TouchEvent", "new TouchEvent('touchBegin')",
     "[TouchEvent type=\"touchBegin\" bubbles=true cancelable=false eventPhase=2 touchPointID=0 "
     "isPrimaryTouchPoint=false localX=NaN localY=NaN stageX=NaN stageY=NaN sizeX=NaN sizeY=NaN pressure=NaN "
     "relatedObject=null ctrlKey=false altKey=false shiftKey=false commandKey=false controlKey=false "
     "timestamp=NaN touchIntent=\"unknown\" isTouchPointCanceled=false]",
     true},
    // Never dispatched: no display object to take the stage point from.
    {"TouchEvent",
     "new TouchEvent('touchTap', false, true, 3, true, 5, 5, 1, 2, 0.5, null, false, true, false, false, true, 100, "
     "'pen')",
     "[TouchEvent type=\"touchTap\" bubbles=false cancelable=true eventPhase=2 touchPointID=3 "
     "isPrimaryTouchPoint=true localX=5 localY=5 stageX=0 stageY=0 sizeX=1 sizeY=2 pressure=0.5 "
     "relatedObject=null ctrlKey=false altKey=true shiftKey=false commandKey=false controlKey=true "
     "timestamp=100 touchIntent=\"pen\" isTouchPointCanceled=false]",
     true},
    {"GestureEvent", "new GestureEvent('gestureTwoFingerTap')",
     "[GestureEvent type=\"gestureTwoFingerTap\" bubbles=true cancelable=false phase=null localX=0 localY=0 "
     "stageX=0 stageY=0 ctrlKey=false altKey=false shiftKey=false commandKey=false controlKey=false]",
     true},
    {"PressAndTapGestureEvent", "new PressAndTapGestureEvent('gesturePressAndTap', true, false, 'begin', 1, 2, 3, 4)",
     "[PressAndTapGestureEvent type=\"gesturePressAndTap\" bubbles=true cancelable=false phase=\"begin\" localX=1 "
     "localY=2 tapLocalX=3 tapLocalY=4 ctrlKey=false altKey=false shiftKey=false commandKey=false "
     "controlKey=false]",
     true},
    {"TransformGestureEvent", "new TransformGestureEvent('gestureZoom')",
     "[TransformGestureEvent type=\"gestureZoom\" bubbles=true cancelable=false phase=null localX=0 localY=0 "
     "stageX=0 stageY=0 scaleX=1 scaleY=1 rotation=0 offsetX=0 offsetY=0 ctrlKey=false altKey=false "
     "shiftKey=false commandKey=false controlKey=false velocity=0]",
     true},
    {"ScreenMouseEvent", "new ScreenMouseEvent('click')",
     "[ScreenMouseEvent type=\"click\" bubbles=false cancelable=false screenX=NaN screenY=NaN ctrlKey=false "
     "altKey=false shiftKey=false buttonDown=false commandKey=false controlKey=false]",
     true},
    {"NativeDragEvent", "new NativeDragEvent('nativeDragDrop')",
     "[NativeDragEvent type=\"nativeDragDrop\" bubbles=false cancelable=true localX=NaN localY=NaN stageX=NaN "
     "stageY=NaN relatedObject=null clipboard=null allowedActions=null dropAction=null controlKey=false "
     "altKey=false shiftKey=false commandKey=false]",
     true},
    {"ShaderEvent", "new ShaderEvent('complete')",
     "[ShaderEvent type=\"complete\" bubbles=false cancelable=false eventPhase=2 bitmapData=null byteArray=null "
     "vector=null]",
     true},
    {"ProgressEvent", "new ProgressEvent('progress', true, false, 5, 10)",
     "[ProgressEvent type=\"progress\" bubbles=true cancelable=false eventPhase=2 bytesLoaded=5 bytesTotal=10]", true},
    {"ProgressEvent", "new ProgressEvent('socketData')",
     "[ProgressEvent type=\"socketData\" bubbles=false cancelable=false eventPhase=2 bytesLoaded=0 bytesTotal=0]", true},
    {"HTTPStatusEvent", "new HTTPStatusEvent('httpStatus', false, true, 404, true)",
     "[HTTPStatusEvent type=\"httpStatus\" bubbles=false cancelable=true eventPhase=2 status=404 redirected=true "
     "responseURL=null]",
     true},
    {"AccelerometerEvent", "new AccelerometerEvent('update', false, false, 7, 0.5, -1, 9.75)",
     "[AccelerometerEvent type=\"update\" bubbles=false cancelable=false timestamp=7 accelerationX=0.5 "
     "accelerationY=-1 accelerationZ=9.75]",
     true},
    {"DeviceRotationEvent", "new DeviceRotationEvent('update', false, false, 1, 2, 3, 4, [1, 0, 0, 0])",
     "[DeviceRotationEvent type=\"update\" bubbles=false cancelable=false timestamp=1 roll=2 pitch=3 yaw=4 "
     "quaternion=1,0,0,0]",
     true},
    {"GeolocationEvent", "new GeolocationEvent('update', false, false, 52.5, 13.25, 34, 5, 6, 1.5, 90, 1000)",
     "[GeolocationEvent type=\"update\" bubbles=false cancelable=false latitude=52.5 longitude=13.25 altitude=34 "
     "horizontalAccuracy=5 verticalAccuracy=6 speed=1.5 heading=90 timestamp=1000]",
     true},
    {"StageOrientationEvent", "new StageOrientationEvent('orientationChange', false, false, 'default')",
     "[StageOrientationEvent type=\"orientationChange\" bubbles=false cancelable=false beforeOrientation=\"default\" "
     "afterOrientation=null]",
     true},
    {"NativeWindowBoundsEvent", "new NativeWindowBoundsEvent('move', false, false, new Rectangle(1, 2, 3, 4))",
     "[NativeWindowBoundsEvent type=\"move\" bubbles=false cancelable=false beforeBounds=(x=1, y=2, w=3, h=4) "
     "afterBounds=null]",
     true},
    {"NativeWindowDisplayStateEvent", "new NativeWindowDisplayStateEvent('displayStateChange')",
     "[NativeWindowDisplayStateEvent type=\"displayStateChange\" bubbles=true cancelable=false "
     "beforeDisplayState=\"\" afterDisplayState=\"\"]",
     true},
    {"ActivityEvent", "new ActivityEvent('activity', false, false, true)",
     "[ActivityEvent type=\"activity\" bubbles=false cancelable=false eventPhase=2 activating=true]", true},
    {"FullScreenEvent", "new FullScreenEvent('fullScreen', false, false, true, true)",
     "[FullScreenEvent type=\"fullScreen\" bubbles=false cancelable=false eventPhase=2 fullScreen=true "
     "interactive=true]",
     true},
    {"InvokeEvent", "new InvokeEvent('invoke', false, false, null, ['a'])",
     "[Event type=\"invoke\" bubbles=false cancelable=false eventPhase=2]", true},
    {"BrowserInvokeEvent", "new BrowserInvokeEvent('browserInvoke', false, false, [], 'remote', 'x.org', true, false)",
     "[Event type=\"browserInvoke\" bubbles=false cancelable=false eventPhase=2]", true},
    {"PermissionEvent", "new PermissionEvent('permissionStatus')",
     "[PermissionEvent type=\"permissionStatus\" bubbles=false cancelable=false status=\"denied\"]", true},
    {"RemoteNotificationEvent", "new RemoteNotificationEvent('token', false, false, null, 'abc')",
     "[Event type=\"token\" bubbles=false cancelable=false eventPhase=2]", false},
    {"GameInputEvent", "new GameInputEvent('deviceAdded')",
     "[Event type=\"deviceAdded\" bubbles=false cancelable=false eventPhase=2]", false},
    {"AudioOutputChangeEvent", "new AudioOutputChangeEvent('audioOutputChange', false, false, 'deviceChange')",
     "[Event type=\"audioOutputChange\" bubbles=false cancelable=false eventPhase=2]", false},
    {"VsyncStateChangeAvailabilityEvent",
     "new VsyncStateChangeAvailabilityEvent('vSyncStateChangeAvailability', false, false, true)",
     "[VsyncStateChangeAvailabilityEvent type=\"vSyncStateChangeAvailability\" bubbles=false cancelable=false "
     "available=true]",
     true},
    {"ThrottleEvent", "new ThrottleEvent('throttle', false, false, 'pause')",
     "[ThrottleEvent type=\"throttle\" bubbles=false cancelable=false eventPhase=2 state=\"pause\" "
     "targetFrameRate=0]",
     true},
    {"TimerEvent", "new TimerEvent('timer')", "[TimerEvent type=\"timer\" bubbles=false cancelable=false eventPhase=2]",
     true},
    {"StatusEvent", "new StatusEvent('status')",
     "[StatusEvent type=\"status\" bubbles=false cancelable=false eventPhase=2 code=\"\" level=\"\"]", true},
    {"NetDataEvent", "new NetDataEvent('mediaTypeData', false, false, 3.5, {a: 1})",
     "[NetDataEvent type=\"mediaTypeData\" bubbles=false cancelable=false eventPhase=2 timestamp=3.5]", true},
    {"NetMonitorEvent", "new NetMonitorEvent('netStreamCreate')",
     "[NetMonitorEvent type=\"netStreamCreate\" bubbles=false cancelable=false eventPhase=2 netStream=null]", true},
    {"NetFilterEvent", "new NetFilterEvent('x')",
     "[NetTransformEvent type=\"x\" bubbles=false cancelable=false eventPhase=2 header=null data=null]", true},
    {"SyncEvent", "new SyncEvent('sync', false, false, [1, 2])",
     "[SyncEvent type=\"sync\" bubbles=false cancelable=false eventPhase=2 changeList=1,2]", true},
    {"DataEvent", "new DataEvent('data', false, false, 'hello')",
     "[DataEvent type=\"data\" bubbles=false cancelable=false eventPhase=2 data=\"hello\"]", true},
    {"DatagramSocketDataEvent", "new DatagramSocketDataEvent('data', false, false, '10.0.0.1', 5000, '', 6000)",
     "[DatagramSocketDataEvent type=\"data\" bubbles=false cancelable=false srcAddress=\"10.0.0.1\" srcPort=5000 "
     "dstAddress=\"\" dstPort=6000 data=null]",
     true},
    {"ServerSocketConnectEvent", "new ServerSocketConnectEvent('connect')",
     "[ServerSocketConnectEvent type=\"connect\" bubbles=false cancelable=false socket=null]", true},
    {"DNSResolverEvent", "new DNSResolverEvent('lookup', false, false, 'example.org')",
     "[DNSResolverEvent type=\"lookup\" bubbles=false cancelable=false host=\"example.org\" resourceRecords=null]",
     true},
    {"WebSocketEvent", "new WebSocketEvent('websocketData', 2, new ByteArray())",
     "[Event type=\"websocketData\" bubbles=false cancelable=false eventPhase=2]", false},
    {"OutputProgressEvent", "new OutputProgressEvent('outputProgress', false, false, 3, 9)",
     "[OutputProgressEvent type=\"outputProgress\" bubbles=false cancelable=false eventPhase=2 bytesPending=3 "
     "bytesTotal=9]",
     true},
    {"NativeProcessExitEvent", "new NativeProcessExitEvent('exit')",
     "[NativeProcessExitEvent type=\"exit\" bubbles=false cancelable=false exitCode=NaN]", true},
    {"SQLEvent", "new SQLEvent('open')", "[Event type=\"open\" bubbles=false cancelable=false eventPhase=2]", true},
    {"SQLUpdateEvent", "new SQLUpdateEvent('insert', false, false, 't1', 4)",
     "[Event type=\"insert\" bubbles=false cancelable=false eventPhase=2]", true},
    {"SQLErrorEvent", "new SQLErrorEvent('error', false, false, new SQLError('execute', '', 'bad row', 3115))",
     "[SQLErrorEvent type=\"error\" bubbles=false cancelable=false error=SQLError: 'bad row', details:'', "
     "operation:'execute']",
     true},
    {"FileListEvent", "new FileListEvent('selectMultiple', false, false, [])",
     "[Event type=\"selectMultiple\" bubbles=false cancelable=false eventPhase=2]", false},
    {"StorageVolumeChangeEvent", "new StorageVolumeChangeEvent('storageVolumeMount')",
     "[StorageVolumeChangeEvent type=\"storageVolumeMount\" bubbles=false cancelable=false rootDirectory=null "
     "storageVolume=null]",
     true},
    {"SampleDataEvent", "new SampleDataEvent('sampleData', false, false, 8192)",
     "[SampleDataEvent type=\"sampleData\" bubbles=false cancelable=false eventPhase=2 position=8192 data=null]",
     true},
    {"MediaEvent", "new MediaEvent('select')", "[MediaEvent type=\"select\" bubbles=false cancelable=false data=null]",
     true},
    {"StageVideoEvent", "new StageVideoEvent('renderState', false, false, 'accelerated', 'BT709')",
     "[Event type=\"renderState\" bubbles=false cancelable=false eventPhase=2]", false},
    {"StageVideoAvailabilityEvent",
     "new StageVideoAvailabilityEvent('stageVideoAvailability', false, false, 'available')",
     "[Event type=\"stageVideoAvailability\" bubbles=false cancelable=false eventPhase=2]", false},
    {"VideoEvent", "new VideoEvent('renderState', false, false, 'software')",
     "[Event type=\"renderState\" bubbles=false cancelable=false eventPhase=2]", false},
    {"VideoTextureEvent", "new VideoTextureEvent('renderState', false, false, 'software', 'sRGB')",
     "[Event type=\"renderState\" bubbles=false cancelable=false eventPhase=2]", false},
    {"LocationChangeEvent", "new LocationChangeEvent('locationChanging', false, true, 'http://h/')",
     "[LocationChangeEvent type=\"locationChanging\" bubbles=false cancelable=true eventPhase=2 "
     "location=\"http://h/\"]",
     true},
    {"WebViewDrawEvent", "new WebViewDrawEvent()",
     "[WebViewDrawEvent type=\"webViewDrawComplete\" bubbles=false cancelable=false eventPhase=2 "
     "targetType=\"NONE\"]",
     true},
    {"HTMLUncaughtScriptExceptionEvent", "new HTMLUncaughtScriptExceptionEvent({})",
     "[Event type=\"uncaughtScriptException\" bubbles=false cancelable=true eventPhase=2]", true},
};

// All rows go into one script and one run, with the expected lines built in the same loop so that
// the two stay in step. The price is that rows are not isolated: an expression that fails to
// compile or throws spoils the whole run, and the failure then shows as a wrong number of lines
// instead of a difference at that row.
TEST_F(EventCatalogue, EveryClassWritesItsTextAndClones) {
    std::string source;
    Lines expected;
    for (const CatalogueRow& row : kCatalogue) {
        // Each row runs inside its own function, so that e and c can be declared anew for every
        // row without clashing. Both are typed as Event, so the text printed and the result of
        // "is" depend on the object's real class and not on the variable. There are three trace
        // calls per row, which the expected lines and the division by three below rely on. Adding
        // a trace call means changing both.
        source += std::string("(function():void { var e:Event = ") + row.make +
                  "; trace(e); var c:Event = e.clone(); trace(c);\n"
                  "  trace(c is " + row.className + ", c != e, c.type == e.type); })();\n";
        // The first copy answers trace(e) and the second trace(c).
        expected.push_back(row.text);
        expected.push_back(row.text);
        // Only the first word varies by row. The WebSocketEvent row expects "false true true": its
        // clone is not a WebSocketEvent, but it is still a new object with the same type. The
        // other two must hold for each class, so a clone() that returned the event itself would
        // fail on the second word.
        expected.push_back(std::string(row.cloneKeepsClass ? "true" : "false") + " true true");
    }
    Lines got = run(source);
    // This has to stop the test, not just record a failure. The loop below runs to the size of got
    // and uses the same index for expected and, divided by three, for kCatalogue, so extra traced
    // lines would read past the end of both.
    ASSERT_EQ(got.size(), expected.size());
    // Three lines belong to a row, so i / 3 finds the row and i % 3 the line within it: 0 is the
    // event's text, 1 the clone's text, 2 the three flags. For i = 7 that is row 2, the mouseWheel
    // event, and its clone's text. The message gives only the class name, so for a class with two
    // rows the type in the text tells them apart.
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_EQ(got[i], expected[i]) << kCatalogue[i / 3].className;
}

// Covers what the catalogue's texts can't show: members derived from other members, and objects
// that an event shares with its clone. Sharing is shown in two ways. For HTTPStatusEvent, == on
// the two header arrays compares references. For SyncEvent, 2 is pushed to the list after both the
// event and its clone exist, and both print 1,2, so neither the constructor nor clone() may copy
// the array. DataEvent's text and data are one value under two names: setting either changes the
// other.
TEST_F(EventCatalogue, ComputedAndSharedMembers) {
    // The byte array holds six bytes for five characters and stands at position 3, yet stringData
    // gives the full text and the position then reads 0. Arguments are evaluated left to right, so
    // stringData is read before the position. With 2 instead of 1 as second argument, stringData
    // is null. targetType follows the image set last, JPEG then PNG, and a clone starts again at
    // NONE. SQLErrorEvent reads its text and errorID from the SQLError, 'locked' and 3119; without
    // one they are empty and 0, and the brackets make the empty text visible.
    EXPECT_EQ(run("var f:FullScreenEvent = new FullScreenEvent('fullScreen', false, false, true);\n"
                  "trace(f.activating, (f.clone() as FullScreenEvent).fullScreen);\n"
                  "trace(new InvokeEvent('invoke').reason, new PermissionEvent('p').status);\n"
                  "var h:HTTPStatusEvent = new HTTPStatusEvent('httpStatus', false, false, 200);\n"
                  "h.responseURL = 'http://h/a';\n"
                  "var hc:HTTPStatusEvent = h.clone() as HTTPStatusEvent;\n"
                  "trace(hc.responseHeaders == h.responseHeaders, hc.responseURL, hc.status, h.responseHeaders.length);\n"
                  "var list:Array = [1];\n"
                  "var s:SyncEvent = new SyncEvent('sync', false, false, list);\n"
                  "var sc:SyncEvent = s.clone() as SyncEvent; list.push(2);\n"
                  "trace(s.changeList, sc.changeList);\n"
                  "var d:DataEvent = new DataEvent('data', false, false, 'a');\n"
                  "d.text = 'b'; trace(d.data); d.data = 'c'; trace(d.text);\n"
                  "var bytes:ByteArray = new ByteArray(); bytes.writeUTFBytes('h\\u00e9llo'); bytes.position = 3;\n"
                  "var w:WebSocketEvent = new WebSocketEvent('websocketData', 1, bytes);\n"
                  "trace(w.stringData, w.data.position, w.bubbles, w.cancelable);\n"
                  "trace(new WebSocketEvent('websocketData', 2, bytes).stringData);\n"
                  "var v:WebViewDrawEvent = new WebViewDrawEvent();\n"
                  "v.jpegImage = bytes; trace(v.targetType); v.pngImage = bytes; trace(v.targetType);\n"
                  "trace((v.clone() as WebViewDrawEvent).targetType);\n"
                  "var q:SQLErrorEvent = new SQLErrorEvent('error');\n"
                  "trace('[' + q.text + ']', q.errorID);\n"
                  "q = new SQLErrorEvent('error', false, false, new SQLError('open', '', 'locked', 3119));\n"
                  "trace(q.text, q.errorID, (q.clone() as SQLErrorEvent).errorID);\n"
                  "trace(new SQLUpdateEvent('update').rowID, new NativeProcessExitEvent('exit', false, false, 3).exitCode);\n"),
              (Lines{"false true", "standard denied", "true http://h/a 200 0", "1,2 1,2", "b", "c",
                     "h\xc3\xa9llo 0 false false", "null", "JPEG", "PNG", "NONE", "[] 0", "locked 3119 3119", "0 3"}));
}

// stackTrace is copied from the thrown object when it is first read, not when the event is made,
// and later reads return that same copy. The script changes the source array before and after the
// first read to fix the moment of copying. A clone is made from the thrown object again, so it
// takes over neither the event's copy nor a value assigned to it.
TEST_F(EventCatalogue, ScriptExceptionsCopyTheirStackTraceOnFirstRead) {
    // The source is a when the event is made, a,b at the first read and a,b,c afterwards. So first
    // prints a,b, is not the source array, and is the same array on the next read. Assigning ['x']
    // replaces it for this event only: the clone reads the source anew and prints a,b,c. An object
    // without a stackTrace gives null. The last three cases throw from the constructor, since
    // nothing else is in their try blocks: null gives 1009, undefined 1010, and a stackTrace that
    // is not an array 1034.
    EXPECT_EQ(run("var plain:HTMLUncaughtScriptExceptionEvent = new HTMLUncaughtScriptExceptionEvent({});\n"
                  "trace(plain.stackTrace, plain.type, plain.bubbles, plain.cancelable);\n"
                  "var source:Array = ['a'];\n"
                  "var e:HTMLUncaughtScriptExceptionEvent = new HTMLUncaughtScriptExceptionEvent({stackTrace: source});\n"
                  "source.push('b');\n"
                  "var first:Array = e.stackTrace;\n"
                  "source.push('c');\n"
                  "trace(first, first == source, e.stackTrace == first);\n"
                  "e.stackTrace = ['x']; trace(e.stackTrace);\n"
                  "trace((e.clone() as HTMLUncaughtScriptExceptionEvent).stackTrace);\n"
                  "try { new HTMLUncaughtScriptExceptionEvent(null); } catch (err:Error) { trace(err.errorID); }\n"
                  "try { new HTMLUncaughtScriptExceptionEvent(undefined); } catch (err:Error) { trace(err.errorID); }\n"
                  "try { new HTMLUncaughtScriptExceptionEvent({stackTrace: 5}); } catch (err:Error) { trace(err.errorID); }\n"),
              (Lines{"null uncaughtScriptException false true", "a,b false true", "x", "a,b,c", "1009", "1010",
                     "1034"}));
}

// Gathers rules that differ between similar classes. NativeDragEvent reports buttonDown as true
// for nativeDragOver but false for nativeDragComplete, and its controlKey can be true while
// ctrlKey is false. ScreenMouseEvent fills screenX from its arguments and leaves localX and localY
// at 0. The flags marking a related object or mouse target as inaccessible are not carried over by
// clone() in TouchEvent, FocusEvent or ContextMenuEvent, though a touch clone does keep its
// samples.
TEST_F(EventCatalogue, PointerAndInteractionEventsKeepTheirOwnRules) {
    // Three floats and one extra byte make 13 bytes, but a sample here is three floats, so
    // getSamples() returns 1 and the odd byte is dropped. Without the second argument it replaces
    // what out held: the byte 7 is gone and the length is 12. With true it appends, and the length
    // becomes 24. The position must be set back to 0 before the floats are read. setSamples(null)
    // throws a TypeError with errorID 2007. The last line shows that a class used for its
    // constants can still be instantiated.
    EXPECT_EQ(run("var drag:NativeDragEvent = new NativeDragEvent('nativeDragOver', false, true, 1, 2, null, null, "
                  "null, 'copy', true, true);\n"
                  "trace(drag.buttonDown, drag.ctrlKey, drag.controlKey, drag.altKey, drag.cancelable);\n"
                  "trace(new NativeDragEvent('nativeDragComplete').buttonDown, (drag.clone() as NativeDragEvent).dropAction);\n"
                  "var screen:ScreenMouseEvent = new ScreenMouseEvent('mouseDown', false, false, 10, 20);\n"
                  "trace(screen.localX, screen.localY, screen.screenX, ScreenMouseEvent.RIGHT_MOUSE_UP);\n"
                  "var samples:ByteArray = new ByteArray();\n"
                  "samples.writeFloat(1.5); samples.writeFloat(-2); samples.writeFloat(0.25); samples.writeByte(9);\n"
                  "samples.position = 0;\n"
                  "var touch:TouchEvent = new TouchEvent('touchMove', true, false, 0, false, NaN, NaN, NaN, NaN, NaN, "
                  "null, false, false, false, false, false, NaN, 'eraser', samples);\n"
                  "touch.isRelatedObjectInaccessible = true;\n"
                  "var copy:TouchEvent = touch.clone() as TouchEvent;\n"
                  "var out:ByteArray = new ByteArray(); out.writeByte(7);\n"
                  "trace(copy.getSamples(out), out.length, copy.isRelatedObjectInaccessible, copy.isToolButtonDown(8));\n"
                  "out.position = 0; trace(out.readFloat(), out.readFloat(), out.readFloat());\n"
                  "trace(touch.getSamples(out, true), out.length);\n"
                  "try { touch.setSamples(null); } catch (e:TypeError) { trace(e.errorID); }\n"
                  "var focus:FocusEvent = new FocusEvent('focusOut'); focus.isRelatedObjectInaccessible = true;\n"
                  "var menu:ContextMenuEvent = new ContextMenuEvent('menuItemSelect'); menu.isMouseTargetInaccessible = true;\n"
                  "trace((focus.clone() as FocusEvent).isRelatedObjectInaccessible,\n"
                  "      (menu.clone() as ContextMenuEvent).isMouseTargetInaccessible);\n"
                  "trace(TouchEventIntent.ERASER, GesturePhase.ALL, ThrottleType.RESUME, SoftKeyboardTrigger.CONTENT_TRIGGERED);\n"
                  "trace(new GesturePhase() is GesturePhase);\n"),
              (Lines{"true false true true true", "false copy", "0 0 10 rightMouseUp", "1 12 false false",
                     "1.5 -2 0.25", "1 24", "2007", "false false", "eraser all resume contentTriggered", "true"}));
}

}  // namespace
}  // namespace tuvo

// The device's photo album, which on Linux is the user's pictures folder
// (the XDG user directory, ~/Pictures without one): addBitmapData writes
// the bitmap there as a new PNG file, browseForImage lets the user choose
// an image through the player's file chooser, starting in that folder (the
// headless shell's scripted answers; without a chooser the browse ends as
// a cancel), and the chosen image reaches script as a stream over its
// bytes. The photo-library permission comes from the application's
// settings like the camera's. Results arrive as events a frame after the
// call, the way the device's answers do. Only the application's own player
// makes a camera roll: a worker's construction fails with 3731.
package zarvel.media {
    import zarvel.display.BitmapData;
    import zarvel.display.PNGEncoderOptions;
    import zarvel.errors.PermissionError;
    import zarvel.events.ErrorEvent;
    import zarvel.events.Event;
    import zarvel.events.EventDispatcher;
    import zarvel.events.MediaEvent;
    import zarvel.events.PermissionEvent;
    import zarvel.events.TimerEvent;
    import zarvel.filesystem.File;
    import zarvel.permissions.PermissionManager;
    import zarvel.system.Security;
    import zarvel.utils.ByteArray;
    import zarvel.utils.Timer;

    [native(cls="RootPlayerDispatcherClass")]
    public class CameraRoll extends EventDispatcher {
        private static const kApplicationFeatureSecurityError:uint = 3205;
        private static const kPermissionError:uint = 3800;
        private static const kOneBrowsingSession:uint = 2041;
        private static var s_permission:PermissionManager;
        // A chooser is open (or its answer not yet delivered): one at a time.
        private static var s_browsing:Boolean = false;
        private var m_permission:PermissionManager;
        private var m_pending:Array = [];

        public function CameraRoll() {
            super();
            if (Security.sandboxType != Security.APPLICATION)
                Error.throwError(SecurityError, kApplicationFeatureSecurityError);
        }

        public static function get supportsAddBitmapData():Boolean { return isRootPlayer(); }
        public static function get supportsBrowseForImage():Boolean { return isRootPlayer(); }
        public static function get permissionStatus():String {
            return isRootPlayer() ? permissionManager.permissionStatus : "denied";
        }

        private static function get permissionManager():PermissionManager {
            if (s_permission == null)
                s_permission = PermissionManager(makePermissionManager());
            return s_permission;
        }

        // The answer comes as "permissionStatus" on this object, once per
        // answer of the platform.
        public function requestPermission():void {
            if (m_permission == null) {
                m_permission = permissionManager;
                m_permission.addEventListener(PermissionEvent.PERMISSION_STATUS, function(e:PermissionEvent):void {
                    if (hasEventListener(PermissionEvent.PERMISSION_STATUS))
                        dispatchEvent(new PermissionEvent(PermissionEvent.PERMISSION_STATUS, false, false,
                                                          e.status == "granted" ? "granted" : "denied"));
                });
            }
            m_permission.requestPermission();
        }

        public function addBitmapData(bitmapData:BitmapData):void {
            if (permissionStatus != "granted")
                Error.throwError(PermissionError, kPermissionError, "CameraRoll");
            if (bitmapData == null)
                Error.throwError(TypeError, 2007, "bitmapData");
            // A disposed bitmap raises 2015 here.
            var png:ByteArray = bitmapData.encode(bitmapData.rect, new PNGEncoderOptions());
            var code:int = saveImage(png);
            later(function():void {
                if (code == 0)
                    dispatchEvent(new Event(Event.COMPLETE));
                else
                    dispatchError(code);
            });
        }

        public function browseForImage(value:CameraRollBrowseOptions = null):void {
            if (permissionStatus != "granted")
                Error.throwError(PermissionError, kPermissionError, "CameraRoll");
            if (s_browsing) {
                later(function():void { dispatchError(kOneBrowsingSession); });
                return;
            }
            // The popover's size and anchor place a picker over the stage;
            // the chooser here is a window of its own and has no use for them.
            s_browsing = true;
            var path:String = choosePicture();
            later(function():void {
                s_browsing = false;
                if (path == null) {
                    dispatchEvent(new Event(Event.CANCEL));
                    return;
                }
                // A file the player cannot read as a picture ends the
                // browse as the device's picker does when it cannot make
                // a stream of the choice.
                var stream:InputMediaStream = pictureStream(path);
                if (stream == null) {
                    dispatchEvent(new Event(Event.CANCEL));
                    return;
                }
                var picked:File = new File();
                picked.nativePath = path;
                var promise:MediaPromise = new MediaPromise();
                promise.setPictureStream(stream, MediaType.IMAGE, picked);
                dispatchEvent(new MediaEvent(MediaEvent.SELECT, false, false, promise));
            });
        }

        private function dispatchError(code:int):void {
            dispatchEvent(new ErrorEvent(ErrorEvent.ERROR, false, false, errorText(code), code));
        }

        // Runs the step on the next tick of the player's timers. The roll
        // keeps the timer until it has fired: a running timer nobody holds
        // may be collected before it fires.
        private function later(step:Function):void {
            var t:Timer = new Timer(1, 1);
            m_pending.push(t);
            t.addEventListener(TimerEvent.TIMER, function(e:TimerEvent):void {
                m_pending.splice(m_pending.indexOf(t), 1);
                step();
            });
            t.start();
        }

        private static native function isRootPlayer():Boolean;
        private static native function makePermissionManager():Object;
        // Writes the encoded picture as a new file of the pictures folder:
        // 0, 2038 (the folder or file cannot be written) or 3004 (not
        // enough room for it).
        private static native function saveImage(png:ByteArray):int;
        // The path of the image the user chose, or null.
        private static native function choosePicture():String;
        // A new stream over the picture of the image file at path, or null
        // when the file holds no picture the player decodes.
        private static native function pictureStream(path:String):InputMediaStream;
        // "Error #CODE: " and the player's text of the code.
        private static native function errorText(code:int):String;
    }
}

// The classes that hand the device's pictures and videos to the
// application. The camera interface of this platform is the player's file
// chooser: a launch lets the user choose a picture of the pictures folder
// (as if taken) or a video of the videos folder (as if recorded); a player
// without a chooser has no camera source, so CameraUI is not supported and
// a launch with the camera permission granted ends in the unavailable
// error a moment later. Permissions go through the camera's permission
// manager. MediaPromise opens what a picked item carries (a file, or a
// stream over a picture).
package zarvel.media {
    import zarvel.errors.PermissionError;
    import zarvel.events.ErrorEvent;
    import zarvel.events.Event;
    import zarvel.events.EventDispatcher;
    import zarvel.events.IEventDispatcher;
    import zarvel.events.IOErrorEvent;
    import zarvel.events.MediaEvent;
    import zarvel.events.PermissionEvent;
    import zarvel.events.ProgressEvent;
    import zarvel.events.TimerEvent;
    import zarvel.filesystem.File;
    import zarvel.filesystem.FileMode;
    import zarvel.filesystem.FileStream;
    import zarvel.geom.Rectangle;
    import zarvel.permissions.PermissionManager;
    import zarvel.system.Security;
    import zarvel.utils.IDataInput;
    import zarvel.utils.Timer;

    public class MediaType {
        public static const IMAGE:String = "image";
        public static const VIDEO:String = "video";
        public function MediaType() {}
    }

    // Where and how large a picker of the camera roll is shown. Sizes are
    // never negative or NaN; the origin is kept as whole units (each edge
    // rounded to nearest, ties to even, and clamped).
    public class CameraRollBrowseOptions {
        private var m_width:Number = 0;
        private var m_height:Number = 0;
        private var m_xmin:int = 0;
        private var m_xmax:int = 0;
        private var m_ymin:int = 0;
        private var m_ymax:int = 0;
        public function CameraRollBrowseOptions() {
            if (Security.sandboxType != Security.APPLICATION)
                Error.throwError(SecurityError, 3205);
        }
        public function get width():Number { return m_width; }
        public function set width(value:Number):void {
            if (isNaN(value) || value < 0)
                Error.throwError(ArgumentError, 2004);
            m_width = value;
        }
        public function get height():Number { return m_height; }
        public function set height(value:Number):void {
            if (isNaN(value) || value < 0)
                Error.throwError(ArgumentError, 2004);
            m_height = value;
        }
        public function get origin():Rectangle {
            return new Rectangle(m_xmin, m_ymin, m_xmax - m_xmin, m_ymax - m_ymin);
        }
        public function set origin(value:Rectangle):void {
            if (value.width < 0 || value.height < 0 || isNaN(value.x) || isNaN(value.y) || isNaN(value.width) ||
                isNaN(value.height))
                Error.throwError(ArgumentError, 2004);
            m_xmin = originEdge(value.x, value.y, value.width, value.height, 0);
            m_xmax = originEdge(value.x, value.y, value.width, value.height, 1);
            m_ymin = originEdge(value.x, value.y, value.width, value.height, 2);
            m_ymax = originEdge(value.x, value.y, value.width, value.height, 3);
        }
        // One edge of the player's integer rectangle of x, y, width and
        // height: 0 xmin, 1 xmax, 2 ymin, 3 ymax.
        private static native function originEdge(x:Number, y:Number, width:Number, height:Number, edge:int):int;
    }

    // Only the application's own player makes one: a worker's construction
    // fails with 3731.
    [native(cls="RootPlayerDispatcherClass")]
    public class CameraUI extends EventDispatcher {
        public static const kInvalidParamError:uint = 2004;
        public static const kFeatureNotAvailableError:uint = 2014;
        private var errorTimer:Timer;
        private var m_permission:PermissionManager;

        public function CameraUI() {
            super();
            if (Security.sandboxType != Security.APPLICATION)
                Error.throwError(SecurityError, 3205);
        }

        // Supported where the application's own player has a camera
        // source (its file chooser).
        public static function get isSupported():Boolean { return isRootPlayer() && hasCameraSource(); }
        public static function get permissionStatus():String {
            return isRootPlayer() ? Camera.permissionStatus : "denied";
        }
        private static native function isRootPlayer():Boolean;
        private static native function hasCameraSource():Boolean;
        // The path of the picture ("image") or video the user chose, or null.
        private static native function chooseMedia(mediaType:String):String;
        // The platform's stream over the picture of an image file, or null.
        private static native function pictureStream(path:String):InputMediaStream;
        private static native function errorText(code:int):String;

        // One camera view at a time in the whole process, from the launch
        // until its result is delivered.
        private static var s_showing:Boolean = false;
        private static const kOneBrowsingSession:int = 2041;
        private static const kFileIoError:int = 2038;
        // Results wait here for their timer, which nobody else holds.
        private var m_pending:Array = [];

        // The answer comes as "permissionStatus" on this object.
        public function requestPermission():void {
            if (m_permission == null) {
                m_permission = Camera.permissionManager;
                m_permission.addEventListener(PermissionEvent.PERMISSION_STATUS, function(e:PermissionEvent):void {
                    if (hasEventListener(PermissionEvent.PERMISSION_STATUS))
                        dispatchEvent(new PermissionEvent(PermissionEvent.PERMISSION_STATUS, false, false, e.status));
                });
            }
            m_permission.requestPermission();
        }

        public function launch(requestedMediaType:String):void {
            if (requestedMediaType != MediaType.IMAGE && requestedMediaType != MediaType.VIDEO)
                Error.throwError(ArgumentError, kInvalidParamError);
            internalLaunch(requestedMediaType);
        }

        private function internalLaunch(requestedMediaType:String):void {
            if (Camera.permissionStatus != "granted")
                Error.throwError(PermissionError, 3800, "CameraUI");
            if (!hasCameraSource()) {
                handleUnavailableFeature();
                return;
            }
            // A view already shown: the error comes during the call.
            if (s_showing) {
                dispatchError(kOneBrowsingSession);
                return;
            }
            s_showing = true;
            var path:String = chooseMedia(requestedMediaType);
            later(function():void {
                s_showing = false;
                if (path == null) {
                    dispatchEvent(new Event(Event.CANCEL));
                    return;
                }
                var promise:MediaPromise = new MediaPromise();
                var chosen:File = new File();
                chosen.nativePath = path;
                if (requestedMediaType == MediaType.VIDEO) {
                    promise.setRecording(chosen.url, chosen.name);
                } else {
                    var stream:InputMediaStream = pictureStream(path);
                    if (stream == null) {
                        dispatchError(kFileIoError);
                        return;
                    }
                    promise.setPictureStream(stream, MediaType.IMAGE, null);
                }
                dispatchEvent(new MediaEvent(MediaEvent.COMPLETE, false, false, promise));
            });
        }

        private function dispatchError(code:int):void {
            dispatchEvent(new ErrorEvent(ErrorEvent.ERROR, false, false, errorText(code), code));
        }

        // Runs the step on the next tick of the player's timers, outside the
        // launching call, as the shell reports a finished camera view.
        private function later(step:Function):void {
            var t:Timer = new Timer(1, 1);
            m_pending.push(t);
            t.addEventListener(TimerEvent.TIMER, function(e:TimerEvent):void {
                m_pending.splice(m_pending.indexOf(t), 1);
                step();
            });
            t.start();
        }

        // The error arrives 20 ms later, outside the caller's stack; calls
        // within that time make one.
        private function handleUnavailableFeature():void {
            if (errorTimer == null) {
                errorTimer = new Timer(20, 1);
                errorTimer.addEventListener(TimerEvent.TIMER, fireUnavailableError);
            }
            errorTimer.reset();
            errorTimer.start();
        }

        private function fireUnavailableError(event:TimerEvent):void {
            dispatchEvent(new ErrorEvent(ErrorEvent.ERROR, false, false, "unavailable", kFeatureNotAvailableError));
        }
    }

    // A picked or captured item: the file it lies in (uri) or a stream over
    // its bytes. Opening relays the stream's events on the promise. A
    // picture chosen from the pictures folder comes as a stream and still
    // names its file.
    public class MediaPromise extends EventDispatcher {
        private var _stream:IDataInput;
        private var m_uri:String = null;
        private var m_relativePath:String = null;
        private var m_mediaType:String = null;
        private var m_mediaStream:InputMediaStream = null;
        private var m_pickedFile:File = null;

        public function MediaPromise() { super(); }

        public function get isAsync():Boolean { return true; }
        public function get relativePath():String { return m_relativePath; }
        public function get mediaType():String { return m_mediaType; }
        public function get file():File {
            var uri:String = getURI();
            if (uri != null && uri.length > 0)
                return new File(uri);
            return m_pickedFile;
        }
        private function getURI():String { return m_uri; }
        // Filled once by the camera roll's choice of a picture: the stream
        // over it, and the file it was read from.
        internal function setPictureStream(stream:InputMediaStream, mediaType:String, picked:File):void {
            m_mediaStream = stream;
            m_mediaType = mediaType;
            m_pickedFile = picked;
        }
        // Filled once by the camera interface's recording: the video file's
        // URL and its name.
        internal function setRecording(uri:String, relativePath:String):void {
            m_uri = uri;
            m_relativePath = relativePath;
            m_mediaType = MediaType.VIDEO;
        }
        private function getMediaStreamObject():InputMediaStream { return m_mediaStream; }

        public function open():IDataInput {
            var uri:String = getURI();
            if (uri != null && uri.length > 0) {
                var fs:FileStream = new FileStream();
                _stream = fs;
                registerEventHandlers();
                fs.openAsync(new File(uri), FileMode.READ);
                return _stream;
            }
            var s:InputMediaStream = getMediaStreamObject();
            if (s == null)
                return null;
            _stream = s;
            registerEventHandlers();
            s.open();
            return _stream;
        }

        public function close():void {
            if (_stream is InputMediaStream)
                InputMediaStream(_stream).close();
            else if (_stream is FileStream)
                FileStream(_stream).close();
        }

        private function registerEventHandlers():void {
            var d:IEventDispatcher = _stream as IEventDispatcher;
            if (d == null)
                return;
            d.addEventListener(Event.COMPLETE, reflectURLStreamEvent);
            d.addEventListener(ProgressEvent.PROGRESS, reflectURLStreamEvent);
            d.addEventListener(IOErrorEvent.IO_ERROR, reflectURLStreamEvent);
            d.addEventListener(Event.CLOSE, reflectURLStreamEvent);
        }

        private function unregisterEventHandlers():void {
            var d:IEventDispatcher = _stream as IEventDispatcher;
            if (d == null)
                return;
            d.removeEventListener(Event.COMPLETE, reflectURLStreamEvent);
            d.removeEventListener(ProgressEvent.PROGRESS, reflectURLStreamEvent);
            d.removeEventListener(IOErrorEvent.IO_ERROR, reflectURLStreamEvent);
            d.removeEventListener(Event.CLOSE, reflectURLStreamEvent);
        }

        private function reflectURLStreamEvent(event:Event):void {
            if (event is IOErrorEvent) {
                reportError(IOErrorEvent(event));
                return;
            }
            dispatchEvent(event);
            if (event.type == Event.CLOSE)
                unregisterEventHandlers();
        }

        private function reportError(event:IOErrorEvent):void { dispatchEvent(event); }
    }
}

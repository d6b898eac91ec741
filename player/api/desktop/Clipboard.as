// The script's clipboards: the system's (Clipboard.generalClipboard) and
// private ones (constructed; the drag manager's). Data go in and out by
// format name. The text of the general clipboard is the desktop's (the
// headless shell keeps it in memory); every other format the desktop does
// not carry here (HTML, rich text, URL, bitmaps, file lists, a script's own
// formats by reference and as an AMF clone) is kept in the process, in the
// clipboard object. A handler set for a format renders its data on each
// read (deferred rendering).
package zarvel.desktop {
    import zarvel.display.BitmapData;
    import zarvel.errors.IllegalOperationError;
    import zarvel.filesystem.File;
    import zarvel.utils.ByteArray;
    import zarvel.utils.Dictionary;

    [native(cls="ClipboardClass", methods="auto")]
    public class Clipboard {
        private static const LIFETIME_ERROR:String = "Attempt to access a dead clipboard";
        private static const READ_ACCESS_ERROR:String = "Reading from clipboard not permitted in this context";
        private static const WRITE_ACCESS_ERROR:String = "Writing to clipboard not permitted in this context";
        private static var _general:Clipboard;
        private static var _makingGeneral:Boolean = false;

        // Whether the calling player is its process's main player.
        private static native function _mainPlayer():Boolean;
        // The caller may read the general clipboard (a paste is being
        // handled, or it is application content) or write it (privileged
        // or application content).
        private static native function _callerMayRead():Boolean;
        private static native function _callerMayWrite():Boolean;
        private static native function _callerSwfVersion():int;
        // The desktop's text: null when it holds none.
        private static native function _systemText():String;
        private static native function _setSystemText(text:String):void;

        private var _private:Boolean = true;
        private var _swfVersion:int;
        private var _storingFromHandler:Boolean = false;
        // Format name -> data (strings, a BitmapData, an Array of paths,
        // references, ByteArrays of clones).
        private var _data:Dictionary = new Dictionary();
        private var _handlers:Dictionary = new Dictionary();
        // Formats in the order they were first stored.
        private var _order:Array = [];
        // Cleared by the drag manager when its drag ends.
        internal var _alive:Boolean = true;
        internal var _canRead:Boolean = true;
        internal var _canWrite:Boolean = true;

        public function Clipboard() {
            if (!_mainPlayer())
                throw new IllegalOperationError("This feature is not available within this context.", 3731);
            _swfVersion = _callerSwfVersion();
            _private = !_makingGeneral;
        }

        public static function get generalClipboard():Clipboard {
            if (!_mainPlayer())
                return null;
            if (_general == null) {
                _makingGeneral = true;
                try {
                    _general = new Clipboard();
                } finally {
                    _makingGeneral = false;
                }
            }
            return _general;
        }

        public function get alive():Boolean { return _alive; }
        public function get canReadContents():Boolean { return _canRead; }
        public function get canWriteContents():Boolean { return _canWrite; }
        public function get supportsFilePromise():Boolean { return false; }

        public function get formats():Array {
            var out:Array = [];
            if (!_private && _systemText() != null)
                out.push(ClipboardFormats.TEXT_FORMAT);
            for each (var f:String in _order) {
                var name:String = userFormat(f);
                if (out.indexOf(name) < 0 && (_data[f] !== undefined || _handlers[f] !== undefined))
                    out.push(name);
            }
            return out;
        }

        public function hasFormat(format:String):Boolean {
            checkAccess(false, false);
            return formats.indexOf(format) >= 0;
        }

        public function clear():void {
            checkWrite();
            if (!_private)
                _setSystemText("");
            _data = new Dictionary();
            _handlers = new Dictionary();
            _order = [];
        }

        public function clearData(format:String):void {
            if (format == null)
                throw new TypeError("Parameter format must be non-null.", 2007);
            checkWrite();
            for each (var f:String in [format, ClipboardFormats.REFERENCE_PREFIX + format,
                                       ClipboardFormats.SERIALIZATION_PREFIX + format]) {
                if (f == ClipboardFormats.TEXT_FORMAT && !_private)
                    _setSystemText("");
                delete _data[f];
                delete _handlers[f];
            }
        }

        public function setData(format:String, data:Object, serializable:Boolean = true):Boolean {
            if (format == null || data == null) {
                if (_swfVersion > 9)
                    throw new TypeError("Parameter " + (format == null ? "format" : "data") + " must be non-null.", 2007);
                if (format == null)
                    return false;
            }
            if (format == ClipboardFormats.FILE_PROMISE_LIST_FORMAT)
                return false;
            checkAccess(false, true);
            checkWrite();
            if (isSystemFormat(format)) {
                if (!isStandardFormat(format))
                    return false;
                put(format, convertIn(format, data));
                return true;
            }
            put(ClipboardFormats.REFERENCE_PREFIX + format, data);
            if (serializable) {
                var bytes:ByteArray = new ByteArray();
                bytes.writeObject(data);
                put(ClipboardFormats.SERIALIZATION_PREFIX + format, bytes);
            }
            return true;
        }

        public function setDataHandler(format:String, handler:Function, serializable:Boolean = true):Boolean {
            if (format == null || handler == null) {
                if (_swfVersion > 9)
                    throw new TypeError("Parameter " + (format == null ? "format" : "handler") + " must be non-null.", 2007);
                return false;
            }
            if (format == ClipboardFormats.FILE_PROMISE_LIST_FORMAT)
                return false;
            checkAccess(false, true);
            checkWrite();
            var self:Clipboard = this;
            var render:Function = function():void {
                var made:* = handler();
                self._storingFromHandler = true;
                try {
                    self.setData(format, made, serializable);
                } finally {
                    self._storingFromHandler = false;
                }
            };
            if (isSystemFormat(format)) {
                if (!isStandardFormat(format))
                    return false;
                setHandler(format, render);
                return true;
            }
            setHandler(ClipboardFormats.REFERENCE_PREFIX + format, render);
            if (serializable)
                setHandler(ClipboardFormats.SERIALIZATION_PREFIX + format, render);
            return true;
        }

        public function getData(format:String, transferMode:String = "originalPreferred"):Object {
            checkAccess(true, false);
            checkRead();
            var r:* = lookup(format);
            if (r)
                return r;
            var original:* = lookup(ClipboardFormats.REFERENCE_PREFIX + format);
            var clone:* = lookup(ClipboardFormats.SERIALIZATION_PREFIX + format);
            switch (transferMode) {
            case ClipboardTransferMode.ORIGINAL_PREFERRED: return original !== undefined ? original : clone;
            case ClipboardTransferMode.ORIGINAL_ONLY: return original;
            case ClipboardTransferMode.CLONE_PREFERRED: return clone !== undefined ? clone : original;
            case ClipboardTransferMode.CLONE_ONLY: return clone;
            }
            throw new Error("Illegal value for transferMode: " + transferMode);
        }

        // ---- the store ----

        private static function isSystemFormat(format:String):Boolean {
            return format.indexOf(ClipboardFormats.ZARVEL_PREFIX) == 0 || format.indexOf(ClipboardFormats.TUVO_PREFIX) == 0;
        }

        private static function isStandardFormat(format:String):Boolean {
            switch (format) {
            case ClipboardFormats.TEXT_FORMAT:
            case ClipboardFormats.HTML_FORMAT:
            case ClipboardFormats.RICH_TEXT_FORMAT:
            case ClipboardFormats.URL_FORMAT:
            case ClipboardFormats.BITMAP_FORMAT:
            case ClipboardFormats.FILE_LIST_FORMAT:
                return true;
            }
            return false;
        }

        // The user's format of a reference or clone entry.
        private static function userFormat(f:String):String {
            if (f.indexOf(ClipboardFormats.REFERENCE_PREFIX) == 0)
                return f.substr(ClipboardFormats.REFERENCE_PREFIX.length);
            if (f.indexOf(ClipboardFormats.SERIALIZATION_PREFIX) == 0)
                return f.substr(ClipboardFormats.SERIALIZATION_PREFIX.length);
            return f;
        }

        // The data of a standard format as that format keeps it.
        private static function convertIn(format:String, data:Object):* {
            switch (format) {
            case ClipboardFormats.BITMAP_FORMAT:
                var bitmap:BitmapData = data as BitmapData;
                if (bitmap == null)
                    throw new TypeError("Data for bitmap format must be a BitmapData", 1034);
                return bitmap;
            case ClipboardFormats.FILE_LIST_FORMAT:
                var files:Array = data as Array;
                var paths:Array = [];
                for each (var f:* in files) {
                    if (!(f is File))
                        throw new TypeError("Data for file list format must be an array of Files");
                    paths.push(File(f).nativePath);
                }
                if (files == null)
                    throw new TypeError("Data for file list format must be an array of Files");
                return paths;
            }
            return data == null ? null : String(data);
        }

        private function put(f:String, value:*):void {
            if (f == ClipboardFormats.TEXT_FORMAT && !_private) {
                _setSystemText(value == null ? "" : value);
                return;
            }
            if (_order.indexOf(f) < 0)
                _order.push(f);
            _data[f] = value;
        }

        private function setHandler(f:String, render:Function):void {
            if (_order.indexOf(f) < 0)
                _order.push(f);
            _handlers[f] = render;
        }

        // What a read of the entry finds: its handler renders it first (an
        // error thrown there leaves the data stored before).
        private function lookup(f:String):* {
            var render:Function = _handlers[f];
            if (render != null) {
                try {
                    render();
                } catch (e:*) {
                }
            }
            if (f == ClipboardFormats.TEXT_FORMAT && !_private)
                return _systemText() || null;
            var v:* = _data[f];
            if (f.indexOf(ClipboardFormats.SERIALIZATION_PREFIX) == 0) {
                var bytes:ByteArray = v as ByteArray;
                if (bytes == null || bytes.length == 0)
                    return undefined;
                bytes.position = 0;
                return bytes.readObject();
            }
            if (f == ClipboardFormats.FILE_LIST_FORMAT && v is Array) {
                var files:Array = [];
                for each (var path:String in v)
                    files.push(new File(path));
                return files;
            }
            if (v === undefined && isStandardFormat(f))
                return null;
            return v;
        }

        private function checkAccess(read:Boolean, write:Boolean):void {
            if (!_alive)
                throw new IllegalOperationError(LIFETIME_ERROR);
            if (read && !_canRead)
                throw new SecurityError(READ_ACCESS_ERROR);
            if (write && !_canWrite)
                throw new SecurityError(WRITE_ACCESS_ERROR);
        }

        private function checkRead():void {
            if (!_private && !_callerMayRead())
                throw new SecurityError("The Clipboard.generalClipboard object may only be read while processing a " +
                                        "zarvel.events.Event.PASTE event.", 2179);
        }

        private function checkWrite():void {
            if (!_private && !_storingFromHandler && !_callerMayWrite())
                throw new SecurityError("The Clipboard.generalClipboard object may only be written to as the result " +
                                        "of user interaction, for example by a mouse click or button press.", 2191);
        }
    }

    public final class ClipboardFormats {
        public static const ZARVEL_PREFIX:String = "zarvel:";
        public static const TUVO_PREFIX:String = "tuvo:";
        public static const REFERENCE_PREFIX:String = "tuvo:reference:";
        public static const SERIALIZATION_PREFIX:String = "tuvo:serialization:";
        public static const TEXT_FORMAT:String = "tuvo:text";
        public static const HTML_FORMAT:String = "tuvo:html";
        public static const RICH_TEXT_FORMAT:String = "tuvo:rtf";
        public static const URL_FORMAT:String = "tuvo:url";
        public static const FILE_LIST_FORMAT:String = "tuvo:file list";
        public static const BITMAP_FORMAT:String = "tuvo:bitmap";
        public static const FILE_PROMISE_LIST_FORMAT:String = "tuvo:file promise list";
    }

    public final class ClipboardTransferMode {
        public static const ORIGINAL_PREFERRED:String = "originalPreferred";
        public static const ORIGINAL_ONLY:String = "originalOnly";
        public static const CLONE_PREFERRED:String = "clonePreferred";
        public static const CLONE_ONLY:String = "cloneOnly";
    }
}

// Drag and drop between the application and the desktop. The desktop
// shell carries no drag sessions: NativeDragManager answers that dragging
// is not supported and that no drag is under way, and ignores requests.
// JSClipboard gives a Clipboard the vocabulary of web content (MIME types
// and drop effects).
package zarvel.desktop {
    import zarvel.display.BitmapData;
    import zarvel.display.InteractiveObject;
    import zarvel.filesystem.File;
    import zarvel.geom.Point;

    public final class NativeDragActions {
        public static const COPY:String = "copy";
        public static const MOVE:String = "move";
        public static const LINK:String = "link";
        public static const NONE:String = "none";
    }

    public class NativeDragOptions {
        public var allowCopy:Boolean = true;
        public var allowMove:Boolean = true;
        public var allowLink:Boolean = true;

        public function toString():String {
            return "[NativeDragOptions allowCopy=" + allowCopy + ",allowMove=" + allowMove + ",allowLink=" +
                allowLink + "]";
        }
    }

    public class NativeDragManager {
        public static function get isSupported():Boolean { return false; }
        public static function get dropAction():String { return NativeDragActions.NONE; }
        public static function set dropAction(value:String):void {}
        public static function get isDragging():Boolean { return false; }
        public static function get dragInitiator():InteractiveObject { return null; }

        public static function acceptDragDrop(target:InteractiveObject):void {
            if (target == null)
                throw new TypeError("Parameter target must be non-null.", 2007);
        }

        public static function doDrag(dragInitiator:InteractiveObject, clipboard:Clipboard, dragImage:BitmapData = null,
                                      offset:Point = null, allowedActions:NativeDragOptions = null):void {
            if (clipboard == null)
                throw new TypeError("Parameter clipboard must be non-null.", 2007);
        }
    }

    public class JSClipboard {
        public static const TEXT_TYPE:String = "text/plain";
        public static const HTML_TYPE:String = "text/html";
        public static const URI_LIST_TYPE:String = "text/uri-list";
        public static const BITMAP_TYPE:String = "image/x-vnd.korvani.tuvo.bitmap";
        public static const FILE_LIST_TYPE:String = "application/x-vnd.korvani.tuvo.file-list";
        // Indexed by the drop-effect bits: copy 1, move 2, link 4.
        private static const _dropEffectNames:Array = ["none", "copy", "move", "copyMove", "link", "copyLink",
                                                       "linkMove", "all"];

        private var _writable:Boolean;
        private var _forDragging:Boolean;
        private var _clipboard:Clipboard;
        private var _dragOptions:NativeDragOptions;
        private var _dropAction:String;
        private var _propagationStopped:Boolean = false;

        public function JSClipboard(writable:Boolean, forDragging:Boolean, clipboard:Clipboard = null,
                                    dragOptions:NativeDragOptions = null) {
            _writable = writable;
            _forDragging = forDragging;
            _clipboard = clipboard != null ? clipboard : new Clipboard();
            if (_forDragging) {
                _dragOptions = dragOptions != null ? dragOptions : new NativeDragOptions();
                _dropAction = NativeDragActions.NONE;
            }
        }

        public function get clipboard():Object { return _clipboard; }
        public function get dragOptions():NativeDragOptions { return _dragOptions; }
        public function set dragOptions(value:NativeDragOptions):void { _dragOptions = value; }
        public function get propagationStopped():Boolean { return _propagationStopped; }
        public function set propagationStopped(value:Boolean):void { _propagationStopped = value; }
        public function get dropEffect():String { return _dropAction; }

        public function set dropEffect(value:String):void {
            if (_forDragging && (value == NativeDragActions.COPY || value == NativeDragActions.MOVE ||
                                 value == NativeDragActions.LINK || value == NativeDragActions.NONE))
                _dropAction = value;
        }

        public function get effectAllowed():String {
            if (_dragOptions == null)
                return _dropEffectNames[7];
            return _dropEffectNames[(_dragOptions.allowCopy ? 1 : 0) + (_dragOptions.allowMove ? 2 : 0) +
                                    (_dragOptions.allowLink ? 4 : 0)];
        }

        public function set effectAllowed(value:String):void {
            if (!_writable)
                return;
            var i:int = _dropEffectNames.indexOf(value);
            if (i < 0 || _dragOptions == null)
                return;
            _dragOptions.allowCopy = (i & 1) != 0;
            _dragOptions.allowMove = (i & 2) != 0;
            _dragOptions.allowLink = (i & 4) != 0;
        }

        public function get types():Array {
            var out:Array = [];
            for each (var f:String in _clipboard.formats)
                out.push(typeOf(f));
            return out;
        }

        public function getData(type:String):Object {
            return _clipboard.getData(formatOf(type), ClipboardTransferMode.ORIGINAL_PREFERRED);
        }

        public function setData(type:String, data:Object):Boolean {
            if (!_writable)
                return false;
            switch (type) {
            case TEXT_TYPE:
            case HTML_TYPE:
                if (!(data is String))
                    throw new TypeError("Data for " + type + " must be of type String");
                break;
            case URI_LIST_TYPE:
                if (!(data is String))
                    throw new TypeError("Data for " + type + " must be of type String");
                var uris:Array = urisFromURIList(String(data));
                if (uris.length != 1)
                    return false;
                data = uris[0];
                break;
            case BITMAP_TYPE:
                if (!(data is BitmapData))
                    throw new TypeError("Data for " + type + " must be of type zarvel.display.BitmapData");
                break;
            case FILE_LIST_TYPE:
                var files:Array = data as Array;
                if (files == null) {
                    files = [];
                    var n:int = data == null ? 0 : int(data.length);
                    for (var j:int = 0; j < n; j++)
                        files.push(data[j]);
                }
                for each (var file:* in files)
                    if (!(file is File))
                        throw new TypeError("Data for " + type +
                                            " must be an array containing objects of type zarvel.filesystem.File");
                data = files;
                break;
            }
            return _clipboard.setData(formatOf(type), data, true);
        }

        public function clearData(type:String):void {
            if (_writable)
                _clipboard.clearData(formatOf(type));
        }

        public function clearAllData():void { _clipboard.clear(); }

        // Every line break separates (a boundary between word characters
        // would miss the break after a URI ending in "/"); a leading comment
        // line and the empty piece after a final line break are no URIs.
        public static function urisFromURIList(list:String):Array {
            var uris:Array = list.split(/\r?\n/);
            if (uris.length > 0 && String(uris[0]).charAt(0) == "#")
                uris.shift();
            if (uris.length > 0 && uris[uris.length - 1] == "")
                uris.pop();
            return uris;
        }

        private static function formatOf(type:String):String {
            switch (type) {
            case TEXT_TYPE: return ClipboardFormats.TEXT_FORMAT;
            case HTML_TYPE: return ClipboardFormats.HTML_FORMAT;
            case URI_LIST_TYPE: return ClipboardFormats.URL_FORMAT;
            case BITMAP_TYPE: return ClipboardFormats.BITMAP_FORMAT;
            case FILE_LIST_TYPE: return ClipboardFormats.FILE_LIST_FORMAT;
            }
            return type;
        }

        private static function typeOf(format:String):String {
            switch (format) {
            case ClipboardFormats.TEXT_FORMAT: return TEXT_TYPE;
            case ClipboardFormats.HTML_FORMAT: return HTML_TYPE;
            case ClipboardFormats.URL_FORMAT: return URI_LIST_TYPE;
            case ClipboardFormats.BITMAP_FORMAT: return BITMAP_TYPE;
            case ClipboardFormats.FILE_LIST_FORMAT: return FILE_LIST_TYPE;
            }
            return format;
        }
    }
}

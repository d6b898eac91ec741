// FileReference, FileReferenceList and FileFilter: a file the user chose
// in a dialog (or, for File, one the application names), and what script
// may do with it: read its name, size, type and dates, upload it to a
// server as a form (or as the body alone), download a URL into a file the
// user chooses, load it into a ByteArray, save data into a file the user
// chooses, or cancel. The events follow the calls a frame or more
// later ("select", "cancel", "open", "progress", "complete",
// "uploadCompleteData", "httpStatus", "httpResponseStatus", "ioError",
// "securityError"). Natives in FileReferenceObject.cpp.
package zarvel.net {
    import zarvel.events.EventDispatcher;
    import zarvel.utils.ByteArray;

    [native(cls="FileReferenceClass", instance="FileReferenceObject", methods="auto")]
    public class FileReference extends EventDispatcher {
        public static const kInvalidParamError:uint = 2004;
        public static const kNullPointerError:uint = 2007;
        public static const kInvalidCallError:uint = 2037;
        public static const kLocalSecurityError:uint = 2028;

        public function FileReference() {
            super();
        }

        public native function get name():String;
        public native function get size():Number;
        public native function get type():String;
        public native function get creator():String;
        public native function get creationDate():Date;
        public native function get modificationDate():Date;
        public native function get data():ByteArray;

        public function get extension():String {
            var n:String = name;
            if (!n)
                return null;
            var dot:int = n.lastIndexOf(".");
            return dot < 0 ? null : n.substr(dot + 1, 0x7fffffff);
        }

        public native function browse(typeFilter:Array = null):Boolean;

        // Reads the chosen file into a new ByteArray ("data" once "complete").
        public function load():void {
            _load(new ByteArray());
        }
        // Lets the user choose a file and writes the data into it: a String
        // or any other value as UTF-8 text, an XML as its XML text, a
        // ByteArray as its bytes.
        public function save(data:*, defaultFileName:String = null):void {
            if (data === null || data === undefined)
                throw new ArgumentError("data");
            var bytes:ByteArray = new ByteArray();
            if (data is String)
                bytes.writeUTFBytes(data);
            else if (data is XML)
                bytes.writeUTFBytes(XML(data).toXMLString());
            else if (data is ByteArray)
                bytes.writeBytes(ByteArray(data));
            else
                bytes.writeUTFBytes(String(data));
            bytes.position = 0;
            _save(bytes, defaultFileName == null ? "" : defaultFileName);
        }
        private native function _load(data:ByteArray):void;
        private native function _save(data:ByteArray, defaultFileName:String):void;

        public native function upload(request:URLRequest, uploadDataFieldName:String = "Filedata",
                                      testUpload:Boolean = false):void;
        public native function uploadUnencoded(request:URLRequest):void;
        public native function download(request:URLRequest, defaultFileName:String = null):void;
        public native function cancel():void;
        public native function requestPermission():void;
        public static native function get permissionStatus():String;
        // Throws IllegalOperationError 3731 in a background worker's player:
        // for the callers that only the application's own player serves.
        public static native function _ensureIsRootPlayer():void;
    }

    [native(cls="FileReferenceListClass", instance="FileReferenceListObject", methods="auto")]
    public class FileReferenceList extends EventDispatcher {
        public function FileReferenceList() {
            super();
        }

        public native function get fileList():Array;
        public native function browse(typeFilter:Array = null):Boolean;
    }

    // One entry of a dialog's list of file types: what the user reads, the
    // patterns ("*.jpg;*.png") and, optionally, the Macintosh file types.
    public final class FileFilter {
        private var _description:String;
        private var _extension:String;
        private var _macType:String;

        public function FileFilter(description:String, extension:String, macType:String = null) {
            this.description = description;
            this.extension = extension;
            this.macType = macType;
        }

        public function get description():String { return _description; }
        public function set description(value:String):void { _description = value; }
        public function get extension():String { return _extension; }
        public function set extension(value:String):void { _extension = value; }
        public function get macType():String { return _macType; }
        public function set macType(value:String):void { _macType = value; }
    }
}

// The events of connections, streams, sockets, name lookups, processes, the
// SQL interface and the file system. clone copies references: byte arrays,
// arrays, sockets, streams and errors are shared with the copy.
package zarvel.events {
    import zarvel.errors.SQLError;
    import zarvel.filesystem.File;
    import zarvel.net.NetStream;
    import zarvel.utils.ByteArray;

    public class NetDataEvent extends Event {
        public static const MEDIA_TYPE_DATA:String = "mediaTypeData";

        private var m_info:Object;
        private var m_timestamp:Number;

        public function NetDataEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false,
                                     timestamp:Number = 0, info:Object = null) {
            super(type, bubbles, cancelable);
            m_timestamp = timestamp;
            m_info = info;
        }
        public function get timestamp():Number { return m_timestamp; }
        public function get info():Object { return m_info; }
        override public function clone():Event { return new NetDataEvent(type, bubbles, cancelable, m_timestamp, m_info); }
        override public function toString():String {
            return formatToString("NetDataEvent", "type", "bubbles", "cancelable", "eventPhase", "timestamp");
        }
    }

    public class NetMonitorEvent extends Event {
        public static const NET_STREAM_CREATE:String = "netStreamCreate";

        private var m_netStream:NetStream;

        public function NetMonitorEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false,
                                        netStream:NetStream = null) {
            super(type, bubbles, cancelable);
            m_netStream = netStream;
        }
        public function get netStream():NetStream { return m_netStream; }
        override public function clone():Event { return new NetMonitorEvent(type, bubbles, cancelable, m_netStream); }
        override public function toString():String {
            return formatToString("NetMonitorEvent", "type", "bubbles", "cancelable", "eventPhase", "netStream");
        }
    }

    [ExcludeClass]
    public class NetFilterEvent extends Event {
        public var header:ByteArray;
        public var data:ByteArray;

        public function NetFilterEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false,
                                       header:ByteArray = null, data:ByteArray = null) {
            super(type, bubbles, cancelable);
            this.header = header;
            this.data = data;
        }
        override public function clone():Event { return new NetFilterEvent(type, bubbles, cancelable, header, data); }
        // The class's text keeps the name it had before it was renamed.
        override public function toString():String {
            return formatToString("NetTransformEvent", "type", "bubbles", "cancelable", "eventPhase", "header",
                                  "data");
        }
    }

    public class SyncEvent extends Event {
        public static const SYNC:String = "sync";

        private var m_changeList:Array;

        public function SyncEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false,
                                  changeList:Array = null) {
            super(type, bubbles, cancelable);
            m_changeList = changeList;
        }
        public function get changeList():Array { return m_changeList; }
        public function set changeList(value:Array):void { m_changeList = value; }
        override public function clone():Event { return new SyncEvent(type, bubbles, cancelable, m_changeList); }
        override public function toString():String {
            return formatToString("SyncEvent", "type", "bubbles", "cancelable", "eventPhase", "changeList");
        }
    }

    // The data is the text event's text.
    public class DataEvent extends TextEvent {
        public static const DATA:String = "data";
        public static const UPLOAD_COMPLETE_DATA:String = "uploadCompleteData";
        public static const WEBVIEW_MESSAGE:String = "webViewMessage";

        public function DataEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false,
                                  data:String = "") {
            super(type, bubbles, cancelable, data);
        }
        public function get data():String { return String(text); }
        public function set data(value:String):void { text = value; }
        override public function clone():Event { return new DataEvent(type, bubbles, cancelable, data); }
        override public function toString():String {
            return formatToString("DataEvent", "type", "bubbles", "cancelable", "eventPhase", "data");
        }
    }

    public class DatagramSocketDataEvent extends Event {
        public static const DATA:String = "data";

        private var _srcAddress:String = "";
        private var _srcPort:int;
        private var _dstAddress:String = "";
        private var _dstPort:int;
        private var _data:ByteArray;

        public function DatagramSocketDataEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false,
                                                srcAddress:String = "", srcPort:int = 0, dstAddress:String = "",
                                                dstPort:int = 0, data:ByteArray = null) {
            super(type, bubbles, cancelable);
            this.srcAddress = srcAddress;
            this.srcPort = srcPort;
            this.dstAddress = dstAddress;
            this.dstPort = dstPort;
            this.data = data;
        }
        public function get srcAddress():String { return _srcAddress; }
        public function set srcAddress(value:String):void { _srcAddress = value; }
        public function get srcPort():int { return _srcPort; }
        public function set srcPort(value:int):void { _srcPort = value; }
        public function get dstAddress():String { return _dstAddress; }
        public function set dstAddress(value:String):void { _dstAddress = value; }
        public function get dstPort():int { return _dstPort; }
        public function set dstPort(value:int):void { _dstPort = value; }
        public function get data():ByteArray { return _data; }
        public function set data(value:ByteArray):void { _data = value; }
        override public function clone():Event {
            return new DatagramSocketDataEvent(type, bubbles, cancelable, _srcAddress, _srcPort, _dstAddress, _dstPort,
                                               _data);
        }
        override public function toString():String {
            return formatToString("DatagramSocketDataEvent", "type", "bubbles", "cancelable", "srcAddress",
                                  "srcPort", "dstAddress", "dstPort", "data");
        }
    }

    // socket is the accepted socket (the socket classes come with the
    // network interfaces).
    public class ServerSocketConnectEvent extends Event {
        public static const CONNECT:String = "connect";

        private var _socket:Object;

        public function ServerSocketConnectEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false,
                                                 socket:Object = null) {
            super(type, bubbles, cancelable);
            this.socket = socket;
        }
        public function get socket():Object { return _socket; }
        public function set socket(value:Object):void { _socket = value; }
        override public function clone():Event { return new ServerSocketConnectEvent(type, bubbles, cancelable, _socket); }
        override public function toString():String {
            return formatToString("ServerSocketConnectEvent", "type", "bubbles", "cancelable", "socket");
        }
    }

    public class DNSResolverEvent extends Event {
        public static const LOOKUP:String = "lookup";

        private var _host:String = "";
        private var _resourceRecords:Array;

        public function DNSResolverEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false,
                                         host:String = "", resourceRecords:Array = null) {
            super(type, bubbles, cancelable);
            this.host = host;
            this.resourceRecords = resourceRecords;
        }
        public function get host():String { return _host; }
        public function set host(value:String):void { _host = value; }
        public function get resourceRecords():Array { return _resourceRecords; }
        public function set resourceRecords(value:Array):void { _resourceRecords = value; }
        override public function clone():Event {
            return new DNSResolverEvent(type, bubbles, cancelable, _host, _resourceRecords);
        }
        override public function toString():String {
            return formatToString("DNSResolverEvent", "type", "bubbles", "cancelable", "host", "resourceRecords");
        }
    }

    // A received WebSocket message: format is the frame's opcode (1 text,
    // 2 binary, 8 close, 9 ping, 10 pong). Never bubbles, never cancelable.
    public class WebSocketEvent extends Event {
        public static const DATA:String = "websocketData";

        private var _format:uint;
        private var _data:ByteArray;

        public function WebSocketEvent(type:String, format:uint, data:ByteArray) {
            super(type, false, false);
            _format = format;
            _data = data;
        }
        public function get format():uint { return _format; }
        public function get data():ByteArray {
            _data.position = 0;
            return _data;
        }
        // The whole text from its first byte, whatever a listener read.
        public function get stringData():String {
            if (_format != 1)
                return null;
            _data.position = 0;
            return _data.readUTFBytes(_data.length);
        }
    }

    public class OutputProgressEvent extends Event {
        public static const OUTPUT_PROGRESS:String = "outputProgress";

        private var m_bytesPending:Number;
        private var m_bytesTotal:Number;

        public function OutputProgressEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false,
                                            bytesPending:Number = 0, bytesTotal:Number = 0) {
            super(type, bubbles, cancelable);
            m_bytesPending = bytesPending;
            m_bytesTotal = bytesTotal;
        }
        public function get bytesPending():Number { return m_bytesPending; }
        public function set bytesPending(value:Number):void { m_bytesPending = value; }
        public function get bytesTotal():Number { return m_bytesTotal; }
        public function set bytesTotal(value:Number):void { m_bytesTotal = value; }
        override public function clone():Event {
            return new OutputProgressEvent(type, bubbles, cancelable, m_bytesPending, m_bytesTotal);
        }
        override public function toString():String {
            return formatToString("OutputProgressEvent", "type", "bubbles", "cancelable", "eventPhase",
                                  "bytesPending", "bytesTotal");
        }
    }

    public class NativeProcessExitEvent extends Event {
        public static const EXIT:String = "exit";

        private var _exitCode:Number = NaN;

        public function NativeProcessExitEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false,
                                               exitCode:Number = NaN) {
            super(type, bubbles, cancelable);
            this.exitCode = exitCode;
        }
        public function get exitCode():Number { return _exitCode; }
        public function set exitCode(value:Number):void { _exitCode = value; }
        override public function clone():Event { return new NativeProcessExitEvent(type, bubbles, cancelable, _exitCode); }
        override public function toString():String {
            return formatToString("NativeProcessExitEvent", "type", "bubbles", "cancelable", "exitCode");
        }
    }

    public class SQLEvent extends Event {
        public static const ANALYZE:String = "analyze";
        public static const ATTACH:String = "attach";
        public static const BEGIN:String = "begin";
        public static const CANCEL:String = "cancel";
        public static const COMPACT:String = "compact";
        public static const CLOSE:String = "close";
        public static const COMMIT:String = "commit";
        public static const DEANALYZE:String = "deanalyze";
        public static const DETACH:String = "detach";
        public static const OPEN:String = "open";
        public static const REENCRYPT:String = "reencrypt";
        public static const ROLLBACK:String = "rollback";
        public static const RESULT:String = "result";
        public static const RELEASE_SAVEPOINT:String = "releaseSavepoint";
        public static const ROLLBACK_TO_SAVEPOINT:String = "rollbackToSavepoint";
        public static const SCHEMA:String = "schema";
        public static const SET_SAVEPOINT:String = "setSavepoint";

        public function SQLEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false) {
            super(type, bubbles, cancelable);
        }
        override public function clone():Event { return new SQLEvent(type, bubbles, cancelable); }
    }

    public class SQLUpdateEvent extends Event {
        public static const UPDATE:String = "update";
        public static const INSERT:String = "insert";
        public static const DELETE:String = "delete";

        private var _kind:String;
        private var _rowID:Number;
        private var _table:String;

        public function SQLUpdateEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false,
                                       table:String = null, rowID:Number = 0) {
            super(type, bubbles, cancelable);
            _table = table;
            _rowID = rowID;
        }
        public function get table():String { return _table; }
        public function get rowID():Number { return _rowID; }
        override public function clone():Event { return new SQLUpdateEvent(type, bubbles, cancelable, _table, _rowID); }
    }

    // The text and id come from the SQL error; a copy derives them again.
    public class SQLErrorEvent extends ErrorEvent {
        public static const ERROR:String = "error";

        private var _error:SQLError;

        public function SQLErrorEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false,
                                      error:SQLError = null) {
            super(type, bubbles, cancelable, error ? String(error.message) : "", error ? error.errorID : 0);
            _error = error;
        }
        public function get error():SQLError { return _error; }
        override public function clone():Event { return new SQLErrorEvent(type, bubbles, cancelable, _error); }
        override public function toString():String {
            return formatToString("SQLErrorEvent", "type", "bubbles", "cancelable", "error");
        }
    }

    public class FileListEvent extends Event {
        public static const DIRECTORY_LISTING:String = "directoryListing";
        public static const SELECT_MULTIPLE:String = "selectMultiple";

        public var files:Array;

        public function FileListEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false,
                                      files:Array = null) {
            super(type, bubbles, cancelable);
            this.files = files;
        }
    }

    // storageVolume describes the volume (the storage-volume classes come
    // with the file system).
    public class StorageVolumeChangeEvent extends Event {
        public static const STORAGE_VOLUME_MOUNT:String = "storageVolumeMount";
        public static const STORAGE_VOLUME_UNMOUNT:String = "storageVolumeUnmount";

        private var _rootDirectory:File;
        private var _volume:Object;

        public function StorageVolumeChangeEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false,
                                                 rootDirectory:File = null, storageVolume:Object = null) {
            super(type, bubbles, cancelable);
            _rootDirectory = rootDirectory;
            _volume = storageVolume;
        }
        public function get rootDirectory():File { return _rootDirectory; }
        public function get storageVolume():Object { return _volume; }
        override public function clone():Event {
            return new StorageVolumeChangeEvent(type, bubbles, cancelable, _rootDirectory, _volume);
        }
        override public function toString():String {
            return formatToString("StorageVolumeChangeEvent", "type", "bubbles", "cancelable", "rootDirectory",
                                  "storageVolume");
        }
    }
}

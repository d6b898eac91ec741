// The desktop features this platform does not offer: native processes
// (unsupported, and refusing to start), their start-up information (which
// keeps nothing), the updater (refusing to update), and file promises,
// whose wrapper keeps its forwarding but whose data never moves. Also the
// two notification priorities.
package zarvel.desktop {
    import zarvel.errors.IllegalOperationError;
    import zarvel.events.ErrorEvent;
    import zarvel.events.Event;
    import zarvel.events.EventDispatcher;
    import zarvel.events.HTTPStatusEvent;
    import zarvel.events.IEventDispatcher;
    import zarvel.events.IOErrorEvent;
    import zarvel.events.ProgressEvent;
    import zarvel.events.SecurityErrorEvent;
    import zarvel.filesystem.File;
    import zarvel.utils.IDataInput;
    import zarvel.utils.IDataOutput;

    public final class NotificationType {
        public static const INFORMATIONAL:String = "informational";
        public static const CRITICAL:String = "critical";
        public function NotificationType() {}
    }

    public class NativeProcess extends EventDispatcher {
        public static function get isSupported():Boolean { return false; }
        public function NativeProcess() { super(); }
        public function start(info:NativeProcessStartupInfo):void {
            Error.throwError(Error, 3219, "Not supported in current profile.");
        }
        public function get running():Boolean { return false; }
        public function get standardOutput():IDataInput { return null; }
        public function get standardError():IDataInput { return null; }
        public function get standardInput():IDataOutput { return null; }
        public function exit(force:Boolean = false):void {}
        public function closeInput():void {}
    }

    public class NativeProcessStartupInfo {
        public function NativeProcessStartupInfo() {}
        public function get executable():File { return null; }
        public function set executable(value:File):void {}
        public function get workingDirectory():File { return null; }
        public function set workingDirectory(value:File):void {}
        public function get arguments():Vector.<String> { return null; }
        public function set arguments(value:Vector.<String>):void {}
    }

    public class Updater {
        public static function get isSupported():Boolean { return false; }
        public function Updater() {}
        public function update(airFile:File, version:String):void {
            throw new IllegalOperationError("This method is not supported in this profile.");
        }
    }

    public interface IFilePromise {
        function get relativePath():String;
        function get isAsync():Boolean;
        function open():IDataInput;
        function close():void;
        function reportError(e:ErrorEvent):void;
    }

    // The wrapper a drag-and-drop target would read a promised file through.
    // The platform takes no promised files: what the data source reports
    // goes nowhere.
    public class FilePromiseWrapper {
        private var _filePromise:IFilePromise;
        private var _dataSource:IDataInput;

        public function FilePromiseWrapper(filePromise:IFilePromise) {
            super();
            _filePromise = filePromise;
            nativeInitMethodClosures(open as Function, close as Function, reportError as Function,
                                     relativePath as Function, isAsync as Function);
        }

        public function get filePromise():IFilePromise { return _filePromise; }
        public function isAsync():Boolean { return _filePromise.isAsync; }
        public function relativePath():String { return _filePromise.relativePath; }
        public function reportError(error:ErrorEvent):void { _filePromise.reportError(error); }

        public function open():IDataInput {
            _dataSource = _filePromise.open();
            if (_filePromise.isAsync)
                follow(_dataSource as IEventDispatcher, true);
            return _dataSource;
        }
        public function close():void {
            if (_filePromise.isAsync)
                follow(_dataSource as IEventDispatcher, false);
            _filePromise.close();
        }

        // The nine listeners on the data source, added or removed.
        private function follow(source:IEventDispatcher, on:Boolean):void {
            if (source == null)
                return;
            var listeners:Array = [Event.OPEN, onDataSourceEvent, Event.CLOSE, onDataSourceEvent,
                                   Event.COMPLETE, onDataSourceEvent, ProgressEvent.PROGRESS, onDataSourceProgress,
                                   ProgressEvent.SOCKET_DATA, onDataSourceProgress, IOErrorEvent.IO_ERROR,
                                   onDataSourceIOError, SecurityErrorEvent.SECURITY_ERROR, onDataSourceSecurityError,
                                   HTTPStatusEvent.HTTP_STATUS, onHTTPStatus, HTTPStatusEvent.HTTP_RESPONSE_STATUS,
                                   onHTTPStatus];
            for (var i:int = 0; i < listeners.length; i += 2) {
                if (on)
                    source.addEventListener(listeners[i], listeners[i + 1]);
                else
                    source.removeEventListener(listeners[i], listeners[i + 1]);
            }
        }

        private function onDataSourceEvent(event:Event):void { nativeOnDataSourceEvent(event.type); }
        private function onDataSourceProgress(event:ProgressEvent):void {
            nativeOnDataSourceProgress(int(event.bytesLoaded), int(event.bytesTotal));
        }
        private function onDataSourceIOError(event:IOErrorEvent):void {
            nativeOnDataSourceIOError(event.text, event.errorID, event);
        }
        private function onDataSourceSecurityError(event:SecurityErrorEvent):void {
            nativeOnDataSourceSecurityError(event.text, event.errorID, event);
        }
        private function onHTTPStatus(event:HTTPStatusEvent):void { nativeOnHTTPStatus(event.status, event); }

        private function nativeInitMethodClosures(open:Function, close:Function, reportError:Function,
                                                  relativePath:Function, isAsync:Function):void {}
        private function nativeOnDataSourceEvent(type:String):void {}
        private function nativeOnDataSourceProgress(loaded:int, total:int):void {}
        private function nativeOnDataSourceIOError(text:String, id:int, event:IOErrorEvent):void {}
        private function nativeOnDataSourceSecurityError(text:String, id:int, event:SecurityErrorEvent):void {}
        private function nativeOnHTTPStatus(status:int, event:HTTPStatusEvent):void {}
    }
}

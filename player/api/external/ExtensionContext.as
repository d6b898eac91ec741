// ExtensionContext: a context of one of the application's native
// extensions (those its descriptor lists, each in its own folder of the
// application), whose functions script calls by name. "status" events the
// extension sends arrive on a later frame. Natives in
// ExtensionContextObject.cpp.
package zarvel.external {
    import zarvel.errors.IllegalOperationError;
    import zarvel.events.EventDispatcher;
    import zarvel.events.StatusEvent;
    import zarvel.events.TimerEvent;
    import zarvel.filesystem.File;
    import zarvel.filesystem.FileMode;
    import zarvel.filesystem.FileStream;
    import zarvel.utils.Timer;

    [native(cls="ExtensionContextClass", instance="ExtensionContextObject", methods="auto")]
    public final class ExtensionContext extends EventDispatcher {
        private var _cached_functions:Vector.<String> = null;
        private var m_events:Timer = null;

        public function ExtensionContext() { super(); }

        public static function createExtensionContext(extensionID:String, contextType:String):ExtensionContext {
            if (extensionID == null)
                Error.throwError(ArgumentError, 2004, "extensionID");
            var context:ExtensionContext = _createExtensionContext(extensionID, contextType);
            if (context != null)
                context.listenForEvents();
            return context;
        }

        public static function getExtensionDirectory(extensionID:String):File {
            return new File(_getExtensionDirectory(extensionID));
        }

        // Only the extensions the application's descriptor lists are ever
        // loaded: a folder script names is checked as an extension's folder
        // would be, but never read for code (it answers false).
        public static function loadExtension(extensionID:String, folder:File):Boolean {
            if (extensionID == null || extensionID.length == 0)
                Error.throwError(ArgumentError, 1508, "extensinoID");
            if (isKnown(extensionID))
                return true;
            if (folder == null || !folder.exists || !folder.isDirectory)
                Error.throwError(ArgumentError, 1508, "tneFolder");
            var descriptor:XML = readFolderDescriptor(folder);
            if (descriptor == null)
                refuseFolder("Could not read META-INF/TNE/extension.xml file under the given folder");
            if (childText(descriptor, "id") != extensionID)
                refuseFolder("Provided extension.xml is for a different extension ID");
            if (!hasPlatformEntry(descriptor))
                refuseFolder("Could not retrieve native library or initializer names for this platform");
            return false;
        }

        private static function refuseFolder(reason:String):void {
            trace(reason);
            Error.throwError(Error, 1508);
        }

        // The folder's META-INF/TNE/extension.xml as an element, or null.
        private static function readFolderDescriptor(folder:File):XML {
            var file:File = folder.resolvePath("META-INF/TNE/extension.xml");
            if (!file.exists || file.isDirectory)
                return null;
            try {
                var stream:FileStream = new FileStream();
                stream.open(file, FileMode.READ);
                var text:String = stream.readUTFBytes(stream.bytesAvailable);
                stream.close();
                var root:XML = new XML(text);
                return root.nodeKind() == "element" ? root : null;
            } catch (e:Error) {
            }
            return null;
        }

        // The text of the first child element of the name, in whatever
        // namespace the descriptor uses (null: none).
        private static function childText(parent:XML, name:String):String {
            for each (var child:XML in parent.elements())
                if (String(child.localName()) == name)
                    return String(child.text());
            return null;
        }

        private static function childElement(parent:XML, name:String):XML {
            for each (var child:XML in parent.elements())
                if (String(child.localName()) == name)
                    return child;
            return null;
        }

        // Whether a platform entry of this platform (else "default") names a
        // native library and an initializer.
        private static function hasPlatformEntry(descriptor:XML):Boolean {
            var chosen:XML = null;
            for each (var p:XML in descriptor.descendants()) {
                if (p.nodeKind() != "element" || String(p.localName()) != "platform")
                    continue;
                var name:String = String(p.@name);
                if (name == "Linux-x86-64") {
                    chosen = p;
                    break;
                }
                if (name == "default")
                    chosen = p;
            }
            var deployment:XML = chosen == null ? null : childElement(chosen, "applicationDeployment");
            if (deployment == null)
                return false;
            var library:String = childText(deployment, "nativeLibrary");
            var initializer:String = childText(deployment, "initializer");
            return library != null && library.length > 0 && initializer != null && initializer.length > 0;
        }

        public static native function get knownExtensions():Vector.<String>;
        public static native function getExtensionInfo(extensionID:String):ExtensionInfo;

        public function call(functionName:String, ... args):Object { return _call(functionName, args); }

        public function get actionScriptData():Object {
            if (_disposed())
                Error.throwError(IllegalOperationError, 3501);
            return nativeActionScriptData;
        }
        public function set actionScriptData(value:Object):void {
            if (_disposed())
                Error.throwError(IllegalOperationError, 3501);
            nativeActionScriptData = value;
        }

        public function get functions():Vector.<String> {
            if (_cached_functions == null)
                _cached_functions = _functions;
            return _cached_functions;
        }

        public function dispose():void {
            if (m_events != null) {
                m_events.stop();
                m_events.removeEventListener(TimerEvent.TIMER, deliverEvents);
                m_events = null;
            }
            _dispose();
        }

        private function listenForEvents():void {
            m_events = new Timer(15);
            m_events.addEventListener(TimerEvent.TIMER, deliverEvents);
            m_events.start();
        }

        private function deliverEvents(event:TimerEvent):void {
            var sent:Array = takeStatusEvents();
            for (var i:int = 0; i < sent.length; i += 2)
                if (hasEventListener(StatusEvent.STATUS))
                    dispatchEvent(new StatusEvent(StatusEvent.STATUS, false, false, sent[i], sent[i + 1]));
        }

        private static native function _createExtensionContext(extensionID:String, contextType:String):ExtensionContext;
        private static native function _getExtensionDirectory(extensionID:String):String;
        private static native function isKnown(extensionID:String):Boolean;
        private native function _call(functionName:String, args:Array):Object;
        private native function _dispose():void;
        private native function _disposed():Boolean;
        private native function get _functions():Vector.<String>;
        private native function get nativeActionScriptData():Object;
        private native function set nativeActionScriptData(value:Object):void;
        private native function takeStatusEvents():Array;
    }
}

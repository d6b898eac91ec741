// ExtensionInfo: what is known of one of the application's native
// extensions, by id (ExtensionContext.getExtensionInfo hands out one per
// registered id and the same one each time). An info of an id the
// application does not list answers null or false throughout. The texts
// come from the extension's own descriptor, read on first use. Natives in
// ExtensionInfoObject.cpp.
package zarvel.external {
    [native(cls="ExtensionInfoClass", instance="ExtensionInfoObject", methods="auto")]
    public final class ExtensionInfo {
        private var m_descriptor:XML = null;
        private var m_descriptorRead:Boolean = false;

        public function ExtensionInfo() { super(); }

        public native function get extensionID():String;
        public native function get isDynamic():Boolean;
        public native function get inAppDescriptor():Boolean;
        public native function get isLoaded():Boolean;

        public function get name():String { return descriptorText("name"); }
        public function get description():String { return descriptorText("description"); }
        public function get copyright():String { return descriptorText("copyright"); }
        public function get versionNumber():String { return descriptorText("versionNumber"); }

        // The extension's code is loaded when the application starts:
        // nothing is left to load.
        public function load():Boolean { return isLoaded; }

        // The descriptor's text (null without an extension).
        private native function get descriptorSource():String;

        private function readExtensionDescriptor():XML {
            if (!m_descriptorRead) {
                m_descriptorRead = true;
                var text:String = descriptorSource;
                if (text != null) {
                    try {
                        m_descriptor = new XML(text);
                    } catch (e:Error) {
                        m_descriptor = null;
                    }
                }
            }
            return m_descriptor;
        }

        // The root's child elements of the name, in the descriptor's own
        // namespace (null without a descriptor).
        private function descriptorChildren(name:String):Array {
            var root:XML = readExtensionDescriptor();
            if (root == null)
                return null;
            var found:Array = [];
            for each (var child:XML in root.elements())
                if (String(child.localName()) == name)
                    found.push(child);
            return found;
        }

        private function descriptorText(name:String):String {
            var children:Array = descriptorChildren(name);
            if (children == null || children.length == 0)
                return null;
            return String(XML(children[0]).text());
        }
    }
}

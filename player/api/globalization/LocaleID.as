// LocaleID: a locale identifier's parts, and the order of preferred
// locales; StringTools: case mapping by a locale. Both forward to natives
// (LocaleIDObject.cpp, StringToolsObject.cpp).
package zarvel.globalization {
    [native(cls="LocaleIDClass", instance="LocaleIDObject", methods="auto")]
    public final class LocaleID {
        public static const DEFAULT:String = "i-default";

        public function LocaleID(name:String) {
            ctor(name);
        }
        private native function ctor(name:String):void;
        public native function getLanguage():String;
        public native function getScript():String;
        public native function getRegion():String;
        public native function getVariant():String;
        public native function get name():String;
        public native function getKeysAndValues():Object;
        public native function isRightToLeft():Boolean;
        public native function get lastOperationStatus():String;
        public static native function determinePreferredLocales(want:Vector.<String>, have:Vector.<String>,
                                                                keyword:String = "userinterface"):Vector.<String>;
    }

    [native(cls="StringToolsClass", instance="StringToolsObject", methods="auto")]
    public final class StringTools {
        public function StringTools(requestedLocaleIDName:String) {
            ctor(requestedLocaleIDName);
        }
        private native function ctor(requestedLocaleIDName:String):void;
        public native function toUpperCase(s:String):String;
        public native function toLowerCase(s:String):String;
        public native function get requestedLocaleIDName():String;
        public native function get actualLocaleIDName():String;
        public native function get lastOperationStatus():String;
        public static native function getAvailableLocaleIDNames():Vector.<String>;
    }
}

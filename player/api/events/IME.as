// The input-method editor of script. Script cannot steer this platform's
// input method (the desktop's compositions reach the focused object, a
// text field or a script IIMEClient, but whether the method is on and its
// conversion mode belong to the desktop): IME reports itself unsupported,
// reads as disabled with no conversion mode, and ignores what script asks
// of it.
package zarvel.system {
    import zarvel.events.EventDispatcher;

    public final class IME extends EventDispatcher {
        public function IME() { super(); }
        public static function get isSupported():Boolean { return false; }
        public static function get enabled():Boolean { return false; }
        public static function set enabled(value:Boolean):void {}
        public static function get conversionMode():String { return null; }
        public static function set conversionMode(value:String):void {}
        public static function setCompositionString(composition:String):void {}
        public static function doConversion():void {}
        public static function compositionSelectionChanged(start:int, end:int):void {}
        public static function compositionAbandoned():void {}
    }

    public final class IMEConversionMode {
        public static const ALPHANUMERIC_FULL:String = "ALPHANUMERIC_FULL";
        public static const ALPHANUMERIC_HALF:String = "ALPHANUMERIC_HALF";
        public static const CHINESE:String = "CHINESE";
        public static const JAPANESE_HIRAGANA:String = "JAPANESE_HIRAGANA";
        public static const JAPANESE_KATAKANA_FULL:String = "JAPANESE_KATAKANA_FULL";
        public static const JAPANESE_KATAKANA_HALF:String = "JAPANESE_KATAKANA_HALF";
        public static const KOREAN:String = "KOREAN";
        public static const UNKNOWN:String = "UNKNOWN";
    }
}

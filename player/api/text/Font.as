// Font: an embedded font of the content (bound to a subclass by the
// movie's symbol table) or a device font. The registered fonts are kept
// here, one table for compact (CFF) fonts and one for the others, keyed by
// name, blank, style; natives in FontObject.cpp.
package zarvel.text {
    import zarvel.errors.IllegalOperationError;
    import zarvel.utils.ByteArray;

    [native(cls="FontClass", instance="FontObject", methods="auto")]
    public class Font {
        private static var registeredFonts:Object = {};
        private static var registeredCompactFonts:Object = {};

        public function Font() {}

        public native function get fontName():String;
        public native function get fontStyle():String;
        public native function get fontType():String;
        public native function hasGlyphs(str:String):Boolean;

        public static function enumerateFonts(enumerateDeviceFonts:Boolean = false):Array {
            var fonts:Array = _embeddedFonts();
            var f:Font;
            for each (f in registeredFonts) fonts.push(f);
            for each (f in registeredCompactFonts) fonts.push(f);
            if (enumerateDeviceFonts) {
                var device:Array = _deviceFonts();
                for each (f in device) fonts.push(f);
            }
            fonts.sortOn("fontName", Array.CASEINSENSITIVE);
            return fonts;
        }

        public static function registerFont(font:Class):void {
            var f:Font = _fontOfClass(font);
            var table:Object = f.fontType == FontType.EMBEDDED_CFF ? registeredCompactFonts : registeredFonts;
            var key:String = f.fontName + " " + f.fontStyle;
            delete table[key];
            table[key] = f;
        }

        public static function registerFontFromByteArray(bytes:ByteArray):void {
            Error.throwError(IllegalOperationError, 2014);
        }

        private static native function _embeddedFonts():Array;
        private static native function _deviceFonts():Array;
        private static native function _fontOfClass(font:Class):Font;
    }
}

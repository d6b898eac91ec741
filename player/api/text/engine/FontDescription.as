// FontDescription: the font half of an element format. A description is
// locked once an element format takes it (or when the script locks it);
// then every setter fails. Device and embedded font queries are natives
// (FontDescriptionNatives.cpp).
package zarvel.text.engine {
    import zarvel.errors.IllegalOperationError;
    import zarvel.utils.ByteArray;

    public final class FontDescription {
        private var _fontName:String;
        private var _bold:Boolean;
        private var _italic:Boolean;
        private var _embedded:Boolean;
        private var _renderingMode:int;  // 0 cff, 1 normal
        private var _cffHinting:int;     // 1 horizontalStem, 0 none
        private var _locked:Boolean;

        public function FontDescription(fontName:String = "_serif", fontWeight:String = "normal",
                                        fontPosture:String = "normal", fontLookup:String = "device",
                                        renderingMode:String = "cff", cffHinting:String = "horizontalStem") {
            this.fontName = fontName;
            this.fontWeight = fontWeight;
            this.fontPosture = fontPosture;
            this.fontLookup = fontLookup;
            this.renderingMode = renderingMode;
            this.cffHinting = cffHinting;
        }

        private function checkSet(value:String, name:String):void {
            if (_locked) Error.throwError(IllegalOperationError, 2185);
            if (value == null) Error.throwError(TypeError, 2007, name);
        }

        private static function refuse(name:String):void { Error.throwError(ArgumentError, 2008, name); }

        public function get fontName():String { return _fontName; }
        public function set fontName(value:String):void {
            checkSet(value, "fontName");
            _fontName = value;
        }

        public function get fontWeight():String { return _bold ? FontWeight.BOLD : FontWeight.NORMAL; }
        public function set fontWeight(value:String):void {
            checkSet(value, "fontWeight");
            if (value == FontWeight.BOLD) _bold = true;
            else if (value == FontWeight.NORMAL) _bold = false;
            else refuse("fontWeight");
        }

        public function get fontPosture():String { return _italic ? FontPosture.ITALIC : FontPosture.NORMAL; }
        public function set fontPosture(value:String):void {
            checkSet(value, "fontPosture");
            if (value == FontPosture.ITALIC) _italic = true;
            else if (value == FontPosture.NORMAL) _italic = false;
            else refuse("fontPosture");
        }

        public function get fontLookup():String { return _embedded ? FontLookup.EMBEDDED_CFF : FontLookup.DEVICE; }
        public function set fontLookup(value:String):void {
            checkSet(value, "fontLookup");
            if (value == FontLookup.EMBEDDED_CFF) _embedded = true;
            else if (value == FontLookup.DEVICE) _embedded = false;
            else refuse("fontLookup");
        }

        public function get renderingMode():String {
            return _renderingMode == 0 ? RenderingMode.CFF : _renderingMode == 1 ? RenderingMode.NORMAL : null;
        }
        public function set renderingMode(value:String):void {
            checkSet(value, "renderingMode");
            if (value == RenderingMode.CFF) _renderingMode = 0;
            else if (value == RenderingMode.NORMAL) _renderingMode = 1;
            else refuse("renderingMode");
        }

        public function get cffHinting():String {
            return _cffHinting == 1 ? CFFHinting.HORIZONTAL_STEM : _cffHinting == 0 ? CFFHinting.NONE : null;
        }
        public function set cffHinting(value:String):void {
            checkSet(value, "cffHinting");
            if (value == CFFHinting.HORIZONTAL_STEM) _cffHinting = 1;
            else if (value == CFFHinting.NONE) _cffHinting = 0;
            else refuse("cffHinting");
        }

        public function get locked():Boolean { return _locked; }
        public function set locked(value:Boolean):void {
            if (_locked) Error.throwError(IllegalOperationError, 2185);
            _locked = value;
        }

        public function clone():FontDescription {
            return new FontDescription(fontName, fontWeight, fontPosture, fontLookup, renderingMode, cffHinting);
        }

        // What the text block's font resolution reads.
        internal function get styleBits():int { return (_bold ? 1 : 0) | (_italic ? 2 : 0); }
        internal function get embedded():Boolean { return _embedded; }
        internal function get renderingCode():int { return _renderingMode; }
        internal function get hintingCode():int { return _cffHinting; }

        // Style bits of a weight and a posture; ArgumentError 2008 for any
        // other value (null included).
        private static function styleOf(fontWeight:String, fontPosture:String):int {
            var style:int = 0;
            if (fontWeight == FontWeight.BOLD) style = 1;
            else if (fontWeight != FontWeight.NORMAL) refuse("fontWeight");
            if (fontPosture == FontPosture.ITALIC) style |= 2;
            else if (fontPosture != FontPosture.NORMAL) refuse("fontPosture");
            return style;
        }

        public static function isFontCompatible(fontName:String, fontWeight:String, fontPosture:String):Boolean {
            if (fontName == null || fontName.length == 0) return false;
            if (fontWeight == null) Error.throwError(TypeError, 2007, "fontWeight");
            if (fontPosture == null) Error.throwError(TypeError, 2007, "fontPosture");
            return _embeddedFontExists(fontName, styleOf(fontWeight, fontPosture));
        }

        public static function isDeviceFontCompatible(fontName:String, fontWeight:String,
                                                      fontPosture:String):Boolean {
            if (fontName == null) Error.throwError(TypeError, 2007, "fontName");
            if (fontWeight == null) Error.throwError(TypeError, 2007, "fontWeight");
            if (fontPosture == null) Error.throwError(TypeError, 2007, "fontPosture");
            styleOf(fontWeight, fontPosture);
            return _deviceFontExists(fontName);
        }

        public static function createFromByteArray(fontName:String, fontData:ByteArray, fontWeight:String = "normal",
                                                   fontPosture:String = "normal"):FontDescription {
            if (fontName == null) Error.throwError(TypeError, 2007, "fontName");
            if (fontData == null) Error.throwError(TypeError, 2007, "fontData");
            var style:int = styleOf(fontWeight, fontPosture);
            if (!_addEmbeddedFont(fontName, fontData, style)) return null;
            return new FontDescription(fontName, fontWeight, fontPosture, FontLookup.EMBEDDED_CFF);
        }

        private static native function _embeddedFontExists(name:String, style:int):Boolean;
        private static native function _deviceFontExists(name:String):Boolean;
        private static native function _addEmbeddedFont(name:String, data:ByteArray, style:int):Boolean;
    }
}

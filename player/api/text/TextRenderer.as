// TextRenderer: the switches and tables of advanced anti-aliasing, all
// static. The anti-aliasing switch and the quality level are the root
// movie's; a table of cutoffs belongs to the movie whose script installs it
// (natives in TextRendererNatives.cpp).
package zarvel.text {
    public final class TextRenderer {
        public static native function get antiAliasType():String;
        public static native function set antiAliasType(value:String):void;
        public static native function get maxLevel():int;
        public static native function set maxLevel(value:int):void;

        public static function get displayMode():String {
            return "crt";
        }

        public static function set displayMode(value:String):void {}

        public static function setAdvancedAntiAliasingTable(fontName:String, fontStyle:String, colorType:String,
                                                            advancedAntiAliasingTable:Array):void {
            if (fontName == null) Error.throwError(TypeError, 2007, "fontName");
            if (fontStyle == null) Error.throwError(TypeError, 2007, "fontStyle");
            var style:int = fontStyle == FontStyle.BOLD ? 1 : fontStyle == FontStyle.ITALIC ? 2 :
                            fontStyle == FontStyle.BOLD_ITALIC ? 3 : 0;
            if (colorType == null) Error.throwError(TypeError, 2007, "colorType");
            var rows:Array = null;
            if (advancedAntiAliasingTable != null) {
                rows = [];
                for (var i:int = 0; i < advancedAntiAliasingTable.length; i++) {
                    var row:CSMSettings = advancedAntiAliasingTable[i] as CSMSettings;
                    if (row == null) Error.throwError(ArgumentError, 2005, 4, "CSMSettings");
                    rows.push(row.fontSize, row.insideCutoff, row.outsideCutoff);
                }
            }
            _setTable(fontName, style, colorType == TextColorType.LIGHT_COLOR, rows);
        }

        // The rows as fontSize, insideCutoff, outsideCutoff triples; null
        // only forgets the font's cached anti-aliasing data.
        private static native function _setTable(fontName:String, style:int, light:Boolean, rows:Array):void;
    }
}

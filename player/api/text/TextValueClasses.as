// The text classes without natives: the names the text interfaces accept,
// the records their methods return, and what an input method passes and
// asks of the text it composes into.
package zarvel.text {
    public final class TextFieldAutoSize {
        public static const NONE:String = "none";
        public static const LEFT:String = "left";
        public static const CENTER:String = "center";
        public static const RIGHT:String = "right";
    }
    public final class TextFieldType {
        public static const INPUT:String = "input";
        public static const DYNAMIC:String = "dynamic";
    }
    public final class TextFormatAlign {
        public static const LEFT:String = "left";
        public static const CENTER:String = "center";
        public static const RIGHT:String = "right";
        public static const JUSTIFY:String = "justify";
        public static const START:String = "start";
        public static const END:String = "end";
    }
    public final class TextFormatDisplay {
        public static const INLINE:String = "inline";
        public static const BLOCK:String = "block";
    }
    public final class TextInteractionMode {
        public static const NORMAL:String = "normal";
        public static const SELECTION:String = "selection";
    }
    public final class AntiAliasType {
        public static const NORMAL:String = "normal";
        public static const ADVANCED:String = "advanced";
    }
    public final class GridFitType {
        public static const NONE:String = "none";
        public static const PIXEL:String = "pixel";
        public static const SUBPIXEL:String = "subpixel";
    }
    public final class TextColorType {
        public static const DARK_COLOR:String = "dark";
        public static const LIGHT_COLOR:String = "light";
    }
    public final class TextDisplayMode {
        public static const LCD:String = "lcd";
        public static const CRT:String = "crt";
        public static const DEFAULT:String = "default";
    }
    public final class FontStyle {
        public static const REGULAR:String = "regular";
        public static const BOLD:String = "bold";
        public static const ITALIC:String = "italic";
        public static const BOLD_ITALIC:String = "boldItalic";
    }
    public class TextLineMetrics {
        public var x:Number;
        public var width:Number;
        public var height:Number;
        public var ascent:Number;
        public var descent:Number;
        public var leading:Number;
        public function TextLineMetrics(x:Number, width:Number, height:Number, ascent:Number,
                                        descent:Number, leading:Number) {
            super();
            this.x = x;
            this.width = width;
            this.height = height;
            this.ascent = ascent;
            this.descent = descent;
            this.leading = leading;
        }
    }
    public class TextExtent {
        public var width:Number;
        public var height:Number;
        public var textFieldWidth:Number;
        public var textFieldHeight:Number;
        public var ascent:Number;
        public var descent:Number;
        public function TextExtent(width:Number, height:Number, textFieldWidth:Number,
                                   textFieldHeight:Number, ascent:Number, descent:Number) {
            super();
            this.width = width;
            this.height = height;
            this.textFieldWidth = textFieldWidth;
            this.textFieldHeight = textFieldHeight;
            this.ascent = ascent;
            this.descent = descent;
        }
    }
    public class TextRun {
        public var beginIndex:int;
        public var endIndex:int;
        public var textFormat:TextFormat;
        public function TextRun(beginIndex:int, endIndex:int, textFormat:TextFormat) {
            super();
            this.beginIndex = beginIndex;
            this.endIndex = endIndex;
            this.textFormat = textFormat;
        }
    }
}

package zarvel.text.ime {
    import zarvel.geom.Rectangle;

    // One clause of an input method's composition: its range relative to
    // the composition's start, whether it is the clause the method works
    // on, and whether it is converted already.
    public final class CompositionAttributeRange {
        public var relativeStart:int;
        public var relativeEnd:int;
        public var selected:Boolean;
        public var converted:Boolean;
        public function CompositionAttributeRange(relativeStart:int, relativeEnd:int, selected:Boolean,
                                                  converted:Boolean) {
            super();
            this.relativeStart = relativeStart;
            this.relativeEnd = relativeEnd;
            this.selected = selected;
            this.converted = converted;
        }
    }

    // What an input method asks of the text it composes into (a script
    // object implements it; the runtime calls it).
    public interface IIMEClient {
        function updateComposition(text:String, attributes:Vector.<CompositionAttributeRange>,
                                   selectionAnchor:int, selectionActive:int):void;
        function confirmComposition(text:String = null, preserveSelection:Boolean = false):void;
        function getTextBounds(startIndex:int, endIndex:int):Rectangle;
        function get compositionStartIndex():int;
        function get compositionEndIndex():int;
        function get verticalTextLayout():Boolean;
        function get selectionAnchorIndex():int;
        function get selectionActiveIndex():int;
        function selectRange(anchorIndex:int, activeIndex:int):void;
        function getTextInRange(startIndex:int, endIndex:int):String;
    }
}

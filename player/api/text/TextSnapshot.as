// TextSnapshot and StaticText: the static text of a container read as one
// string of characters, and a static text's own characters (natives in
// TextSnapshotObject.cpp). Both are made only by the runtime.
package zarvel.text {
    import zarvel.display.DisplayObject;

    [native(cls="TextSnapshotClass", instance="TextSnapshotObject", methods="auto")]
    public class TextSnapshot {
        public function TextSnapshot() { super(); }
        public native function get charCount():int;
        public native function findText(beginIndex:int, textToFind:String, caseSensitive:Boolean):int;
        public native function getSelected(beginIndex:int, endIndex:int):Boolean;
        public native function setSelected(beginIndex:int, endIndex:int, select:Boolean):void;
        public native function getText(beginIndex:int, endIndex:int, includeLineEndings:Boolean = false):String;
        public native function getSelectedText(includeLineEndings:Boolean = false):String;
        public native function hitTestTextNearPos(x:Number, y:Number, maxDistance:Number = 0):Number;
        public native function setSelectColor(hexColor:uint = 16776960):void;
        public native function getTextRunInfo(beginIndex:int, endIndex:int):Array;
    }

    public class StaticText extends DisplayObject {
        public function StaticText() { super(); }
        public native function get text():String;
    }
}

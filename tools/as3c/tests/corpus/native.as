// Native methods and native class metadata (compile only: the handlers live
// in the runtime).
package lib {
    [native(cls="WidgetClass", instance="WidgetObject", methods="auto")]
    public class Widget {
        public native function get size():int;
        public native function resize(w:int):void;
        public function twice():int { return size * 2; }
        [Inspectable(defaultValue="1")]
        public var hint:int;
    }
    public native function nativeHelper(x:Number):Number;
}

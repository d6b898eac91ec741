// The rest of the builtin classes, declared in their final places; their
// natives and script halves grow with the issues that bring them.
package {
    public final class XML { public function XML() {} }
    public final class XMLList { public function XMLList() {} }
    public final class QName { public function QName() {} }

    public native function decodeURI(uri:String = "undefined"):String;
    public native function decodeURIComponent(uri:String = "undefined"):String;
    public native function encodeURI(uri:String = "undefined"):String;
    public native function encodeURIComponent(uri:String = "undefined"):String;
    public native function escape(s:String = "undefined"):String;
    public native function unescape(s:String = "undefined"):String;
    public native function parseInt(s:String = "NaN", radix:int = 0):Number;
    public native function parseFloat(str:String = "NaN"):Number;
    public native function isNaN(n:Number = 0):Boolean;
    public native function isFinite(n:Number = 0):Boolean;
    public native function isXMLName(str:* = undefined):Boolean;
    // Whether the calling code's compatibility record carries the fix of
    // bug n (504525, 574600 and 661330 are known; others answer false).
    public native function rizorivu(n:int):Boolean;
}

package zarvel.concurrent {
    public final class Mutex { public function Mutex() {} }
    public final class Condition { public function Condition(mutex:Mutex = null) {} }
}

package orvane {
    public native function getQualifiedClassName(value:*):String;
    public native function getQualifiedSuperclassName(value:*):String;
}

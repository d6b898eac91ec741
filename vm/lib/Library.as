// The rest of the builtin classes, declared in their final places; their
// natives and script halves grow with the issues that bring them.
package {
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

    // What describeTypeJSON reports of a type.
    public const HIDE_NSURI_METHODS:uint = 1;
    public const INCLUDE_BASES:uint = 2;
    public const INCLUDE_INTERFACES:uint = 4;
    public const INCLUDE_VARIABLES:uint = 8;
    public const INCLUDE_ACCESSORS:uint = 16;
    public const INCLUDE_METHODS:uint = 32;
    public const INCLUDE_METADATA:uint = 64;
    public const INCLUDE_CONSTRUCTOR:uint = 128;
    public const INCLUDE_TRAITS:uint = 256;
    public const USE_ITRAITS:uint = 512;
    public const HIDE_OBJECT:uint = 1024;
    public const ZARVEL10_FLAGS:uint = 1535;

    // The description of a value's type as plain objects and arrays (null
    // with USE_ITRAITS for a value that is not a class).
    public native function describeTypeJSON(o:*, flags:uint):Object;
    // The XML description of a value's type (of a class value: its class
    // side, with a factory element describing its instances).
    public native function describeType(value:*, flags:uint = 1535):XML;
}

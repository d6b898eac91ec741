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
    // A lock that workers share: owned by one thread at a time, recursive,
    // granted in the order threads asked for it.
    [native(cls="MutexClass", instance="MutexObject", methods="auto")]
    public final class Mutex {
        public function Mutex() {
            ctor();
        }
        private native function ctor():void;
        public static native function get isSupported():Boolean;
        public native function lock():void;
        public native function tryLock():Boolean;
        public native function unlock():void;
    }

    // Waiting for a change made under a mutex by another worker.
    [native(cls="ConditionClass", instance="ConditionObject", methods="auto")]
    public final class Condition {
        public function Condition(mutex:Mutex) {
            ctor(mutex);
        }
        private native function ctor(mutex:Mutex):void;
        public static native function get isSupported():Boolean;
        public native function get mutex():Mutex;
        public native function notify():void;
        public native function notifyAll():void;
        public native function wait(timeout:Number = -1):Boolean;
    }
}

package raz2.intrinsics.memory {
    // Atomic compare-and-swap of the 32-bit word at addr of the calling
    // code's domain memory: the value found (expectedVal when it swapped).
    public native function casi32(addr:int, expectedVal:int, newVal:int):int;
    // A full memory barrier.
    public native function mfence():void;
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

// The functions of zarvel.utils that describe types: the VM's, so that a
// console program (tuvo-shell) has them as well as an application.
package zarvel.utils {
    // The description of the value's type with every section, with the
    // alias its class is registered under (registerClassAlias) as the
    // root's attribute "alias".
    public function describeType(value:*):XML {
        var description:XML = orvane.describeType(value, orvane.ZARVEL10_FLAGS);
        var alias:* = getAliasName(value);
        if (alias !== null && alias !== undefined)
            description.@alias = alias;
        return description;
    }

    public function getQualifiedClassName(value:*):String {
        return orvane.getQualifiedClassName(value);
    }

    public function getQualifiedSuperclassName(value:*):String {
        return orvane.getQualifiedSuperclassName(value);
    }

    // The alias of the value's class (of a class: its instances'), or null.
    internal native function getAliasName(value:*):String;
}

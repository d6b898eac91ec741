// The root classes of the builtin library: Object, Class, Function,
// Namespace, the primitive classes, Array and the Vector classes, and the
// bound-method class. Classes whose natives come later are declared with
// the members that can be bound today.
package {
    [native(cls="ObjectClass", instance="ScriptObject", methods="auto")]
    public dynamic class Object {
        public static const length:int = 1;

        private static native function _hasOwnProperty(o:*, V:String):Boolean;
        private static native function _propertyIsEnumerable(o:*, V:String):Boolean;
        private static native function _setPropertyIsEnumerable(o:*, V:String, enumerable:Boolean):void;
        private static native function _isPrototypeOf(o:*, V:*):Boolean;
        private static native function _toString(o:*):String;
        // Makes every enumerable dynamic property of a prototype not
        // enumerable: class initializers call it after installing their
        // prototype functions.
        internal static native function _dontEnumPrototype(proto:Object):void;

        public function Object() {}

        AS3 function hasOwnProperty(V:* = undefined):Boolean { return _hasOwnProperty(this, V); }
        AS3 function propertyIsEnumerable(V:* = undefined):Boolean { return _propertyIsEnumerable(this, V); }
        AS3 function isPrototypeOf(V:* = undefined):Boolean { return _isPrototypeOf(this, V); }

        internal static function init():void {}

        // The prototype functions every object inherits. They run before
        // any other class initializer of the block has a function to
        // install, so the block's script calls this once, after it has made
        // its classes. The AS3 calls go through the dispatch table of
        // whatever `this` is, so primitives answer through their classes.
        internal static function _init():void {
            // Public names: the AS3 methods of the same names are bindings
            // of the prototype object itself.
            var p:Object = prototype;
            p.public::hasOwnProperty = function(V:* = undefined):Boolean { return this.AS3::hasOwnProperty(V); };
            p.public::propertyIsEnumerable = function(V:* = undefined):Boolean {
                return Boolean(this.AS3::propertyIsEnumerable(V));
            };
            p.setPropertyIsEnumerable = function(name:String, enumerable:Boolean):void {
                _setPropertyIsEnumerable(this, name, enumerable);
            };
            p.public::isPrototypeOf = function(V:* = undefined):Boolean { return this.AS3::isPrototypeOf(V); };
            p.toLocaleString = p.toString = function():String { return _toString(this); };
            p.valueOf = function():* { return this; };
            _dontEnumPrototype(p);
        }
    }

    [native(cls="ClassClass", instance="ClassClosure", methods="auto")]
    public final class Class {
        public static const length:int = 1;
        public native function get prototype():*;
        public function Class() {}
    }

    [native(cls="FunctionClass", instance="FunctionObject", methods="auto")]
    public dynamic class Function {
        public static const length:int = 1;
        public native function get prototype():*;
        public native function set prototype(p:*):void;
        public native function get length():int;
        public native function get declaration():String;
        AS3 native function call(thisArg:* = undefined, ...args):*;
        AS3 native function apply(thisArg:* = undefined, argArray:* = undefined):*;
        public function Function() {}

        prototype.toLocaleString = prototype.toString = function():String { return "function Function() {}"; };
        prototype.public::call = function(thisArg:* = undefined, ...args):* {
            var f:Function = this;
            return f.AS3::apply(thisArg, args);
        };
        prototype.public::apply = function(thisArg:* = undefined, argArray:* = undefined):* {
            var f:Function = this;
            return f.AS3::apply(thisArg, argArray);
        };
        _dontEnumPrototype(prototype);
    }

    // Namespace values are made by the class's native construction; the
    // script half names their two properties and their text.
    [native(cls="NamespaceClass", instance="Namespace", methods="auto")]
    public final class Namespace {
        public static const length:* = 2;
        public native function get prefix():*;
        public native function get uri():String;
        public function Namespace(prefixValue:* = undefined, uriValue:* = undefined) {}

        AS3 function valueOf():String { return uri; }
        AS3 function toString():String { return uri; }

        prototype.valueOf = function():String {
            if (this === prototype)
                return "";
            var n:Namespace = this;
            return n.uri;
        };
        prototype.toString = function():String {
            if (this === prototype)
                return "";
            var n:Namespace = this;
            return n.AS3::toString();
        };
        _dontEnumPrototype(prototype);
    }

    [native(cls="BooleanClass", instance="bool", methods="auto")]
    public final class Boolean {
        public static const length:int = 1;
        public function Boolean() {}
    }

    public final class Number {
        public static const length:int = 1;
        public function Number() {}
    }

    public final class int {
        public static const length:int = 1;
        public function int() {}
    }

    public final class uint {
        public static const length:int = 1;
        public function uint() {}
    }

    public final class float {
        public static const length:int = 1;
        public function float() {}
    }

    public dynamic class Array {
        public static const length:int = 1;
        public function Array() {}
    }
}

package __AS3__.vec {
    public final class Vector {
        public function Vector() {}
    }
    public final dynamic class Vector$object {
        public function Vector$object() {}
    }
    public final dynamic class Vector$int {
        public function Vector$int() {}
    }
    public final dynamic class Vector$uint {
        public function Vector$uint() {}
    }
    public final dynamic class Vector$double {
        public function Vector$double() {}
    }
    public final dynamic class Vector$float {
        public function Vector$float() {}
    }
}

package {
    [native(cls="MethodClosureClass", instance="MethodClosure", methods="auto")]
    public final class MethodClosure extends Function {
        // A bound method makes no objects: it has no prototype.
        override public function get prototype():* { return null; }
        override public function set prototype(p:*):void {
            Error.throwError(ReferenceError, 1074, "prototype", "MethodClosure");
        }
        public function MethodClosure() {}
    }

    public final class Math {
        public function Math() {}
    }
}

// The block's script runs last: every class of the block exists now, and
// Function can make the prototype functions of Object.
Object._init();

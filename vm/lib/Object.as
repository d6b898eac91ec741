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

        public function Object() {}

        // Makes the prototype functions a class initializer installed not
        // enumerable, so that for-in over instances does not list them.
        protected static function _dontEnumPrototype(proto:Object):void {
            for (var name:String in proto)
                _setPropertyIsEnumerable(proto, name, false);
        }

        public function hasOwnProperty(V:* = undefined):Boolean { return _hasOwnProperty(this, V); }
        public function propertyIsEnumerable(V:* = undefined):Boolean { return _propertyIsEnumerable(this, V); }
        public function isPrototypeOf(V:* = undefined):Boolean { return _isPrototypeOf(this, V); }
    }

    [native(cls="ClassClass", instance="ClassClosure", methods="auto")]
    public final class Class {
        public native function get prototype():*;
        public function Class() {}
    }

    [native(cls="FunctionClass", instance="FunctionObject", methods="auto")]
    public dynamic class Function {
        public static const length:int = 1;
        public native function get prototype():*;
        public native function set prototype(p:*):void;
        public native function get length():int;
        public native function call(thisArg:* = undefined, ...args):*;
        public native function apply(thisArg:* = undefined, argArray:* = undefined):*;
        public function Function() {}
    }

    public final class Namespace {
        public function Namespace() {}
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
        public function MethodClosure() {}
    }

    public final class Math {
        public function Math() {}
    }
}

// The root classes of the builtin library: Object, Class, Function,
// Namespace and the bound-method class (the other root classes have files of
// their own). Classes whose natives come later are declared with the members
// that can be bound today.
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
}

package {
    [native(cls="MethodClosureClass", instance="MethodClosure", methods="auto")]
    public final class MethodClosure extends Function {
        public function MethodClosure() {}
    }
}

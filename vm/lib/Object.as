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

        public function Object() {}

        // Makes the prototype functions a class initializer installed not
        // enumerable, so that for-in over instances does not list them.
        protected static function _dontEnumPrototype(proto:Object):void {
            for (var name:String in proto)
                _setPropertyIsEnumerable(proto, name, false);
        }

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
}

// The block's script runs last: every class of the block exists now, and
// Function can make the prototype functions of Object.
Object._init();

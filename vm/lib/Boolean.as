// Boolean: its values are primitives made by the native class object when
// called or constructed; the constructor here only runs Object's.
package {
    [native(cls="BooleanClass", instance="bool", methods="auto")]
    public final class Boolean {
        public static const length:int = 1;

        AS3 function toString():String { return this ? "true" : "false"; }
        AS3 function valueOf():Boolean { return this; }

        prototype.toString = function():String {
            if (this === prototype)
                return "false";
            if (!(this is Boolean))
                Error.throwError(TypeError, 1004, "Boolean.prototype.toString");
            return this ? "true" : "false";
        };
        prototype.valueOf = function():* {
            if (this === prototype)
                return false;
            if (!(this is Boolean))
                Error.throwError(TypeError, 1004, "Boolean.prototype.valueOf");
            return this;
        };
        _dontEnumPrototype(prototype);

        public function Boolean(value:* = undefined) {}
    }
}

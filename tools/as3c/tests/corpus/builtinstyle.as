// The shape of the builtin library's script halves (compile only): a native
// class with native accessors and private native statics, methods in the AS3
// namespace, prototype functions installed by the class initializer,
// untyped parameters with defaults, rest parameters and class constants.
package {
    public namespace AS3 = "urn:tuvo:builtin-as3";

    [native(cls="ArrayClass", instance="ArrayObject", methods="auto", construct="override")]
    public dynamic class Array extends Object {
        public static const CASEINSENSITIVE:uint = 1;
        public static const DESCENDING:uint = 2;
        public static const NUMERIC:uint = 16;
        public static const length:int = 1;

        public native function get length():uint;
        public native function set length(newLength:uint):void;
        private static native function _pop(o):*;
        private static native function _slice(o, A:Number, B:Number):Array;
        private static native function _indexOf(o, searchElement, fromIndex:int):int;
        private static native function _concat(o, args:Array):Array;

        prototype.join = function(sep:* = undefined):String { return _join(this, sep); };
        prototype.pop = function():* { return _pop(this); };
        prototype.toString = function():String {
            var a:Array = this;
            return _join(a, ",");
        };
        _dontEnumPrototype(prototype);

        public function Array(...args) {
            var n:uint = args.length;
            if (n == 1 && (args[0] is Number)) {
                var d:Number = args[0];
                var u:uint = d;
                if (u != d)
                    Error.throwError(RangeError, 1005, d);
                this.length = u;
            } else {
                this.length = n;
                for (var i:uint = 0; i < n; i++)
                    this[i] = args[i];
            }
        }

        private static function _join(o, sep):String {
            var s:String = (sep === undefined) ? "," : String(sep);
            var out:String = "";
            for (var i:uint = 0, n:uint = uint(o.length); i < n; i++) {
                var x = o[i];
                if (x != null)
                    out += x;
                if (i + 1 < n)
                    out += s;
            }
            return out;
        }

        AS3 function join(sep:* = undefined):String { return _join(this, sep); }
        AS3 function slice(A:* = 0, B:* = 4294967295):Array { return _slice(this, Number(A), Number(B)); }
        AS3 function indexOf(searchElement:*, fromIndex:* = 0):int {
            return _indexOf(this, searchElement, int(fromIndex));
        }
        AS3 function concat(...args):Array { return _concat(this, args); }
        AS3 function splice(...args):* {
            if (!args.length)
                return undefined;
            return args;
        }
    }
}

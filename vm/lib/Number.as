// The number classes: Number, int, uint and float. Their values are
// primitives made by the native class objects when called or constructed;
// the constructors here only run Object's. Number and float format through
// their own natives; int and uint go through Number's methods.
package {
    [native(cls="NumberClass", instance="double", methods="auto")]
    public final class Number {
        public static const length:int = 1;
        public static const NaN:Number = 0 / 0;
        public static const NEGATIVE_INFINITY:Number = -1 / 0;
        public static const POSITIVE_INFINITY:Number = 1 / 0;
        public static const MIN_VALUE:Number = _minValue();
        public static const MAX_VALUE:Number = 1.7976931348623157e308;
        public static const E:Number = 2.718281828459045;
        public static const LN10:Number = 2.302585092994046;
        public static const LN2:Number = 0.6931471805599453;
        public static const LOG10E:Number = 0.4342944819032518;
        public static const LOG2E:Number = 1.4426950408889634;
        public static const PI:Number = 3.141592653589793;
        public static const SQRT1_2:Number = 0.7071067811865476;
        public static const SQRT2:Number = 1.4142135623730951;

        private static const DTOSTR_FIXED:int = 1;
        private static const DTOSTR_PRECISION:int = 2;
        private static const DTOSTR_EXPONENTIAL:int = 3;

        private static native function _numberToString(n:Number, radix:int):String;
        private static native function _convert(n:Number, precision:int, mode:int):String;
        private static native function _minValue():Number;

        // Math's functions once more, on Math's generator.
        public static native function abs(x:Number):Number;
        public static native function acos(x:Number):Number;
        public static native function asin(x:Number):Number;
        public static native function atan(x:Number):Number;
        public static native function ceil(x:Number):Number;
        public static native function cos(x:Number):Number;
        public static native function exp(x:Number):Number;
        public static native function floor(x:Number):Number;
        public static native function log(x:Number):Number;
        public static native function round(x:Number):Number;
        public static native function sin(x:Number):Number;
        public static native function sqrt(x:Number):Number;
        public static native function tan(x:Number):Number;
        public static native function atan2(y:Number, x:Number):Number;
        public static native function pow(x:Number, y:Number):Number;
        public static native function max(x:Number = -Infinity, y:Number = -Infinity, ...rest):Number;
        public static native function min(x:Number = Infinity, y:Number = Infinity, ...rest):Number;
        public static native function random():Number;

        AS3 function toString(radix:* = 10):String { return _numberToString(this, int(radix)); }
        AS3 function valueOf():Number { return this; }
        AS3 function toExponential(p:* = 0):String { return _convert(this, int(p), DTOSTR_EXPONENTIAL); }
        // An undefined (or null) digit count prints as toString does.
        AS3 function toPrecision(p:* = 0):String {
            if (p == undefined)
                return this.toString();
            return _convert(this, int(p), DTOSTR_PRECISION);
        }
        AS3 function toFixed(p:* = 0):String { return _convert(this, int(p), DTOSTR_FIXED); }

        prototype.toLocaleString = prototype.toString = function(radix:* = 10):String {
            if (this === prototype)
                return "0";
            if (!(this is Number))
                Error.throwError(TypeError, 1004, "Number.prototype.toString");
            return _numberToString(Number(this), int(radix));
        };
        prototype.valueOf = function():* {
            if (this === prototype)
                return 0;
            if (!(this is Number))
                Error.throwError(TypeError, 1004, "Number.prototype.valueOf");
            return this;
        };
        prototype.toExponential = function(p:* = 0):String {
            return _convert(Number(this), int(p), DTOSTR_EXPONENTIAL);
        };
        prototype.toPrecision = function(p:* = 0):String {
            if (p == undefined)
                return this.toString();
            return _convert(Number(this), int(p), DTOSTR_PRECISION);
        };
        prototype.toFixed = function(p:* = 0):String { return _convert(Number(this), int(p), DTOSTR_FIXED); };
        _dontEnumPrototype(prototype);

        public function Number(value:* = 0) {}
    }

    [native(cls="IntClass", instance="int", methods="auto")]
    public final class int {
        public static const MIN_VALUE:int = -0x80000000;
        public static const MAX_VALUE:int = 0x7fffffff;
        public static const length:int = 1;

        AS3 function toString(radix:* = 10):String { return Number(this).toString(radix); }
        AS3 function valueOf():int { return this; }
        AS3 function toExponential(p:* = 0):String { return Number(this).toExponential(p); }
        AS3 function toPrecision(p:* = 0):String { return Number(this).toPrecision(p); }
        AS3 function toFixed(p:* = 0):String { return Number(this).toFixed(p); }

        prototype.toLocaleString = prototype.toString = function toString(radix:* = 10):String {
            if (this === prototype)
                return "0";
            if (!(this is int))
                Error.throwError(TypeError, 1004, "int.prototype.toString");
            return String(Number(this).toString(radix));
        };
        prototype.valueOf = function():* {
            if (this === prototype)
                return 0;
            if (!(this is int))
                Error.throwError(TypeError, 1004, "int.prototype.valueOf");
            return this;
        };
        prototype.toExponential = function(p:* = 0):String { return Number(this).toExponential(p); };
        prototype.toPrecision = function(p:* = 0):String { return Number(this).toPrecision(p); };
        prototype.toFixed = function(p:* = 0):String { return Number(this).toFixed(p); };
        _dontEnumPrototype(prototype);

        public function int(value:* = 0) {}
    }

    [native(cls="UIntClass", instance="uint", methods="auto")]
    public final class uint {
        public static const MIN_VALUE:uint = 0;
        public static const MAX_VALUE:uint = 0xffffffff;
        public static const length:int = 1;

        AS3 function toString(radix:* = 10):String { return Number(this).toString(radix); }
        AS3 function valueOf():uint { return this; }
        AS3 function toExponential(p:* = 0):String { return Number(this).toExponential(p); }
        AS3 function toPrecision(p:* = 0):String { return Number(this).toPrecision(p); }
        AS3 function toFixed(p:* = 0):String { return Number(this).toFixed(p); }

        // toString accepts every Number (3.5 prints as 3.5); valueOf only a
        // uint.
        prototype.toLocaleString = prototype.toString = function toString(radix:* = 10):String {
            if (this === prototype)
                return "0";
            if (!(this is Number))
                Error.throwError(TypeError, 1004, "uint.prototype.toString");
            return String(Number(this).toString(radix));
        };
        prototype.valueOf = function():* {
            if (this === prototype)
                return 0;
            if (!(this is uint))
                Error.throwError(TypeError, 1004, "uint.prototype.valueOf");
            return this;
        };
        prototype.toExponential = function(p:* = 0):String { return Number(this).toExponential(p); };
        prototype.toPrecision = function(p:* = 0):String { return Number(this).toPrecision(p); };
        prototype.toFixed = function(p:* = 0):String { return Number(this).toFixed(p); };
        _dontEnumPrototype(prototype);

        public function uint(value:* = 0) {}
    }

    [native(cls="FloatClass", instance="float", methods="auto")]
    public final class float {
        public static const length:int = 1;
        public static const NaN:float = float(0 / 0);
        public static const NEGATIVE_INFINITY:float = float(-1 / 0);
        public static const POSITIVE_INFINITY:float = float(1 / 0);
        public static const MIN_VALUE:float = _minValue();
        public static const MAX_VALUE:float = float(3.4028235e38);
        public static const E:float = float(2.7182818);
        public static const LN10:float = float(2.30258509);
        public static const LN2:float = float(0.693147181);
        public static const LOG2E:float = float(1.44269504);
        public static const PI:float = float(3.1415927);
        public static const SQRT1_2:float = float(0.70710677);
        public static const SQRT2:float = float(1.4142135);

        private static const DTOSTR_FIXED:int = 1;
        private static const DTOSTR_PRECISION:int = 2;
        private static const DTOSTR_EXPONENTIAL:int = 3;

        private static native function _floatToString(n:float, radix:int):String;
        private static native function _convert(n:float, precision:int, mode:int):String;
        private static native function _minValue():float;

        public static native function abs(x:float):float;
        public static native function acos(x:float):float;
        public static native function asin(x:float):float;
        public static native function atan(x:float):float;
        public static native function ceil(x:float):float;
        public static native function cos(x:float):float;
        public static native function exp(x:float):float;
        public static native function floor(x:float):float;
        public static native function log(x:float):float;
        public static native function round(x:float):float;
        public static native function sin(x:float):float;
        public static native function sqrt(x:float):float;
        public static native function tan(x:float):float;
        public static native function atan2(y:float, x:float):float;
        public static native function pow(x:float, y:float):float;
        public static native function random():float;
        public static native function reciprocal(x:float):float;
        public static native function rsqrt(x:float):float;

        // The first NaN ends the scan; between zeros, min prefers -0 and max
        // +0.
        public static function min(...args):float {
            var result:Number = float.POSITIVE_INFINITY;
            for (var i:int = 0; i < args.length; i++) {
                var d:Number = float(args[i]);
                if (isNaN(d))
                    return d;
                if (d < result || (d == 0 && result == 0 && 1 / result > 0))
                    result = d;
            }
            return result;
        }
        public static function max(...args):float {
            var result:Number = float.NEGATIVE_INFINITY;
            for (var i:int = 0; i < args.length; i++) {
                var d:Number = float(args[i]);
                if (isNaN(d))
                    return d;
                if (d > result || (d == 0 && result == 0 && 1 / result < 0))
                    result = d;
            }
            return result;
        }

        AS3 function toString(radix:* = 10):String { return _floatToString(this, int(radix)); }
        AS3 function valueOf():float { return this; }
        AS3 function toExponential(p:* = 0):String { return _convert(this, int(p), DTOSTR_EXPONENTIAL); }
        AS3 function toPrecision(p:* = 0):String { return _convert(this, int(p), DTOSTR_PRECISION); }
        AS3 function toFixed(p:* = 0):String { return _convert(this, int(p), DTOSTR_FIXED); }

        prototype.toLocaleString = prototype.toString = function(radix:* = 10):String {
            if (this === prototype)
                return "0";
            if (!(this is float))
                Error.throwError(TypeError, 1004, "float.prototype.toString");
            return _floatToString(float(this), int(radix));
        };
        prototype.valueOf = function():* {
            if (this === prototype)
                return 0;
            if (!(this is float))
                Error.throwError(TypeError, 1004, "float.prototype.valueOf");
            return this;
        };
        prototype.toExponential = function(p:* = 0):String {
            return _convert(float(this), int(p), DTOSTR_EXPONENTIAL);
        };
        prototype.toPrecision = function(p:* = 0):String { return _convert(float(this), int(p), DTOSTR_PRECISION); };
        prototype.toFixed = function(p:* = 0):String { return _convert(float(this), int(p), DTOSTR_FIXED); };
        _dontEnumPrototype(prototype);

        public function float(value:* = 0) {}
    }
}

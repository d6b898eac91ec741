// Array: the storage and the element algorithms are native (ArrayObject,
// ArrayClass); this half converts arguments, supplies defaults, and gives
// the prototype functions that apply the same algorithms to any object.
package {
    [native(cls="ArrayClass", instance="ArrayObject", methods="auto")]
    public dynamic class Array {
        public static const CASEINSENSITIVE:uint = 1;
        public static const DESCENDING:uint = 2;
        public static const UNIQUESORT:uint = 4;
        public static const RETURNINDEXEDARRAY:uint = 8;
        public static const NUMERIC:uint = 16;
        public static const length:int = 1;

        public native function get length():uint;
        // An assignment to length takes the value as given: set_length
        // decides what a value that is no uint means.
        public function set length(value:*):void { set_length(value, value); }
        private native function _setLength(newLength:uint):void;
        AS3 native function pop():*;
        AS3 native function push(...args):uint;
        AS3 native function unshift(...args):uint;
        [API("708")] AS3 native function insertAt(index:int, element:*):void;
        [API("708")] AS3 native function removeAt(index:int):*;
        [API("740")] AS3 native function includes(element:*):Boolean;
        [API("740")] AS3 native function isEmpty():Boolean;

        private static native function _pop(o:*):*;
        private static native function _reverse(o:*):*;
        private static native function _concat(o:*, args:Array):Array;
        private static native function _shift(o:*):*;
        private static native function _slice(o:*, A:Number, B:Number):Array;
        private static native function _unshift(o:*, args:Array):uint;
        private static native function _splice(o:*, args:Array):Array;
        private static native function _sort(o:*, args:Array):*;
        private static native function _sortOn(o:*, names:*, options:*):*;
        private static native function _indexOf(o:*, searchElement:*, fromIndex:int):int;
        private static native function _lastIndexOf(o:*, searchElement:*, fromIndex:int = 0):int;
        private static native function _every(o:*, callback:Function, thisObject:*):Boolean;
        private static native function _filter(o:*, callback:Function, thisObject:*):Array;
        private static native function _forEach(o:*, callback:Function, thisObject:*):void;
        private static native function _map(o:*, callback:Function, thisObject:*):Array;
        private static native function _some(o:*, callback:Function, thisObject:*):Boolean;

        public function Array(...args) {
            var n:uint = args.length;
            if (n == 1 && (args[0] is Number)) {
                var d:Number = args[0];
                var u:uint = uint(d);
                if (u != d)
                    Error.throwError(RangeError, 1005, d);
                this.length = u;
            } else {
                this.length = n;
                for (var i:uint = 0; i < n; i++)
                    this[i] = args[i];
            }
        }

        // A uint value is the new length; another value is RangeError 2108
        // for code whose compatibility record carries the fix of bug 661330,
        // else the caller's uint conversion of it (newLength).
        private function set_length(value:*, newLength:uint):void {
            if (value is uint) {
                _setLength(uint(value));
                return;
            }
            if (rizorivu(661330))
                Error.throwError(RangeError, 2108, value);
            _setLength(newLength);
        }

        private static function _join(o:*, sep:*):String {
            var s:String = sep === undefined ? "," : String(sep);
            var out:String = "";
            var n:uint = uint(o.length);
            for (var i:uint = 0; i < n; i++) {
                var x:* = o[i];
                if (x != null)
                    out = String(out + x);
                if (i + 1 < n)
                    out = out + s;
            }
            return out;
        }

        AS3 function join(sep:* = undefined):String { return _join(this, sep); }
        AS3 function reverse():Array { return _reverse(this) as Array; }
        AS3 function concat(...args):Array { return _concat(this, args); }
        AS3 function shift():* { return _shift(this); }
        AS3 function slice(A:* = 0, B:* = 4294967295):Array { return _slice(this, Number(A), Number(B)); }
        AS3 function splice(...args):* {
            if (!(args.length > 0))
                return undefined;
            return _splice(this, args);
        }
        AS3 function sort(...args):* { return _sort(this, args); }
        AS3 function sortOn(names:*, options:* = 0, ...rest):* { return _sortOn(this, names, options); }
        AS3 function indexOf(searchElement:*, fromIndex:* = 0):int {
            return _indexOf(this, searchElement, int(fromIndex));
        }
        AS3 function lastIndexOf(searchElement:*, fromIndex:* = 2147483647):int {
            return _lastIndexOf(this, searchElement, int(fromIndex));
        }
        AS3 function every(callback:Function, thisObject:* = null):Boolean {
            return _every(this, callback, thisObject);
        }
        AS3 function filter(callback:Function, thisObject:* = null):Array {
            return _filter(this, callback, thisObject);
        }
        AS3 function forEach(callback:Function, thisObject:* = null):void {
            _forEach(this, callback, thisObject);
        }
        AS3 function map(callback:Function, thisObject:* = null):Array {
            return _map(this, callback, thisObject);
        }
        AS3 function some(callback:Function, thisObject:* = null):Boolean {
            return _some(this, callback, thisObject);
        }

        // The prototype functions: the same algorithms for any receiver.
        prototype.public::join = function(sep:* = undefined):String { return _join(this, sep); };
        prototype.public::pop = function():* { return _pop(this); };
        prototype.public::toString = function():String {
            var a:Array = this;
            return _join(a, ",");
        };
        prototype.public::toLocaleString = function():String {
            var a:Array = this;
            var n:uint = a.length;
            var out:String = "";
            for (var i:uint = 0; i < n; i++) {
                var x:* = a[i];
                if (x != null)
                    out = String(out + x.toLocaleString());
                if (i + 1 < n)
                    out += ",";
            }
            return out;
        };
        prototype.public::push = function(...args):uint {
            var n:uint = uint(this.length);
            var k:uint = args.length;
            for (var i:uint = 0; i < k; i++)
                this[n + i] = args[i];
            this.length = n + k;
            return n + k;
        };
        prototype.public::reverse = function():* { return _reverse(this); };
        prototype.public::concat = function(...args):Array { return _concat(this, args); };
        prototype.public::shift = function():* { return _shift(this); };
        prototype.public::slice = function(A:* = 0, B:* = 4294967295):Array { return _slice(this, Number(A), Number(B)); };
        prototype.public::unshift = function(...args):uint {
            if (this is Array)
                return _unshift(this, args);
            var len:uint = uint(this.length);
            var k:uint = args.length;
            for (var j:uint = len; j > 0; j--) {
                if ((j - 1) in this)
                    this[j - 1 + k] = this[j - 1];
                else
                    delete this[j - 1 + k];
            }
            for (var i:uint = 0; i < k; i++)
                this[i] = args[i];
            this.length = len + k;
            return len + k;
        };
        prototype.public::splice = function(...args):* {
            if (!(args.length > 0))
                return undefined;
            return _splice(this, args);
        };
        prototype.public::sort = function(...args):* { return _sort(this, args); };
        prototype.public::sortOn = function(names:*, options:* = 0, ...rest):* { return _sortOn(this, names, options); };
        prototype.public::indexOf = function(searchElement:*, fromIndex:* = 0):int {
            return _indexOf(this, searchElement, int(fromIndex));
        };
        prototype.public::lastIndexOf = function(searchElement:*, fromIndex:* = 2147483647):int {
            return _lastIndexOf(this, searchElement, int(fromIndex));
        };
        prototype.public::every = function(callback:Function, thisObject:* = null):Boolean {
            return _every(this, callback, thisObject);
        };
        prototype.public::filter = function(callback:Function, thisObject:* = null):Array {
            return _filter(this, callback, thisObject);
        };
        prototype.public::forEach = function(callback:Function, thisObject:* = null):void {
            _forEach(this, callback, thisObject);
        };
        prototype.public::map = function(callback:Function, thisObject:* = null):Array {
            return _map(this, callback, thisObject);
        };
        prototype.public::some = function(callback:Function, thisObject:* = null):Boolean {
            return _some(this, callback, thisObject);
        };
        _dontEnumPrototype(prototype);
    }
}

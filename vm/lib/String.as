// String: most methods are native; the script half routes the pattern
// methods to the native statics, supplies the defaults and installs the
// prototype functions, which turn any receiver into its text first.
package {
    [native(cls="StringClass", instance="String", methods="auto")]
    public final class String {
        public static const length:int = 1;

        AS3 static native function fromCharCode(... charCodes):String;

        private static native function _match(s:String, pattern:*):Array;
        private static native function _replace(s:String, pattern:*, replacement:*):String;
        private static native function _search(s:String, pattern:*):int;
        private static native function _split(s:String, delimiter:*, limit:uint):Array;
        private static native function _throwIncompatible(method:String):void;

        // The value itself is made by the class's native construction.
        public function String(value:* = "") {}

        public native function get length():int;

        AS3 native function indexOf(s:String = "undefined", i:Number = 0):int;
        AS3 native function lastIndexOf(s:String = "undefined", i:Number = 0x7FFFFFFF):int;
        AS3 native function charAt(i:Number = 0):String;
        AS3 native function charCodeAt(i:Number = 0):Number;
        AS3 native function localeCompare(other:* = undefined):int;
        AS3 native function slice(start:Number = 0, end:Number = 0x7FFFFFFF):String;
        AS3 native function substring(start:Number = 0, end:Number = 0x7FFFFFFF):String;
        AS3 native function substr(start:Number = 0, len:Number = 0x7FFFFFFF):String;
        AS3 native function startsWith(s:String):Boolean;
        AS3 native function endsWith(s:String):Boolean;
        AS3 native function toLowerCase():String;
        AS3 native function toUpperCase():String;

        // Integer forms of the searches and cuts, for typed callers.
        internal native function _indexOf(s:String, i:int = 0):int;
        internal native function _lastIndexOf(s:String, i:int = 0x7FFFFFFF):int;
        internal native function _slice(start:int = 0, end:int = 0x7FFFFFFF):String;
        internal native function _substring(start:int = 0, end:int = 0x7FFFFFFF):String;
        internal native function _substr(start:int = 0, len:int = 0x7FFFFFFF):String;

        AS3 function match(p:* = undefined):Array { return _match(this, p); }
        AS3 function replace(p:* = undefined, repl:* = undefined):String { return _replace(this, p, repl); }
        AS3 function search(p:* = undefined):int { return _search(this, p); }
        AS3 function split(delim:* = undefined, limit:* = 0xFFFFFFFF):Array {
            if (limit == undefined)
                limit = 0xFFFFFFFF;
            return _split(this, delim, limit);
        }
        AS3 function concat(... args):String {
            var s:String = this;
            for (var i:uint = 0, n:uint = args.length; i < n; i++)
                s = s + String(args[i]);
            return s;
        }
        AS3 function toLocaleLowerCase():String { return this.AS3::toLowerCase(); }
        AS3 function toLocaleUpperCase():String { return this.AS3::toUpperCase(); }
        AS3 function toString():String { return this; }
        AS3 function valueOf():String { return this; }

        // The class property: the native with the same codes (the text of
        // each code appended in order, made in one pass however many codes
        // there are).
        this.public::fromCharCode = function(... codes):String {
            if (codes.length == 1)
                return String.AS3::fromCharCode(codes[0]);
            return String.AS3::fromCharCode.AS3::apply(String, codes);
        };

        prototype.indexOf = function(s:String = "undefined", i:Number = 0):int {
            return String(this).AS3::indexOf(s, i);
        };
        prototype.lastIndexOf = function(s:String = "undefined", i:Number = 0x7FFFFFFF):int {
            return String(this).AS3::lastIndexOf(s, i);
        };
        prototype.charAt = function(i:Number = 0):String {
            return String(this).AS3::charAt(i);
        };
        prototype.charCodeAt = function(i:Number = 0):Number {
            return String(this).AS3::charCodeAt(i);
        };
        prototype.concat = function(... args):String {
            var s:String = String(this);
            for (var i:uint = 0, n:uint = args.length; i < n; i++)
                s = s + String(args[i]);
            return s;
        };
        prototype.localeCompare = function(other:* = undefined):int {
            return String(this).AS3::localeCompare(other);
        };
        prototype.match = function(p:* = undefined):Array {
            return _match(String(this), p);
        };
        prototype.replace = function(p:* = undefined, repl:* = undefined):String {
            return _replace(String(this), p, repl);
        };
        prototype.search = function(p:* = undefined):int {
            return _search(String(this), p);
        };
        prototype.slice = function(start:Number = 0, end:Number = 0x7FFFFFFF):String {
            return String(this).AS3::slice(start, end);
        };
        prototype.split = function(delim:* = undefined, limit:* = 0xFFFFFFFF):Array {
            if (limit == undefined)
                limit = 0xFFFFFFFF;
            return _split(String(this), delim, limit);
        };
        prototype.substring = function(start:Number = 0, end:Number = 0x7FFFFFFF):String {
            return String(this).AS3::substring(start, end);
        };
        prototype.substr = function(start:Number = 0, len:Number = 0x7FFFFFFF):String {
            return String(this).AS3::substr(start, len);
        };
        prototype.startsWith = function(s:String):Boolean {
            return String(this).AS3::startsWith(s);
        };
        prototype.endsWith = function(s:String):Boolean {
            return String(this).AS3::endsWith(s);
        };
        prototype.toLocaleLowerCase = prototype.toLowerCase = function():String {
            return String(this).AS3::toLowerCase();
        };
        prototype.toLocaleUpperCase = prototype.toUpperCase = function():String {
            return String(this).AS3::toUpperCase();
        };
        prototype.toString = function():String {
            if (this === prototype)
                return "";
            if (!(this is String))
                _throwIncompatible("String.prototype.toString");
            return this;
        };
        prototype.valueOf = function():* {
            if (this === prototype)
                return "";
            if (!(this is String))
                _throwIncompatible("String.prototype.valueOf");
            return this;
        };
        _dontEnumPrototype(prototype);
    }
}

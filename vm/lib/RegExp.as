// RegExp: construction, exec, the flag getters and lastIndex are native; the
// script half adds test and the prototype functions.
package {
    [native(cls="RegExpClass", instance="RegExpObject", methods="auto")]
    public dynamic class RegExp {
        public static const length:int = 1;

        // The RegExp itself is made by the class's native construction.
        public function RegExp(pattern:* = undefined, options:* = undefined) {}

        public native function get source():String;
        public native function get global():Boolean;
        public native function get ignoreCase():Boolean;
        public native function get multiline():Boolean;
        public native function get lastIndex():int;
        public native function set lastIndex(i:int):void;
        public native function get dotall():Boolean;
        public native function get extended():Boolean;

        AS3 native function exec(s:String = ""):Object;
        AS3 function test(s:String = ""):Boolean { return this.AS3::exec(s) != null; }

        // The prototype is itself a RegExp, whose AS3 methods the public
        // names must not reach.

        prototype.public::toString = function():String {
            var r:RegExp = this;
            var out:String = "/" + r.source + "/";
            if (r.global)
                out += "g";
            if (r.ignoreCase)
                out += "i";
            if (r.multiline)
                out += "m";
            if (r.dotall)
                out += "s";
            if (r.extended)
                out += "x";
            return out;
        };
        prototype.public::exec = function(s:* = undefined):Object {
            var r:RegExp = this;
            return r.AS3::exec(String(s));
        };
        prototype.public::test = function(s:* = undefined):Boolean {
            var r:RegExp = this;
            return r.AS3::test(String(s));
        };
        _dontEnumPrototype(prototype);
    }
}

// Parameters typed Object take undefined as null, parameters typed * or
// untyped take it as it is: through calls of methods and script functions
// (each site runs more than once, so the later runs take the filled site)
// and through constructions of the script's own classes.
class Holder {
    public var seen:String;
    public function Holder(o:Object, a:*) { seen = describe(o) + "/" + describe(a); }
    public function take(o:Object):String { return describe(o); }
    public function takeTwo(a:*, o:Object, n:int):String { return describe(a) + "/" + describe(o) + "/" + n; }
    public function untyped(a):String { return describe(a); }
}
class Base {
    public var got:String;
    public function Base(o:Object) { got = describe(o); }
}
class Derived extends Base {
    public function Derived(o:Object) { super(o); }
}
function describe(v:*):String {
    return String(v) + (v === null ? "(null)" : v === undefined ? "(undefined)" : "");
}
function scriptFunction(o:Object, s:String):String { return describe(o) + "|" + describe(s); }

var values:Array = [undefined, null, 0, "", "text", false];
function run():void {
    var h:Holder = new Holder(null, null);
    var u;
    for (var round:int = 0; round < 2; round++) {
        var lines:Array = [];
        lines.push(h.take(u), h.take(undefined), h.takeTwo(u, u, 3), h.untyped(u));
        lines.push(scriptFunction(u, "s"), scriptFunction(undefined, null));
        lines.push(new Holder(u, u).seen, new Derived(u).got, new Base(undefined).got);
        for (var i:int = 0; i < values.length; i++) {
            var v = values[i];
            lines.push(h.take(v) + "," + new Holder(v, v).seen);
        }
        trace(round, lines.join(" "));
    }
}
run();

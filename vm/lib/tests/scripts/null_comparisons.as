// Comparisons with null and undefined in branches, beside the same
// comparison as a value: objects, primitives, XML of simple and complex
// content and lists, empty or not.
class Thing {
    public function valueOf():* { return null; }
}
function branch(a:*, b:*):String {
    var eq:String = (a == b) ? "eq" : "ne";
    var ne:String = (a != b) ? "ne" : "eq";
    return eq + "/" + ne;
}
function value(a:*, b:*):String {
    var r:Boolean = a == b;
    return r ? "eq" : "ne";
}
var cases:Array = [null, undefined, 0, "", "null", false, true, NaN, new Thing(), {},
                   <a>null</a>, <a>text</a>, <a><b/></a>, new XMLList(), <><a>null</a></>, new XML()];
var names:Array = ["null", "undefined", "0", "''", "'null'", "false", "true", "NaN", "Thing", "{}",
                   "<a>null</a>", "<a>text</a>", "<a><b/></a>", "XMLList()", "<>null</>", "XML()"];
for (var i:int = 0; i < cases.length; i++) {
    for (var round:int = 0; round < 2; round++) {
        var line:String = names[i] + ":";
        line += " null " + branch(cases[i], null) + " " + branch(null, cases[i]) + " " + value(cases[i], null);
        line += " undefined " + branch(cases[i], undefined) + " " + branch(undefined, cases[i]) + " " +
                value(cases[i], undefined);
        if (round == 1)
            trace(line);
    }
}

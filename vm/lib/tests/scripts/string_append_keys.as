// A string local appended to in place after its value was used as a
// property name (which interns it) and as a Dictionary key: the name, the
// key and every other holder keep the text they had.
function usedAsNames() {
    var s: String = "k";
    for (var i: int = 0; i < 3; i++)
        s += i;
    var o: Object = {};
    o[s] = 1;
    var held: String = s;
    s += "x";
    o[s] = 2;
    trace(o["k012"], o["k012x"], held, s);
    var names: Array = [];
    for (var key: String in o)
        names.push(key);
    names.sort();
    trace(names.join(","));
    var t: String = "q";
    for (var j: int = 0; j < 2; j++)
        t += j;
    var d: Object = {};
    d[t] = "first";
    t += "!";
    trace(d["q01"], d[t], t);
}
usedAsNames();

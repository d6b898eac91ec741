// Every statement that steers control.
var out:String = "";
for (var i:int = 0; i < 10; i++) {
    if (i % 2 == 0) continue;
    if (i > 7) break;
    out += i;
}
trace(out);
var j:int = 0;
while (j < 3) j++;
trace(j);
do { j--; } while (j > 0);
trace(j);
outer: for (var a:int = 0; a < 3; a++) {
    for (var b:int = 0; b < 3; b++) {
        if (b == 2) continue outer;
        if (a == 2) break outer;
        trace(a, b);
    }
}
blk: {
    trace("in block");
    if (j == 0) break blk;
    trace("not reached");
}
function sw(v:*):String {
    var r:String = "";
    switch (v) {
        case 1: r += "one";
        case 2: r += "two"; break;
        case "x": r += "ex"; break;
        default: r += "def";
    }
    return r;
}
trace(sw(1), sw(2), sw("x"), sw(9));
var obj:Object = {k: 1};
for (var key:String in obj) trace(key, obj[key]);
var total:int = 0;
for each (var v:int in [1, 2, 3]) total += v;
trace(total);
var n:int = 0;
while (true) { if (++n >= 5) break; }
trace(n);
if (n == 5) trace("five"); else trace("other");

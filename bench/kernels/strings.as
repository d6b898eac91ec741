// String building: appends and concatenations of short pieces.
function build(n:int):int {
    var t:String = "";
    for (var i:int = 0; i < n; ++i) {
        t += "ab";
        t = t + (i % 10);
    }
    return t.length;
}
var total:int = 0;
for (var r:int = 0; r < 10; ++r)
    total += build(50000);
trace(total);

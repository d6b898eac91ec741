// The counts of arguments a function accepts, called through a value so
// that no call site knows the signature: from its required parameters to
// all of them, or any number more with a rest array or the arguments
// object; every other count raises ArgumentError 1063, on every call.
function none():int { return 0; }
function two(a:int, b:int):int { return a + b; }
function opt(a:int, b:int = 1):int { return b; }
function rest(a:int, ...more):int { return more.length; }
function args(a:*):int { return arguments.length; }
var calls:Array = [[none, 0], [none, 1], [two, 1], [two, 2], [two, 3], [opt, 0], [opt, 1],
                   [opt, 2], [opt, 3], [rest, 0], [rest, 1], [rest, 4], [args, 0], [args, 3]];
for (var round:int = 0; round < 2; round++) {
    var line:String = "";
    for (var k:int = 0; k < calls.length; k++) {
        var f:Function = calls[k][0];
        var given:Array = [];
        for (var j:int = 0; j < calls[k][1]; j++)
            given.push(j + 5);
        try {
            line += f.apply(null, given);
        } catch (e:ArgumentError) {
            line += e.errorID;
        }
        line += " ";
    }
    trace(line);
}

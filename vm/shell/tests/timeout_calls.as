// A script timeout while a loop calls a small function many times: the
// error reaches the handler around the loop, at the call's entry or at
// the loop's back edge, and the script goes on.
function step(x:int):int {
    return x + 1;
}
trace("start");
var n:int = 0;
try {
    while (true)
        n = step(n);
} catch (e) {
    trace(e, e.errorID, n > 0);
}
trace("after");

// An endless loop under a script timeout: the first timeout is a catchable
// error, the next one ends the script whatever it catches.
trace("start");
try {
    while (true) {}
} catch (e) {
    trace(e, e.errorID, e is zarvel.errors.ScriptTimeoutError);
}
var spins = 0;
try {
    for (;;)
        spins++;
} catch (e) {
    trace("never caught");
}

// Typed string locals appended to while a copy is taken inside the same
// expression (the sum goes through a string conversion before the store).
function viaDupTyped() {
    var s: String = "b";
    var m: String = null;
    var n: String = null;
    for (var i = 0; i < 3; i++) {
        s = (m = s) + i;
        s = (n = (m = s)) + "-";
    }
    trace(s, m, n);
}
viaDupTyped();

// Arrays built by push one value at a time through many growths of their
// storage, pushes where the dense part does not reach the length, pushes on
// objects that are not Arrays and through a replaced prototype push; then
// sorts whose rewrite meets holes, undefined elements and values the
// prototype chain supplies.
function show(a) {
    var parts = [];
    for (var i = 0; i < a.length; i++)
        parts.push(i in a ? String(a[i]) : "_");
    return a.length + "[" + parts.join(",") + "]";
}

// Growth: the length each push returns, the values read back in order.
var built = [];
var marks = [];
var seed = 17;
for (var i = 0; i < 5000; i++) {
    seed = seed * 16807 % 2147483647;
    var n = built.push(i % 5 == 0 ? seed : seed / 1024);
    if (n == 1 || n == 4 || n == 5 || n == 6 || n % 997 == 0 || n == 5000)
        marks.push(n);
}
var sum = 0;
var ordered = 0;
for (i = 0; i < built.length; i++) {
    sum += built[i];
    if (i > 0 && built[i - 1] < built[i])
        ordered++;
}
trace("built", built.length, marks.join(","), sum, ordered, built[0], built[4999]);

// The dense part ends before the length: a set length, a hole at the end,
// an element far past the rest.
var longer = [1, 2, 3];
longer.length = 6;
trace("longer", longer.push("x"), show(longer));
var emptied = [1, 2, 3];
emptied.length = 0;
trace("emptied", emptied.push("y"), emptied.push("z"), show(emptied));
var holed = [1, 2, 3];
delete holed[2];
trace("holed", holed.push(4), show(holed));
var far = [0];
far[5000] = "far";
trace("far", far.push("next"), far.length, far[5001], far[5000], 4999 in far);

// Not Arrays: an object with its own push, and Array's push applied to an
// object with a length.
var counter = {count: 0, push: function (v) { this.count += v; return this.count; }};
var last = 0;
for (i = 0; i < 10; i++)
    last = counter.push(i);
trace("counter", last, counter.count);
var generic = {length: 2, 0: "a", 1: "b"};
trace("generic", Array.prototype.push.call(generic, "c"), generic.length, generic[2]);

// A replaced prototype push serves public calls.
var saved = Array.prototype.push;
var seen = 0;
Array.prototype.push = function (v) { seen++; this[this.length] = v; return this.length; };
var viaProto = [];
for (i = 0; i < 5; i++)
    viaProto.public::push(i * 2);
Array.prototype.push = saved;
trace("prototype push", seen, show(viaProto));

// Sorts: numbers by a comparator, whole; with holes and undefined elements
// (they go last, the holes after the undefined ones); a hole that the
// prototype fills.
var numbers = built.slice(0, 2000);
numbers.sort(function (a, b) { return a - b; });
var inOrder = true;
for (i = 1; i < numbers.length; i++)
    if (numbers[i - 1] > numbers[i])
        inOrder = false;
trace("numbers", numbers.length, inOrder, numbers[0], numbers[1999], numbers[1000]);
var mixed = [5, undefined, 3, 0, 1, undefined, 0, 4];
delete mixed[3];
delete mixed[6];
mixed.sort(function (a, b) { return a - b; });
trace("mixed", show(mixed), 3 in mixed, 6 in mixed, 7 in mixed);
var words = ["pear", "", "apple", "fig"];
delete words[1];
words.length = 6;
words.sort();
trace("words", show(words));
Array.prototype[1] = "from prototype";
var filled = [9, 8, 7];
delete filled[1];
filled.sort();
delete Array.prototype[1];
trace("filled", show(filled), filled.hasOwnProperty(1), filled.hasOwnProperty(2));

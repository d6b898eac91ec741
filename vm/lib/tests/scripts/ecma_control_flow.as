// Branches, loops with labels and switch, as plain ECMAScript: node prints
// the same.
function grade(n) {
    if (n >= 90) return "A";
    else if (n >= 80) return "B";
    else if (n >= 70) return "C";
    return "F";
}
trace(grade(95), grade(85), grade(75), grade(5), grade(NaN));

var out = "";
outer: for (var i = 0; i < 5; i++) {
    for (var j = 0; j < 5; j++) {
        if (j == 3) continue outer;
        if (i == 3) break outer;
        out += i + "" + j + " ";
    }
}
trace(out);

out = "";
var k = 0;
loop: while (true) {
    k++;
    do {
        if (k % 2 == 0) continue loop;
        out += k + ",";
        if (k > 6) break loop;
    } while (false);
}
trace(out, k);

out = "";
block: {
    out += "in ";
    if (k > 0) break block;
    out += "never ";
}
trace(out + "after");

function kind(v) {
    var s = "";
    switch (v) {
        case 1:
            s += "one ";
        case 2:
            s += "one-or-two ";
            break;
        default:
            s += "default ";
        case "3":
            s += "string-three ";
            break;
        case 3:
            s += "three ";
            break;
        case null:
            s += "null ";
            break;
    }
    return s;
}
trace(kind(1), "|", kind(2), "|", kind(3), "|", kind("3"), "|", kind(4), "|", kind(null), "|", kind(undefined));

function dense(n) {
    switch (n) {
        case 0: return "zero";
        case 1: return "one";
        case 2: return "two";
        case 3: return "three";
        case 4: return "four";
        case 5: return "five";
        case 6: return "six";
        case 7: return "seven";
        case 8: return "eight";
    }
    return "other";
}
out = "";
for (var d = -1; d < 10; d++) out += dense(d) + " ";
trace(out);

var sum = 0;
for (var m = 10; m > 0; m -= 3) sum += m;
trace(sum);
var count = 0;
do { count++; } while (count < 0);
trace(count);
var x = 0;
while (x < 1000) x = x * 2 + 1;
trace(x);
var evens = "";
for (var e = 0; e < 10; e++) {
    if (e % 2) continue;
    evens += e;
}
trace(evens);

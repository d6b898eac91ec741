// Every prototype function of Object, Array, String, Number, Boolean,
// Function, Date, RegExp and Error read through its class's prototype
// (X.prototype.m): called with call and apply on a value of its own type, on
// other objects and on array-likes, copied onto another object, replaced
// and put back. ActionScript and ECMAScript agree here (node prints the
// expected output); a case that ActionScript answers differently on purpose
// runs, and prints only why it differs.

// The harness uses no prototype function: the cases replace each of them.
function show(v) {
    if (v === undefined || v === null)
        return String(v);
    if (v instanceof Array)
        return "[" + items(v) + "]";
    if (v instanceof Date)
        return "date " + v.getTime();
    if (typeof v == "string")
        return "\"" + v + "\"";
    if (typeof v == "number" && v == 0 && 1 / v < 0)
        return "-0";
    if (typeof v == "function")
        return "function";
    if (typeof v == "object" && typeof v.length == "number")
        return "{length " + v.length + ": " + items(v) + "}";
    return String(v);
}

function items(v) {
    var text = "";
    for (var i = 0; i < v.length && i < 10; i++)
        text += (i > 0 ? "," : "") + show(v[i]);
    return text;
}

function check(label, f) {
    var text;
    try {
        text = show(f());
    } catch (e) {
        text = "throws " + e.name;
    }
    trace(label + ": " + text);
}

// A case that ActionScript answers differently on purpose: it runs (it
// must not break the runtime) and only the reason is printed.
function differs(label, why, f) {
    try {
        f();
    } catch (e) {
    }
    trace(label + ": differs, " + why);
}

function callWith(f, self, args) {
    switch (args.length) {
    case 0: return f.call(self);
    case 1: return f.call(self, args[0]);
    case 2: return f.call(self, args[0], args[1]);
    default: return f.call(self, args[0], args[1], args[2]);
    }
}

function callCopied(holder, args) {
    switch (args.length) {
    case 0: return holder.copied();
    case 1: return holder.copied(args[0]);
    case 2: return holder.copied(args[0], args[1]);
    default: return holder.copied(args[0], args[1], args[2]);
    }
}

// Receivers other than the function's own type, by letter.
var receivers = {
    l: function () { return {length: 3, 0: "c", 1: "a", 2: "b"}; },
    o: function () { return {}; },
    s: function () { return "abc"; },
    n: function () { return 42; },
    a: function () { return [5, 6]; },
    d: function () { return new Date(86400000); },
    f: function () { return function () { return 1; }; },
    e: function () { return {name: "Custom", message: "text"}; }
};

// The cases of one prototype function. read gives X.prototype.name (read
// through the member name, as programs write it) and store assigns
// X.prototype[name]; own makes a fresh value of the class, args are the
// arguments of every call, others the letters of the receivers above;
// notes, when given, holds the reasons of the cases (a receiver's letter,
// or "copied") where ActionScript differs on purpose.
function family(cls, store, own, name, read, args, others, notes = null) {
    var label = cls + ".prototype." + name;
    var f = read();
    check(label + " read", function () { return typeof f + " " + (f === read()); });
    check(label + " call", function () { var self = own(); return [callWith(f, self, args), self]; });
    check(label + " apply", function () { var self = own(); return [f.apply(self, args), self]; });
    for (var i = 0; i < others.length; i++) {
        var letter = others.charAt(i);
        var make = receivers[letter];
        var onOther = function () { var self = make(); return [f.apply(self, args), self]; };
        if (notes && notes[letter])
            differs(label + " on " + letter, notes[letter], onOther);
        else
            check(label + " on " + letter, onOther);
    }
    var copied = function () {
        var holder = others.length > 0 ? receivers[others.charAt(0)]() : {};
        if (typeof holder != "object")
            holder = {};
        holder.copied = f;
        return callCopied(holder, args);
    };
    if (notes && notes.copied)
        differs(label + " copied", notes.copied, copied);
    else
        check(label + " copied", copied);
    // Replaced: the prototype gives the new function, and a copy of it
    // runs it. The text is printed once the original is back.
    var replacement = function () { return "replaced " + name; };
    var text;
    store(name, replacement);
    try {
        var holder = {m: read()};
        text = (read() === replacement) + " " + holder.m();
    } catch (e) {
        text = "throws " + e.name;
    }
    store(name, f);
    trace(label + " replaced: " + text);
    check(label + " restored", function () { return (read() === f) + " " + show(callWith(read(), own(), args)); });
}

// ---- Object
function storeObject(name, v) { Object.prototype[name] = v; }
function ownObject() { return {a: 1, b: 2}; }
family("Object", storeObject, ownObject, "hasOwnProperty", function () { return Object.prototype.hasOwnProperty; },
       ["a"], "laosnf");
family("Object", storeObject, ownObject, "isPrototypeOf", function () { return Object.prototype.isPrototypeOf; },
       [[]], "oasnf");
family("Object", storeObject, ownObject, "propertyIsEnumerable",
       function () { return Object.prototype.propertyIsEnumerable; }, ["b"], "laosnf");
family("Object", storeObject, ownObject, "toString", function () { return Object.prototype.toString; },
       [], "loadsn");
family("Object", storeObject, ownObject, "toLocaleString", function () { return Object.prototype.toLocaleString; },
       [], "lo");
family("Object", storeObject, ownObject, "valueOf", function () { return Object.prototype.valueOf; }, [], "loanf");
differs("Object.prototype.setPropertyIsEnumerable", "a function of ActionScript only", function () {
    var o = {a: 1};
    Object.prototype.setPropertyIsEnumerable.call(o, "a", false);
    return o.propertyIsEnumerable("a");
});
check("Object.prototype.isPrototypeOf of an array", function () {
    return Object.prototype.isPrototypeOf.call(Array.prototype, [1]);
});

// ---- Array
function storeArray(name, v) { Array.prototype[name] = v; }
function ownArray() { return [3, 1, 2]; }
// Callbacks take the three arguments they are given (element, index, object).
function positive(x, i, o) { return x > 0; }
function aboveOne(x, i, o) { return x > 1; }
function twice(x, i, o) { return x * 2; }
var seen = [];
function remember(x, i, o) { seen.push(i + "=" + x); }
family("Array", storeArray, ownArray, "concat", function () { return Array.prototype.concat; }, [[4], 5], "",
       {copied: "a receiver that is not an Array adds no element"});
family("Array", storeArray, ownArray, "every", function () { return Array.prototype.every; }, [positive], "lo");
family("Array", storeArray, ownArray, "filter", function () { return Array.prototype.filter; }, [aboveOne], "lo");
family("Array", storeArray, ownArray, "forEach", function () { return Array.prototype.forEach; }, [remember], "lo");
trace("forEach saw " + seen.join(" "));
family("Array", storeArray, ownArray, "indexOf", function () { return Array.prototype.indexOf; }, ["a"], "lo");
family("Array", storeArray, ownArray, "join", function () { return Array.prototype.join; }, ["-"], "lo");
family("Array", storeArray, ownArray, "lastIndexOf", function () { return Array.prototype.lastIndexOf; }, [2], "lo");
family("Array", storeArray, ownArray, "map", function () { return Array.prototype.map; }, [twice], "lo");
family("Array", storeArray, ownArray, "pop", function () { return Array.prototype.pop; }, [], "lo");
family("Array", storeArray, ownArray, "push", function () { return Array.prototype.push; }, [9, 8], "lo");
family("Array", storeArray, ownArray, "reverse", function () { return Array.prototype.reverse; }, [], "lo");
family("Array", storeArray, ownArray, "shift", function () { return Array.prototype.shift; }, [], "lo");
family("Array", storeArray, ownArray, "slice", function () { return Array.prototype.slice; }, [1], "lo");
family("Array", storeArray, ownArray, "some", function () { return Array.prototype.some; }, [aboveOne], "lo");
family("Array", storeArray, ownArray, "sort", function () { return Array.prototype.sort; }, [], "lo");
family("Array", storeArray, ownArray, "splice", function () { return Array.prototype.splice; }, [1, 1, "z"], "lo");
family("Array", storeArray, ownArray, "toString", function () { return Array.prototype.toString; }, [], "",
       {copied: "the receiver must be an Array"});
family("Array", storeArray, ownArray, "toLocaleString", function () { return Array.prototype.toLocaleString; },
       [], "", {copied: "the receiver must be an Array"});
family("Array", storeArray, ownArray, "unshift", function () { return Array.prototype.unshift; }, [0], "lo");
differs("Array.prototype.sortOn", "a function of ActionScript only", function () {
    return Array.prototype.sortOn.call([{k: 2}, {k: 1}], "k");
});

// ---- String
function storeString(name, v) { String.prototype[name] = v; }
function ownString() { return "Hello"; }
var codeUnits = "code units are compared, not the order of a locale";
family("String", storeString, ownString, "charAt", function () { return String.prototype.charAt; }, [1], "nl");
family("String", storeString, ownString, "charCodeAt", function () { return String.prototype.charCodeAt; }, [1], "nl");
family("String", storeString, ownString, "concat", function () { return String.prototype.concat; }, ["!", 1], "nl");
family("String", storeString, ownString, "endsWith", function () { return String.prototype.endsWith; }, ["lo"], "nl");
family("String", storeString, ownString, "indexOf", function () { return String.prototype.indexOf; }, ["l"], "nl");
family("String", storeString, ownString, "lastIndexOf", function () { return String.prototype.lastIndexOf; },
       ["l"], "nl");
family("String", storeString, ownString, "localeCompare", function () { return String.prototype.localeCompare; },
       ["Hello"], "nl", {n: codeUnits, l: codeUnits, copied: codeUnits});
family("String", storeString, ownString, "match", function () { return String.prototype.match; }, [/l+/], "nl");
family("String", storeString, ownString, "replace", function () { return String.prototype.replace; }, ["l", "L"], "nl");
family("String", storeString, ownString, "search", function () { return String.prototype.search; }, [/o/], "nl");
family("String", storeString, ownString, "slice", function () { return String.prototype.slice; }, [1, 3], "nl");
family("String", storeString, ownString, "split", function () { return String.prototype.split; }, ["l"], "nl");
family("String", storeString, ownString, "startsWith", function () { return String.prototype.startsWith; },
       ["He"], "nl");
family("String", storeString, ownString, "substr", function () { return String.prototype.substr; }, [1, 2], "nl");
family("String", storeString, ownString, "substring", function () { return String.prototype.substring; },
       [1, 3], "nl");
family("String", storeString, ownString, "toLowerCase", function () { return String.prototype.toLowerCase; },
       [], "nl");
family("String", storeString, ownString, "toUpperCase", function () { return String.prototype.toUpperCase; },
       [], "nl");
family("String", storeString, ownString, "toLocaleLowerCase",
       function () { return String.prototype.toLocaleLowerCase; }, [], "nl");
family("String", storeString, ownString, "toLocaleUpperCase",
       function () { return String.prototype.toLocaleUpperCase; }, [], "nl");
family("String", storeString, ownString, "toString", function () { return String.prototype.toString; }, [], "no");
family("String", storeString, ownString, "valueOf", function () { return String.prototype.valueOf; }, [], "no");

// ---- Number
function storeNumber(name, v) { Number.prototype[name] = v; }
function ownNumber() { return 255; }
// The conversions other than toString and valueOf take any receiver through Number().
var numberNotes = {s: "the receiver is converted with Number()", o: "the receiver is converted with Number()",
                   copied: "the receiver is converted with Number()"};
family("Number", storeNumber, ownNumber, "toExponential", function () { return Number.prototype.toExponential; },
       [2], "so", numberNotes);
family("Number", storeNumber, ownNumber, "toFixed", function () { return Number.prototype.toFixed; }, [2], "so", numberNotes);
family("Number", storeNumber, ownNumber, "toPrecision", function () { return Number.prototype.toPrecision; },
       [4], "so", numberNotes);
family("Number", storeNumber, ownNumber, "toString", function () { return Number.prototype.toString; }, [2], "so");
family("Number", storeNumber, ownNumber, "valueOf", function () { return Number.prototype.valueOf; }, [], "so");
differs("Number.prototype.toString of a fraction", "digits after the point are dropped in radixes other than 10",
        function () { return Number.prototype.toString.call(255.5, 2); });
differs("Number.prototype.toLocaleString", "the text has no grouping separators",
        function () { return Number.prototype.toLocaleString.call(1234.5); });

// ---- Boolean
function storeBoolean(name, v) { Boolean.prototype[name] = v; }
function ownBoolean() { return true; }
family("Boolean", storeBoolean, ownBoolean, "toString", function () { return Boolean.prototype.toString; }, [],
       "nso");
family("Boolean", storeBoolean, ownBoolean, "valueOf", function () { return Boolean.prototype.valueOf; }, [], "nso");

// ---- Function
function storeFunction(name, v) { Function.prototype[name] = v; }
function ownFunction() { return function (x, y) { return [this.tag, x, y]; }; }
var tagged = {tag: "t"};
family("Function", storeFunction, ownFunction, "call", function () { return Function.prototype.call; },
       [tagged, 1, 2], "o");
family("Function", storeFunction, ownFunction, "apply", function () { return Function.prototype.apply; },
       [tagged, [1, 2]], "o");
differs("Function.prototype.toString", "a function's text is \"function Function() {}\"",
        function () { return Function.prototype.toString.call(ownFunction()); });

// ---- Date
function storeDate(name, v) { Date.prototype[name] = v; }
function ownDate() { return new Date(Date.UTC(2020, 1, 29, 12, 34, 56, 789)); }
// Functions of local time and texts: the same answer as the method of the
// receiver itself (the zone and the text's form are not compared here).
function sameAsOwn(name, read, method, args) {
    check("Date.prototype." + name + " call", function () {
        var d = ownDate();
        return callWith(read(), d, args) === method(d);
    });
    check("Date.prototype." + name + " on a later date", function () {
        var d = new Date(Date.UTC(2031, 6, 4, 1, 2, 3, 4));
        return read().apply(d, args) === method(d);
    });
    check("Date.prototype." + name + " on o", function () { return read().apply({}, args); });
}
family("Date", storeDate, ownDate, "getTime", function () { return Date.prototype.getTime; }, [], "od");
family("Date", storeDate, ownDate, "valueOf", function () { return Date.prototype.valueOf; }, [], "od");
family("Date", storeDate, ownDate, "getUTCFullYear", function () { return Date.prototype.getUTCFullYear; }, [], "od");
family("Date", storeDate, ownDate, "getUTCMonth", function () { return Date.prototype.getUTCMonth; }, [], "o");
family("Date", storeDate, ownDate, "getUTCDate", function () { return Date.prototype.getUTCDate; }, [], "o");
family("Date", storeDate, ownDate, "getUTCDay", function () { return Date.prototype.getUTCDay; }, [], "o");
family("Date", storeDate, ownDate, "getUTCHours", function () { return Date.prototype.getUTCHours; }, [], "o");
family("Date", storeDate, ownDate, "getUTCMinutes", function () { return Date.prototype.getUTCMinutes; }, [], "o");
family("Date", storeDate, ownDate, "getUTCSeconds", function () { return Date.prototype.getUTCSeconds; }, [], "o");
family("Date", storeDate, ownDate, "getUTCMilliseconds", function () { return Date.prototype.getUTCMilliseconds; },
       [], "o");
family("Date", storeDate, ownDate, "setTime", function () { return Date.prototype.setTime; }, [1000], "od");
family("Date", storeDate, ownDate, "setUTCFullYear", function () { return Date.prototype.setUTCFullYear; }, [2001],
       "o");
family("Date", storeDate, ownDate, "setUTCMonth", function () { return Date.prototype.setUTCMonth; }, [3, 9], "o");
family("Date", storeDate, ownDate, "setUTCDate", function () { return Date.prototype.setUTCDate; }, [1], "o");
family("Date", storeDate, ownDate, "setUTCHours", function () { return Date.prototype.setUTCHours; }, [5, 6], "o");
family("Date", storeDate, ownDate, "setUTCMinutes", function () { return Date.prototype.setUTCMinutes; }, [7], "o");
family("Date", storeDate, ownDate, "setUTCSeconds", function () { return Date.prototype.setUTCSeconds; }, [8], "o");
family("Date", storeDate, ownDate, "setUTCMilliseconds", function () { return Date.prototype.setUTCMilliseconds; },
       [9], "o");
sameAsOwn("getFullYear", function () { return Date.prototype.getFullYear; }, function (d) { return d.getFullYear(); }, []);
sameAsOwn("getMonth", function () { return Date.prototype.getMonth; }, function (d) { return d.getMonth(); }, []);
sameAsOwn("getDate", function () { return Date.prototype.getDate; }, function (d) { return d.getDate(); }, []);
sameAsOwn("getDay", function () { return Date.prototype.getDay; }, function (d) { return d.getDay(); }, []);
sameAsOwn("getHours", function () { return Date.prototype.getHours; }, function (d) { return d.getHours(); }, []);
sameAsOwn("getMinutes", function () { return Date.prototype.getMinutes; }, function (d) { return d.getMinutes(); },
          []);
sameAsOwn("getSeconds", function () { return Date.prototype.getSeconds; }, function (d) { return d.getSeconds(); },
          []);
sameAsOwn("getMilliseconds", function () { return Date.prototype.getMilliseconds; },
          function (d) { return d.getMilliseconds(); }, []);
sameAsOwn("getTimezoneOffset", function () { return Date.prototype.getTimezoneOffset; },
          function (d) { return d.getTimezoneOffset(); }, []);
sameAsOwn("setFullYear", function () { return Date.prototype.setFullYear; },
          function (d) { return d.setFullYear(2001); }, [2001]);
sameAsOwn("setMonth", function () { return Date.prototype.setMonth; }, function (d) { return d.setMonth(3); }, [3]);
sameAsOwn("setDate", function () { return Date.prototype.setDate; }, function (d) { return d.setDate(1); }, [1]);
sameAsOwn("setHours", function () { return Date.prototype.setHours; }, function (d) { return d.setHours(5); }, [5]);
sameAsOwn("setMinutes", function () { return Date.prototype.setMinutes; }, function (d) { return d.setMinutes(7); },
          [7]);
sameAsOwn("setSeconds", function () { return Date.prototype.setSeconds; }, function (d) { return d.setSeconds(8); },
          [8]);
sameAsOwn("setMilliseconds", function () { return Date.prototype.setMilliseconds; },
          function (d) { return d.setMilliseconds(9); }, [9]);
sameAsOwn("toString", function () { return Date.prototype.toString; }, function (d) { return d.toString(); }, []);
sameAsOwn("toDateString", function () { return Date.prototype.toDateString; },
          function (d) { return d.toDateString(); }, []);
sameAsOwn("toTimeString", function () { return Date.prototype.toTimeString; },
          function (d) { return d.toTimeString(); }, []);
sameAsOwn("toUTCString", function () { return Date.prototype.toUTCString; }, function (d) { return d.toUTCString(); },
          []);
sameAsOwn("toLocaleString", function () { return Date.prototype.toLocaleString; },
          function (d) { return d.toLocaleString(); }, []);
sameAsOwn("toLocaleDateString", function () { return Date.prototype.toLocaleDateString; },
          function (d) { return d.toLocaleDateString(); }, []);
sameAsOwn("toLocaleTimeString", function () { return Date.prototype.toLocaleTimeString; },
          function (d) { return d.toLocaleTimeString(); }, []);
// Replacing the text function changes what String() of every date gives.
var dateText = Date.prototype.toString;
Date.prototype.toString = function () { return "a date of " + this.getUTCFullYear(); };
check("Date.prototype.toString replaced", function () { return String(ownDate()); });
Date.prototype.toString = dateText;
check("Date.prototype.toString restored", function () { return String(ownDate()) === ownDate().toString(); });

// ---- RegExp
function storeRegExp(name, v) { RegExp.prototype[name] = v; }
function ownRegExp() { return /a(b)/g; }
family("RegExp", storeRegExp, ownRegExp, "exec", function () { return RegExp.prototype.exec; }, ["xxab"], "o");
family("RegExp", storeRegExp, ownRegExp, "test", function () { return RegExp.prototype.test; }, ["ab"], "o");
family("RegExp", storeRegExp, ownRegExp, "toString", function () { return RegExp.prototype.toString; }, [], "",
       {copied: "the receiver must be a RegExp"});
check("RegExp.prototype.exec moves lastIndex", function () {
    var r = /o/g;
    var exec = RegExp.prototype.exec;
    exec.call(r, "foo");
    return r.lastIndex;
});

// ---- Error
function storeError(name, v) { Error.prototype[name] = v; }
function ownError() { return new Error("boom"); }
family("Error", storeError, ownError, "toString", function () { return Error.prototype.toString; }, [], "e");
check("Error.prototype.name", function () { return Error.prototype.name; });
check("RangeError.prototype.toString", function () {
    return RangeError.prototype.toString === Error.prototype.toString;
});
check("Error.prototype.toString on a RangeError", function () {
    return Error.prototype.toString.call(new RangeError("far"));
});
var errorText = Error.prototype.toString;
Error.prototype.toString = function () { return "error " + this.message; };
check("Error.prototype.toString replaced", function () { return String(new TypeError("t")); });
Error.prototype.toString = errorText;

// ---- the same through the member name in place
var list = {length: 4, 0: "w", 1: "x", 2: "y", 3: "z"};
check("slice through call", function () { return Array.prototype.slice.call([1, 2, 3, 4], 1); });
check("slice of an array-like", function () { return Array.prototype.slice.call(list, 1, 3); });
check("concat through call", function () { return Array.prototype.concat.call([1, 2], [5]); });
check("hasOwnProperty through call", function () { return Object.prototype.hasOwnProperty.call({a: 1}, "a"); });
check("join copied", function () { list.join = Array.prototype.join; return list.join("+"); });
check("push through apply", function () {
    var o = {length: 0};
    Array.prototype.push.apply(o, [7, 8, 9]);
    return o;
});
check("indexed read", function () { return Array.prototype["slice"].call([1, 2, 3], 2); });
check("indexed call", function () { return typeof Array.prototype["join"]; });
// Stores and deletes through the member name; the text is made before
// anything is printed, while join is not the original.
var join = Array.prototype.join;
Array.prototype.join = function () { return "own join"; };
var joinText = "replaced " + Array.prototype.join.call([1]);
delete Array.prototype.join;
joinText += ", deleted " + typeof Array.prototype.join;
Array.prototype.join = join;
trace(joinText);
check("join back", function () { return Array.prototype.join.call([1, 2], "/"); });

// Error, its builtin subclasses and the package errors: names, ids, texts,
// the errors the VM raises, and throwError.
import zarvel.errors.EOFError;
import zarvel.errors.IOError;
import zarvel.errors.IllegalOperationError;
import zarvel.errors.MemoryError;

var plain = new Error();
trace(plain.message === "", plain.errorID, plain.name, plain);
var typed = new TypeError("x", 5);
trace(typed.name, typed.errorID, typed.message, typed);
trace(new Error("m", "12").errorID, new RangeError(7).message, new SyntaxError("s"));
// The prototype's toString on any receiver: the name alone only for a
// message that is exactly the empty string, and absent fields read as
// undefined (no defaults stand in for them).
var errorText:Function = Error.prototype.toString;
trace(errorText.call({}), "|", errorText.call({name: "N"}), "|", errorText.call({message: "M"}), "|",
      errorText.call({name: "N", message: ""}), "|", errorText.call({name: "", message: "M"}));
trace(Error.length, TypeError.length, Error.prototype.name, Error.prototype.message);

// Each builtin subclass names itself; the package errors take Error's name.
function show(made:Error, cls:Class):void {
    trace(made.name, made is Error, made instanceof cls, made.errorID, made);
}
show(new DefinitionError("text", 1), DefinitionError);
show(new EvalError("text", 2), EvalError);
show(new RangeError("text", 3), RangeError);
show(new ReferenceError("text", 4), ReferenceError);
show(new SecurityError("text", 5), SecurityError);
show(new SyntaxError("text", 6), SyntaxError);
show(new TypeError("text", 7), TypeError);
show(new URIError("text", 8), URIError);
show(new VerifyError("text", 9), VerifyError);
show(new UninitializedError("text", 10), UninitializedError);
show(new ArgumentError("text", 11), ArgumentError);
trace(new IOError("disk").name, new EOFError("end") is IOError, new MemoryError().name);
trace(new IllegalOperationError("op", 3).errorID);

// toString is not enumerable; an error's own properties are.
for (var name in Error.prototype)
    trace("Error.prototype lists", name);
var dyn = new Error("d");
dyn.extra = 1;
for (name in dyn)
    trace("error lists", name);

// A subclass of a script class.
class MyError extends RangeError {
    function MyError(text:String) { super(text, 42); name = "MyError"; }
}
try {
    throw new MyError("mine");
} catch (e:RangeError) {
    trace("caught as RangeError:", e, e.errorID, e is MyError);
}

// The errors the VM raises carry their class and id.
function idOf(f:Function):String {
    try {
        f();
    } catch (e:Error) {
        return e.name + " " + e.errorID;
    } catch (other) {
        return "thrown " + other;
    }
    return "none";
}
class Sealed {}
var nothing:* = undefined;
var none:Object = null;
trace(idOf(function() { nothing.x; }));
trace(idOf(function() { none.x; }));
trace(idOf(function() { var n:* = 5; n(); }));
trace(idOf(function() { var c:Class = Class(5); }));
trace(idOf(function() { var s:* = new Sealed(); s.nope; }));
trace(idOf(function() { var s:* = new Sealed(); s.nope = 1; }));
trace(idOf(function() { var n:* = 5; new n(); }));
trace(idOf(function() { var s:* = new Sealed(); delete s.x; }));
trace(idOf(function() { var s:Object = {}; s.f(); }));
trace(idOf(function() { throw 5; }));

// throwError fills its placeholders from the rest arguments; without a
// debugger the text is the id alone.
try {
    Error.throwError(RangeError, 1125, 7, 3);
} catch (e) {
    trace(e, e.errorID, e is RangeError);
}
trace(Error.getErrorMessage(1009));
try {
    Error.throwError(null, 1000);
} catch (e) {
    trace("no class:", e.errorID);
}

// Name lookups through the scopes whose answers a site keeps: a method of a
// base class run on receivers of classes that do and do not bind the name
// (the receiver's class decides where the search ends), statics found in
// the captured chain, globals defined by functions, closures made in
// different calls, a with-scope that sometimes holds the name, and a name
// found nowhere.
function helper():String { return "global helper"; }
var counter:int = 0;
function bump():int { return ++counter; }

class Base {
    public function callHelper():String { return helper(); }
    public function callStatic():String { return describeStatic(); }
    public static function describeStatic():String { return "static of Base"; }
}
class Shadowing extends Base {
    public function helper():String { return "method of Shadowing"; }
}
class Plain extends Base {
}

var receivers:Array = [new Base(), new Shadowing(), new Plain(), new Shadowing(), new Base()];
for (var i:int = 0; i < receivers.length; i++)
    trace(i, receivers[i].callHelper(), receivers[i].callStatic());
for (i = 0; i < 3; i++)
    bump();
trace("counter", counter);

// Closures over different activations.
function makeCounter(start:int):Function {
    var count:int = start;
    return function ():int { return ++count; };
}
var first:Function = makeCounter(10), second:Function = makeCounter(100);
trace("closures", first(), second(), first(), second());

// A with-scope that holds the name on some runs.
function lookupWith(o:Object):String {
    with (o) {
        return String(helper());
    }
}
trace("with", lookupWith({}), lookupWith({helper: function ():String { return "from the with object"; }}),
      lookupWith({}));

// A name found nowhere by a strict lookup raises, on every run.
function missing(o:Object):String {
    with (o) {
        return String(helperOfWith);
    }
}
for (i = 0; i < 2; i++) {
    try {
        trace("missing", missing({}));
    } catch (e:Error) {
        trace("missing error", e.errorID);
    }
}
trace("found", missing({helperOfWith: "present"}));

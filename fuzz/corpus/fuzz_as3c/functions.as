// Functions: defaults, rest, arguments, closures, named function expressions.
function add(a:int, b:int = 10):int { return a + b; }
trace(add(1), add(1, 2));
function count(...args):int { return args.length; }
trace(count(), count(1, 2, 3));
function argc(a:*, b:*):int { return arguments.length; }
trace(argc(1, 2));
function makeCounter():Function {
    var c:int = 0;
    return function():int { c++; return c; };
}
var c1:Function = makeCounter();
c1();
c1();
trace(c1());
var fact:Function = function f(n:int):int { return n <= 1 ? 1 : n * f(n - 1); };
trace(fact(5));
function outer():String {
    function inner(x:String):String { return x + "!"; }
    return inner("hi");
}
trace(outer());
var adders:Array = [];
for (var i:int = 0; i < 3; i++) adders.push(function(x:int):int { return x + i; });
trace(adders[0](1));
function fib(n:int):int { return n < 2 ? n : fib(n - 1) + fib(n - 2); }
trace(fib(10));
trace((function():String { return "iife"; })());

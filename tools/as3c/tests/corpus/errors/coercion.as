var i:int = "3";
var s:String = 5;
var n:Number = true;
var ok1:Boolean = "yes";
var ok2:Object = 1;
var ok3:uint = -1;
var ok4:int = 2.5;
function f(a:int, b:String):String { return 1; }
f("x", 2);
class K { public var k:Array = 1; public static var t:int = "t"; }
s = 7;
function d(a:String = 5, b:int = "x", c:Number = 1):void {}

# a bad first line does not hide the rest
var a:int = 1
a = a + * 2
trace(a
if (a { trace(a) }
var b:Object = {x: 1, y: }
var c:int = foo(1,
                2 3,
                4)
var d:Array = [1,
    2
    3]
switch (a) {
case 1:
    trace(a +)
case 2:
    trace(a -)
default:
    break
}
class K {
    public var x:int =
    public function f(:void {}
    public function g():void { trace(1 +) }
}
var e:int = 2 +

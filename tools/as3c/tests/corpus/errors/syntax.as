var a:int = ;
var b:int = 1
trace(b;
function f( { }
var ok:int = 2;
var s:String = "unterminated;

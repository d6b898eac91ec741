var a:int = 1 @ 2;
var b:String = "\u{zz}";
var c:int = 3abc;
/* never closed

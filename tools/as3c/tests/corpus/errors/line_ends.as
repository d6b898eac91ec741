var a:int = 1var b:int = ;
var c:int = 2
var d:int = ;// a comment ended by CR alonevar e:int = ;var s:String = "unterminatedvar f:int = ;
/* twolines */ var g:int = ;
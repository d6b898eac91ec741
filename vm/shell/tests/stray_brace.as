// A brace that closes nothing, then a statement the compiler still reads.
}
var n:int = "text" * 1 +;

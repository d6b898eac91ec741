// Loaded second: finds the definitions of the first block by name.
import shapes.*;
var s:Square = new Square(3);
trace(describe(s), s.area());

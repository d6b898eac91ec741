// The float type: its literals make the block version 47.16.
var f:float = 1.5f;
var g:float = float(2);
var h:float = f * 2f;
trace(f + g, h);

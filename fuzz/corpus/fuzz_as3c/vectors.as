// Vector types, Vector literals and typed element access.
var v:Vector.<int> = new Vector.<int>();
v.push(1);
v.push(2);
v[2] = 3;
trace(v.length, v[0] + v[2]);
var w:Vector.<String> = new <String>["a", "b"];
trace(w.join("-"), w.length);
var vv:Vector.<Vector.<int>> = new Vector.<Vector.<int>>();
vv.push(v);
trace(vv[0][1]);

// An uncaught error ends the run after the output made before it.
trace("before");
var o:Object = null;
o.field = 1;
trace("never");

// A slot or parameter declared with the default -0 keeps its sign; +0 stays +0.
var z:Number = -0;
var p:Number = 0;
class K { public var k:Number = -0; public static var s:Number = -0; }
function f(a:Number = -0):Number { return 1 / a; }
trace(1 / z, 1 / p, 1 / new K().k, 1 / K.s, f());

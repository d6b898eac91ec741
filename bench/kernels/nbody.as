// n-body: five bodies in a flat Vector.<Number> (x y z vx vy vz mass).
function advance(b:Vector.<Number>, n:int, dt:Number):void {
    for (var i:int = 0; i < n; ++i) {
        var bi:int = i * 7;
        for (var j:int = i + 1; j < n; ++j) {
            var bj:int = j * 7;
            var dx:Number = b[bi] - b[bj];
            var dy:Number = b[bi + 1] - b[bj + 1];
            var dz:Number = b[bi + 2] - b[bj + 2];
            var d2:Number = dx * dx + dy * dy + dz * dz;
            var mag:Number = dt / (d2 * Math.sqrt(d2));
            var mj:Number = b[bj + 6] * mag;
            var mi:Number = b[bi + 6] * mag;
            b[bi + 3] -= dx * mj; b[bi + 4] -= dy * mj; b[bi + 5] -= dz * mj;
            b[bj + 3] += dx * mi; b[bj + 4] += dy * mi; b[bj + 5] += dz * mi;
        }
    }
    for (var k:int = 0; k < n; ++k) {
        var o:int = k * 7;
        b[o] += dt * b[o + 3]; b[o + 1] += dt * b[o + 4]; b[o + 2] += dt * b[o + 5];
    }
}
function energy(b:Vector.<Number>, n:int):Number {
    var e:Number = 0;
    for (var i:int = 0; i < n; ++i) {
        var bi:int = i * 7;
        e += 0.5 * b[bi + 6] * (b[bi + 3] * b[bi + 3] + b[bi + 4] * b[bi + 4] + b[bi + 5] * b[bi + 5]);
        for (var j:int = i + 1; j < n; ++j) {
            var bj:int = j * 7;
            var dx:Number = b[bi] - b[bj], dy:Number = b[bi + 1] - b[bj + 1], dz:Number = b[bi + 2] - b[bj + 2];
            e -= b[bi + 6] * b[bj + 6] / Math.sqrt(dx * dx + dy * dy + dz * dz);
        }
    }
    return e;
}
var bodies:Vector.<Number> = new Vector.<Number>();
var init:Array = [0, 0, 0, 0, 0, 0, 39.47841760435743,
    4.84143144246472090, -1.16032004402742839, -0.103622044471123109, 0.606326392995832, 2.81198684491626, -0.02521836165988763, 0.03769367487038949,
    8.34336671824457987, 4.12479856412430479, -0.403523417114321381, -1.0107743461787924, 1.8256623712304119, 0.008415761376584154, 0.011286326131968767,
    12.894369562139131, -15.111151401698631, -0.22330757889265573, 1.0827910064415354, 0.8687130181696082, -0.010832637401363636, 0.0017237240570597112,
    15.379697114850917, -25.919314609987964, 0.17925877295037118, 0.979090732243898, 0.5946989986476762, -0.034755955504078104, 0.0020336868699246304];
for (var q:int = 0; q < init.length; ++q)
    bodies.push(init[q]);
var steps:int = 20000;
for (var s:int = 0; s < steps; ++s)
    advance(bodies, 5, 0.01);
trace(int(energy(bodies, 5) * 1e6));

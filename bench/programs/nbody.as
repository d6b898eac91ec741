// n-body: the Jovian planets as objects of a class in a Vector, advanced
// step by step; prints the energy before and after.
class Body {
    public var x:Number;
    public var y:Number;
    public var z:Number;
    public var vx:Number;
    public var vy:Number;
    public var vz:Number;
    public var mass:Number;

    public function Body(x:Number, y:Number, z:Number, vx:Number, vy:Number, vz:Number, mass:Number) {
        this.x = x;
        this.y = y;
        this.z = z;
        this.vx = vx;
        this.vy = vy;
        this.vz = vz;
        this.mass = mass;
    }

    public function offsetMomentum(px:Number, py:Number, pz:Number):void {
        vx = -px / NBody.SOLAR_MASS;
        vy = -py / NBody.SOLAR_MASS;
        vz = -pz / NBody.SOLAR_MASS;
    }
}

class NBody {
    public static const SOLAR_MASS:Number = 4 * Math.PI * Math.PI;
    public static const DAYS_PER_YEAR:Number = 365.24;

    private var bodies:Vector.<Body> = new Vector.<Body>();

    public function NBody() {
        bodies.push(new Body(0, 0, 0, 0, 0, 0, SOLAR_MASS));
        bodies.push(new Body(4.84143144246472090e+00, -1.16032004402742839e+00, -1.03622044471123109e-01,
            1.66007664274403694e-03 * DAYS_PER_YEAR, 7.69901118419740425e-03 * DAYS_PER_YEAR,
            -6.90460016972063023e-05 * DAYS_PER_YEAR, 9.54791938424326609e-04 * SOLAR_MASS));
        bodies.push(new Body(8.34336671824457987e+00, 4.12479856412430479e+00, -4.03523417114321381e-01,
            -2.76742510726862411e-03 * DAYS_PER_YEAR, 4.99852801234917238e-03 * DAYS_PER_YEAR,
            2.30417297573763929e-05 * DAYS_PER_YEAR, 2.85885980666130812e-04 * SOLAR_MASS));
        bodies.push(new Body(1.28943695621391310e+01, -1.51111514016986312e+01, -2.23307578892655734e-01,
            2.96460137564761618e-03 * DAYS_PER_YEAR, 2.37847173959480950e-03 * DAYS_PER_YEAR,
            -2.96589568540237556e-05 * DAYS_PER_YEAR, 4.36624404335156298e-05 * SOLAR_MASS));
        bodies.push(new Body(1.53796971148509165e+01, -2.59193146099879641e+01, 1.79258772950371181e-01,
            2.68067772490389322e-03 * DAYS_PER_YEAR, 1.62824170038242295e-03 * DAYS_PER_YEAR,
            -9.51592254519715870e-05 * DAYS_PER_YEAR, 5.15138902046611451e-05 * SOLAR_MASS));
        var px:Number = 0, py:Number = 0, pz:Number = 0;
        for each (var b:Body in bodies) {
            px += b.vx * b.mass;
            py += b.vy * b.mass;
            pz += b.vz * b.mass;
        }
        bodies[0].offsetMomentum(px, py, pz);
    }

    public function advance(dt:Number):void {
        var n:int = bodies.length;
        for (var i:int = 0; i < n; i++) {
            var bi:Body = bodies[i];
            for (var j:int = i + 1; j < n; j++) {
                var bj:Body = bodies[j];
                var dx:Number = bi.x - bj.x;
                var dy:Number = bi.y - bj.y;
                var dz:Number = bi.z - bj.z;
                var d2:Number = dx * dx + dy * dy + dz * dz;
                var mag:Number = dt / (d2 * Math.sqrt(d2));
                var mi:Number = bi.mass * mag;
                var mj:Number = bj.mass * mag;
                bi.vx -= dx * mj;
                bi.vy -= dy * mj;
                bi.vz -= dz * mj;
                bj.vx += dx * mi;
                bj.vy += dy * mi;
                bj.vz += dz * mi;
            }
        }
        for (i = 0; i < n; i++) {
            var b:Body = bodies[i];
            b.x += dt * b.vx;
            b.y += dt * b.vy;
            b.z += dt * b.vz;
        }
    }

    public function energy():Number {
        var e:Number = 0;
        var n:int = bodies.length;
        for (var i:int = 0; i < n; i++) {
            var bi:Body = bodies[i];
            e += 0.5 * bi.mass * (bi.vx * bi.vx + bi.vy * bi.vy + bi.vz * bi.vz);
            for (var j:int = i + 1; j < n; j++) {
                var bj:Body = bodies[j];
                var dx:Number = bi.x - bj.x;
                var dy:Number = bi.y - bj.y;
                var dz:Number = bi.z - bj.z;
                e -= bi.mass * bj.mass / Math.sqrt(dx * dx + dy * dy + dz * dz);
            }
        }
        return e;
    }
}

var system:NBody = new NBody();
trace(system.energy().toFixed(9));
for (var step:int = 0; step < 300000; step++)
    system.advance(0.01);
trace(system.energy().toFixed(9));

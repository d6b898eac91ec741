// The geometry value classes of the player library, declared at their numbers
// (PlayerClasses.txt). Their members come with the subsystems that own
// them, which move each class beside its natives. Point and Rectangle are
// whole script classes: plain Number slots that natives read in this order.
package zarvel.geom {
    // A colour transform: per channel a multiplier and an offset, applied as
    // channel * multiplier + offset.
    public class ColorTransform {
        public var redMultiplier:Number;
        public var greenMultiplier:Number;
        public var blueMultiplier:Number;
        public var alphaMultiplier:Number;
        public var redOffset:Number;
        public var greenOffset:Number;
        public var blueOffset:Number;
        public var alphaOffset:Number;

        public function ColorTransform(redMultiplier:Number = 1, greenMultiplier:Number = 1,
                                       blueMultiplier:Number = 1, alphaMultiplier:Number = 1,
                                       redOffset:Number = 0, greenOffset:Number = 0, blueOffset:Number = 0,
                                       alphaOffset:Number = 0) {
            this.redMultiplier = redMultiplier;
            this.greenMultiplier = greenMultiplier;
            this.blueMultiplier = blueMultiplier;
            this.alphaMultiplier = alphaMultiplier;
            this.redOffset = redOffset;
            this.greenOffset = greenOffset;
            this.blueOffset = blueOffset;
            this.alphaOffset = alphaOffset;
        }
        // Setting the colour makes the colour channels constant: multipliers
        // 0, offsets the colour's bytes.
        public function get color():uint {
            return (uint(redOffset) << 16) | (uint(greenOffset) << 8) | uint(blueOffset);
        }
        public function set color(value:uint):void {
            redMultiplier = greenMultiplier = blueMultiplier = 0;
            redOffset = (value >> 16) & 0xFF;
            greenOffset = (value >> 8) & 0xFF;
            blueOffset = value & 0xFF;
        }
        // This transform after second (second applied first).
        public function concat(second:ColorTransform):void {
            redOffset += redMultiplier * second.redOffset;
            greenOffset += greenMultiplier * second.greenOffset;
            blueOffset += blueMultiplier * second.blueOffset;
            alphaOffset += alphaMultiplier * second.alphaOffset;
            redMultiplier *= second.redMultiplier;
            greenMultiplier *= second.greenMultiplier;
            blueMultiplier *= second.blueMultiplier;
            alphaMultiplier *= second.alphaMultiplier;
        }
        public function toString():String {
            return "(redMultiplier=" + redMultiplier + ", greenMultiplier=" + greenMultiplier +
                   ", blueMultiplier=" + blueMultiplier + ", alphaMultiplier=" + alphaMultiplier +
                   ", redOffset=" + redOffset + ", greenOffset=" + greenOffset + ", blueOffset=" + blueOffset +
                   ", alphaOffset=" + alphaOffset + ")";
        }
    }
    // A 2D affine matrix: (x, y) maps to (a x + c y + tx, b x + d y + ty).
    public class Matrix {
        public var a:Number;
        public var b:Number;
        public var c:Number;
        public var d:Number;
        public var tx:Number;
        public var ty:Number;

        public function Matrix(a:Number = 1, b:Number = 0, c:Number = 0, d:Number = 1, tx:Number = 0, ty:Number = 0) {
            this.a = a;
            this.b = b;
            this.c = c;
            this.d = d;
            this.tx = tx;
            this.ty = ty;
        }
        public function toString():String {
            return "(a=" + a + ", b=" + b + ", c=" + c + ", d=" + d + ", tx=" + tx + ", ty=" + ty + ")";
        }
        public function setTo(a:Number, b:Number, c:Number, d:Number, tx:Number, ty:Number):void {
            this.a = a;
            this.b = b;
            this.c = c;
            this.d = d;
            this.tx = tx;
            this.ty = ty;
        }
        public function copyFrom(m:Matrix):void { setTo(m.a, m.b, m.c, m.d, m.tx, m.ty); }
        public function clone():Matrix { return new Matrix(a, b, c, d, tx, ty); }
        public function identity():void { setTo(1, 0, 0, 1, 0, 0); }
        public function translate(dx:Number, dy:Number):void {
            tx += dx;
            ty += dy;
        }
        public function scale(sx:Number, sy:Number):void {
            a *= sx;
            b *= sy;
            c *= sx;
            d *= sy;
            tx *= sx;
            ty *= sy;
        }
        public function rotate(angle:Number):void {
            var cs:Number = Math.cos(angle), sn:Number = Math.sin(angle);
            setTo(cs * a - sn * b, sn * a + cs * b, cs * c - sn * d, sn * c + cs * d, cs * tx - sn * ty,
                  sn * tx + cs * ty);
        }
        public function createBox(scaleX:Number, scaleY:Number, rotation:Number = 0, tx:Number = 0,
                                  ty:Number = 0):void {
            var cs:Number = Math.cos(rotation), sn:Number = Math.sin(rotation);
            setTo(cs * scaleX, sn * scaleY, -(sn * scaleX), cs * scaleY, tx, ty);
        }
        // A gradient spans 1638.4 units of its box each way (32768 twips).
        public function createGradientBox(width:Number, height:Number, rotation:Number = 0, tx:Number = 0,
                                          ty:Number = 0):void {
            createBox(width / 1638.4, height / 1638.4, rotation, tx + width / 2, ty + height / 2);
        }
        // This matrix followed by m.
        public function concat(m:Matrix):void {
            if (b == 0 && c == 0 && m.b == 0 && m.c == 0) {
                setTo(a * m.a, 0, 0, d * m.d, m.a * tx + m.tx, m.d * ty + m.ty);
                return;
            }
            setTo(a * m.a + b * m.c, a * m.b + b * m.d, c * m.a + d * m.c, d * m.d + c * m.b,
                  m.a * tx + m.tx + m.c * ty, m.d * ty + m.ty + m.b * tx);
        }
        // A singular matrix becomes the identity; a scale of 0 alone gives
        // infinities.
        public function invert():void {
            if (b == 0 && c == 0) {
                a = 1 / a;
                d = 1 / d;
                tx = -(a * tx);
                ty = -(d * ty);
                return;
            }
            var det:Number = a * d - b * c;
            if (det == 0) {
                identity();
                return;
            }
            var k:Number = 1 / det;
            var na:Number = d * k, nb:Number = -(b * k), nc:Number = -(c * k), nd:Number = a * k;
            setTo(na, nb, nc, nd, -(na * tx + nc * ty), -(nd * ty + nb * tx));
        }
        public function transformPoint(p:Point):Point { return new Point(tx + (p.x * a + p.y * c), ty + (p.y * d + p.x * b)); }
        public function transformPointToOutput(p:Point, out:Point):Point {
            if (!out)
                return transformPoint(p);
            out.setTo(tx + (p.x * a + p.y * c), ty + (p.y * d + p.x * b));
            return out;
        }
        public function deltaTransformPoint(p:Point):Point { return new Point(p.x * a + p.y * c, p.y * d + p.x * b); }
        public function deltaTransformPointToOutput(p:Point, out:Point):Point {
            if (!out)
                return deltaTransformPoint(p);
            out.setTo(p.x * a + p.y * c, p.y * d + p.x * b);
            return out;
        }
        // Rows and columns of [a c tx; b d ty; 0 0 1]; w is left alone.
        public function copyRowTo(row:uint, v:Vector3D):void {
            if (row == 0)
                v.setTo(a, c, tx);
            else if (row == 1)
                v.setTo(b, d, ty);
            else if (row == 2)
                v.setTo(0, 0, 1);
        }
        public function copyColumnTo(column:uint, v:Vector3D):void {
            if (column == 0)
                v.setTo(a, b, 0);
            else if (column == 1)
                v.setTo(c, d, 0);
            else if (column == 2)
                v.setTo(tx, ty, 1);
        }
        public function copyRowFrom(row:uint, v:Vector3D):void {
            if (row == 0) {
                a = v.x;
                c = v.y;
                tx = v.z;
            } else if (row == 1) {
                b = v.x;
                d = v.y;
                ty = v.z;
            }
        }
        public function copyColumnFrom(column:uint, v:Vector3D):void {
            if (column == 0) {
                a = v.x;
                b = v.y;
            } else if (column == 1) {
                c = v.x;
                d = v.y;
            }
        }
    }

    public class Point {
        public var x:Number;
        public var y:Number;

        public function Point(x:Number = 0, y:Number = 0) {
            this.x = x;
            this.y = y;
        }
        public function get length():Number { return Math.sqrt(x * x + y * y); }
        public function setTo(x:Number, y:Number):void {
            this.x = x;
            this.y = y;
        }
        public function copyFrom(p:Point):void {
            x = p.x;
            y = p.y;
        }
        public function toString():String { return "(x=" + x + ", y=" + y + ")"; }
        // A zero vector stays as it is.
        public function normalize(thickness:Number):void {
            var len:Number = length;
            if (len > 0) {
                x *= thickness / len;
                y *= thickness / len;
            }
        }
        public function add(v:Point):Point { return new Point(x + v.x, y + v.y); }
        public function subtract(v:Point):Point { return new Point(x - v.x, y - v.y); }
        public function addToOutput(v:Point, out:Point):Point {
            if (!out)
                return add(v);
            out.setTo(x + v.x, y + v.y);
            return out;
        }
        public function subtractToOutput(v:Point, out:Point):Point {
            if (!out)
                return subtract(v);
            out.setTo(x - v.x, y - v.y);
            return out;
        }
        public function equals(p:Point):Boolean { return x == p.x && y == p.y; }
        public function offset(dx:Number, dy:Number):void {
            x += dx;
            y += dy;
        }
        public function clone():Point { return new Point(x, y); }
        public static function polar(len:Number, angle:Number):Point {
            return new Point(len * Math.cos(angle), len * Math.sin(angle));
        }
        public static function polarToOutput(len:Number, angle:Number, out:Point):Point {
            if (!out)
                return polar(len, angle);
            out.setTo(len * Math.cos(angle), len * Math.sin(angle));
            return out;
        }
        public static function distance(p1:Point, p2:Point):Number { return p1.subtract(p2).length; }
        // f = 1 gives p1, f = 0 gives p2.
        public static function interpolate(p1:Point, p2:Point, f:Number):Point {
            return new Point(p2.x + (p1.x - p2.x) * f, p2.y + (p1.y - p2.y) * f);
        }
        public static function interpolateToOutput(p1:Point, p2:Point, f:Number, out:Point):Point {
            if (!out)
                return interpolate(p1, p2, f);
            out.setTo(p2.x + (p1.x - p2.x) * f, p2.y + (p1.y - p2.y) * f);
            return out;
        }
    }

    public class Rectangle {
        public var x:Number;
        public var y:Number;
        public var width:Number;
        public var height:Number;

        public function Rectangle(x:Number = 0, y:Number = 0, width:Number = 0, height:Number = 0) {
            this.x = x;
            this.y = y;
            this.width = width;
            this.height = height;
        }
        public function setTo(x:Number, y:Number, width:Number, height:Number):void {
            this.x = x;
            this.y = y;
            this.width = width;
            this.height = height;
        }
        public function copyFrom(r:Rectangle):void { setTo(r.x, r.y, r.width, r.height); }
        public function toString():String {
            return "(x=" + x + ", y=" + y + ", w=" + width + ", h=" + height + ")";
        }
        public function isEmpty():Boolean { return width <= 0 || height <= 0; }
        public function setEmpty():void { x = y = width = height = 0; }
        public function equals(r:Rectangle):Boolean {
            return x == r.x && y == r.y && width == r.width && height == r.height;
        }
        public function contains(px:Number, py:Number):Boolean {
            return px >= x && px < x + width && py >= y && py < y + height;
        }
        public function containsPoint(p:Point):Boolean { return contains(p.x, p.y); }
        public function containsRect(r:Rectangle):Boolean {
            var right:Number = r.x + r.width, bottom:Number = r.y + r.height;
            return r.x >= x && r.x < x + width && r.y >= y && r.y < y + height && right > x &&
                   right <= x + width && bottom > y && bottom <= y + height;
        }
        public function intersects(r:Rectangle):Boolean {
            if (isEmpty() || r.isEmpty())
                return false;
            var left:Number = Math.max(x, r.x), top:Number = Math.max(y, r.y);
            var right:Number = Math.min(x + width, r.x + r.width), bottom:Number = Math.min(y + height, r.y + r.height);
            return right - left > 0 && bottom - top > 0;
        }
        public function intersection(r:Rectangle):Rectangle { return _intersection(r, new Rectangle()); }
        public function intersectionToOutput(r:Rectangle, out:Rectangle):Rectangle {
            return _intersection(r, out ? out : new Rectangle());
        }
        public function _intersection(r:Rectangle, out:Rectangle):Rectangle {
            if (isEmpty() || r.isEmpty()) {
                out.setEmpty();
                return out;
            }
            var left:Number = Math.max(x, r.x), top:Number = Math.max(y, r.y);
            out.setTo(left, top, Math.min(x + width, r.x + r.width) - left, Math.min(y + height, r.y + r.height) - top);
            if (out.width <= 0 || out.height <= 0)
                out.setEmpty();
            return out;
        }
        public function union(r:Rectangle):Rectangle { return _union(r, new Rectangle()); }
        public function unionToOutput(r:Rectangle, out:Rectangle):Rectangle {
            return _union(r, out ? out : new Rectangle());
        }
        public function _union(r:Rectangle, out:Rectangle):Rectangle {
            if (isEmpty()) {
                out.copyFrom(r);
                return out;
            }
            if (r.isEmpty()) {
                out.copyFrom(this);
                return out;
            }
            var left:Number = Math.min(x, r.x), top:Number = Math.min(y, r.y);
            out.setTo(left, top, Math.max(x + width, r.x + r.width) - left, Math.max(y + height, r.y + r.height) - top);
            return out;
        }
        public function offset(dx:Number, dy:Number):void {
            x += dx;
            y += dy;
        }
        public function offsetPoint(p:Point):void { offset(p.x, p.y); }
        public function inflate(dx:Number, dy:Number):void {
            x -= dx;
            y -= dy;
            width += 2 * dx;
            height += 2 * dy;
        }
        public function inflatePoint(p:Point):void { inflate(p.x, p.y); }
        public function clone():Rectangle { return new Rectangle(x, y, width, height); }
        public function get left():Number { return x; }
        public function set left(v:Number):void {
            width += x - v;
            x = v;
        }
        public function get top():Number { return y; }
        public function set top(v:Number):void {
            height += y - v;
            y = v;
        }
        public function get right():Number { return x + width; }
        public function set right(v:Number):void { width = v - x; }
        public function get bottom():Number { return y + height; }
        public function set bottom(v:Number):void { height = v - y; }
        public function get topLeft():Point { return new Point(x, y); }
        public function set topLeft(p:Point):void {
            width += x - p.x;
            height += y - p.y;
            x = p.x;
            y = p.y;
        }
        public function get bottomRight():Point { return new Point(x + width, y + height); }
        public function set bottomRight(p:Point):void {
            width = p.x - x;
            height = p.y - y;
        }
        public function get size():Point { return new Point(width, height); }
        public function set size(p:Point):void {
            width = p.x;
            height = p.y;
        }
    }

    // A point or direction in three dimensions with a fourth component
    // (a rotation's angle, a projected point's w).
    public class Vector3D {
        public static const X_AXIS:Vector3D = new Vector3D(1, 0, 0);
        public static const Y_AXIS:Vector3D = new Vector3D(0, 1, 0);
        public static const Z_AXIS:Vector3D = new Vector3D(0, 0, 1);

        public var x:Number;
        public var y:Number;
        public var z:Number;
        public var w:Number;

        public function Vector3D(x:Number = 0, y:Number = 0, z:Number = 0, w:Number = 0) {
            this.x = x;
            this.y = y;
            this.z = z;
            this.w = w;
        }
        public function clone():Vector3D { return new Vector3D(x, y, z, w); }
        public function toString():String { return "Vector3D(" + x + ", " + y + ", " + z + ")"; }
        // x, y and z; w stays.
        public function setTo(x:Number, y:Number, z:Number):void {
            this.x = x;
            this.y = y;
            this.z = z;
        }
        public function copyFrom(v:Vector3D):void { setTo(v.x, v.y, v.z); }
        public function get lengthSquared():Number { return x * x + y * y + z * z; }
        public function get length():Number {
            var squared:Number = x * x + y * y + z * z;
            return squared <= 0 ? 0 : Math.sqrt(squared);
        }
        public function normalize():Number {
            var len:Number = length;
            var k:Number = len == 0 ? 0 : 1 / len;
            x *= k;
            y *= k;
            z *= k;
            return len;
        }
        public function scaleBy(s:Number):void {
            x *= s;
            y *= s;
            z *= s;
        }
        public function incrementBy(v:Vector3D):void {
            x += v.x;
            y += v.y;
            z += v.z;
        }
        public function decrementBy(v:Vector3D):void {
            x -= v.x;
            y -= v.y;
            z -= v.z;
        }
        public function add(v:Vector3D):Vector3D { return new Vector3D(x + v.x, y + v.y, z + v.z, 0); }
        public function subtract(v:Vector3D):Vector3D { return new Vector3D(x - v.x, y - v.y, z - v.z, 0); }
        public function addToOutput(v:Vector3D, out:Vector3D):Vector3D {
            if (!out)
                return add(v);
            out.setTo(x + v.x, y + v.y, z + v.z);
            out.w = 0;
            return out;
        }
        public function subtractToOutput(v:Vector3D, out:Vector3D):Vector3D {
            if (!out)
                return subtract(v);
            out.setTo(x - v.x, y - v.y, z - v.z);
            out.w = 0;
            return out;
        }
        public function negate():void {
            x = -x;
            y = -y;
            z = -z;
        }
        public function dotProduct(v:Vector3D):Number { return x * v.x + y * v.y + z * v.z; }
        public function crossProduct(v:Vector3D):Vector3D {
            return new Vector3D(y * v.z - z * v.y, z * v.x - v.z * x, v.y * x - y * v.x, 1);
        }
        public function crossProductToOutput(v:Vector3D, out:Vector3D):Vector3D {
            if (!out)
                return crossProduct(v);
            out.setTo(y * v.z - z * v.y, z * v.x - v.z * x, v.y * x - y * v.x);
            out.w = 1;
            return out;
        }
        public function project():void {
            var k:Number = 1 / w;
            x *= k;
            y *= k;
            z *= k;
        }
        public function equals(v:Vector3D, allFour:Boolean = false):Boolean {
            return x == v.x && y == v.y && z == v.z && (!allFour || w == v.w);
        }
        public function nearEquals(v:Vector3D, tolerance:Number, allFour:Boolean = false):Boolean {
            return Math.abs(x - v.x) < tolerance && Math.abs(y - v.y) < tolerance && Math.abs(z - v.z) < tolerance &&
                   (!allFour || Math.abs(w - v.w) < tolerance);
        }
        public static function distance(a:Vector3D, b:Vector3D):Number { return a.subtract(b).length; }
        // The cosine is not clamped: just outside [-1, 1] it gives NaN, as
        // a zero-length vector does.
        public static function angleBetween(a:Vector3D, b:Vector3D):Number {
            var cosine:Number = (a.x * b.x + a.y * b.y + a.z * b.z) / (a.length * b.length);
            return Math.acos(cosine);
        }
    }
}

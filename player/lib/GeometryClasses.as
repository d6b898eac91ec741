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
    }
}

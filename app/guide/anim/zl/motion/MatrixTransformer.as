package zl.motion {
    import zarvel.geom.Matrix;
    import zarvel.geom.Point;

    // Reads and changes the scale, skew and rotation of an affine matrix
    // without disturbing its other components; angles in radians or
    // degrees as the names say. Rotation is the vertical skew angle.
    public class MatrixTransformer {
        public function MatrixTransformer() {
            super();
        }

        private static function toRadians(degrees:Number):Number {
            return Math.PI / 180 * degrees;
        }

        private static function toDegrees(radians:Number):Number {
            return radians * (180 / Math.PI);
        }

        public static function getScaleX(m:Matrix):Number {
            return Math.sqrt(m.a * m.a + m.b * m.b);
        }

        public static function setScaleX(m:Matrix, scaleX:Number):void {
            var old:Number = getScaleX(m);
            if (old != 0 && !isNaN(old)) {
                var ratio:Number = scaleX / old;
                m.a = ratio * m.a;
                m.b = ratio * m.b;
            } else {
                var angle:Number = getSkewYRadians(m);
                m.a = Math.cos(angle) * scaleX;
                m.b = Math.sin(angle) * scaleX;
            }
        }

        public static function getScaleY(m:Matrix):Number {
            return Math.sqrt(m.c * m.c + m.d * m.d);
        }

        public static function setScaleY(m:Matrix, scaleY:Number):void {
            var old:Number = getScaleY(m);
            if (old != 0 && !isNaN(old)) {
                var ratio:Number = scaleY / old;
                m.c = ratio * m.c;
                m.d = ratio * m.d;
            } else {
                var angle:Number = getSkewXRadians(m);
                m.c = -(Math.sin(angle) * scaleY);
                m.d = Math.cos(angle) * scaleY;
            }
        }

        public static function getSkewXRadians(m:Matrix):Number {
            return Math.atan2(-m.c, m.d);
        }

        public static function setSkewXRadians(m:Matrix, skewX:Number):void {
            var s:Number = getScaleY(m);
            m.c = -(s * Math.sin(skewX));
            m.d = s * Math.cos(skewX);
        }

        public static function getSkewYRadians(m:Matrix):Number {
            return Math.atan2(m.b, m.a);
        }

        public static function setSkewYRadians(m:Matrix, skewY:Number):void {
            var s:Number = getScaleX(m);
            m.a = s * Math.cos(skewY);
            m.b = s * Math.sin(skewY);
        }

        public static function getSkewX(m:Matrix):Number {
            return toDegrees(getSkewXRadians(m));
        }

        public static function setSkewX(m:Matrix, skewX:Number):void {
            setSkewXRadians(m, toRadians(skewX));
        }

        public static function getSkewY(m:Matrix):Number {
            return toDegrees(getSkewYRadians(m));
        }

        public static function setSkewY(m:Matrix, skewY:Number):void {
            setSkewYRadians(m, toRadians(skewY));
        }

        public static function getRotationRadians(m:Matrix):Number {
            return getSkewYRadians(m);
        }

        // Turns the matrix as a whole, keeping its scales and the
        // difference of its two skew angles.
        public static function setRotationRadians(m:Matrix, rotation:Number):void {
            var oldRotation:Number = getRotationRadians(m);
            var oldSkewX:Number = getSkewXRadians(m);
            setSkewXRadians(m, oldSkewX + rotation - oldRotation);
            setSkewYRadians(m, rotation);
        }

        public static function getRotation(m:Matrix):Number {
            return toDegrees(getRotationRadians(m));
        }

        public static function setRotation(m:Matrix, rotation:Number):void {
            setRotationRadians(m, toRadians(rotation));
        }

        // The point (x, y) of the source space stays where it is.
        public static function rotateAroundInternalPoint(m:Matrix, x:Number, y:Number, angleDegrees:Number):void {
            var p:Point = m.transformPoint(new Point(x, y));
            m.tx = m.tx - p.x;
            m.ty = m.ty - p.y;
            m.rotate(toRadians(angleDegrees));
            m.tx = m.tx + p.x;
            m.ty = m.ty + p.y;
        }

        // Turns the result about the point (x, y) of the target space.
        public static function rotateAroundExternalPoint(m:Matrix, x:Number, y:Number, angleDegrees:Number):void {
            m.tx = m.tx - x;
            m.ty = m.ty - y;
            m.rotate(toRadians(angleDegrees));
            m.tx = m.tx + x;
            m.ty = m.ty + y;
        }

        // Moves the matrix so that it maps internalPoint onto externalPoint.
        public static function matchInternalPointWithExternal(m:Matrix, internalPoint:Point, externalPoint:Point):void {
            var p:Point = m.transformPoint(internalPoint);
            m.tx = externalPoint.x - p.x + m.tx;
            m.ty = externalPoint.y - p.y + m.ty;
        }
    }
}

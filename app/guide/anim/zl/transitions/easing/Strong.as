package zl.transitions.easing {
    // The quintic easing curves: t the time, b the start value, c the
    // change, d the duration.
    public class Strong {
        public static function easeIn(t:Number, b:Number, c:Number, d:Number):Number {
            var s:Number = t / d;
            return s * (s * (s * (s * (s * c)))) + b;
        }

        public static function easeOut(t:Number, b:Number, c:Number, d:Number):Number {
            var s:Number = t / d - 1;
            return (s * (s * (s * (s * s))) + 1) * c + b;
        }

        public static function easeInOut(t:Number, b:Number, c:Number, d:Number):Number {
            var h:Number = c * 0.5;
            var s:Number = t / (d * 0.5);
            if (s < 1)
                return s * (s * (s * (s * (s * h)))) + b;
            s = s - 2;
            return h * (s * (s * (s * (s * s))) + 2) + b;
        }
    }
}

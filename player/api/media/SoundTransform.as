// SoundTransform: a sound's volume and how its sides mix, five numbers the
// mixer takes as whole percentages (natives in SoundTransformObject.cpp).
package zarvel.media {
    [native(cls="SoundTransformClass", instance="SoundTransformObject", methods="auto")]
    public class SoundTransform {
        public function SoundTransform(vol:Number = 1, panning:Number = 0) {
            volume = vol;
            pan = panning;
        }
        public native function get volume():Number;
        public native function set volume(value:Number):void;
        public native function get leftToLeft():Number;
        public native function set leftToLeft(value:Number):void;
        public native function get leftToRight():Number;
        public native function set leftToRight(value:Number):void;
        public native function get rightToRight():Number;
        public native function set rightToRight(value:Number):void;
        public native function get rightToLeft():Number;
        public native function set rightToLeft(value:Number):void;
        // A pan exists only without cross terms.
        public function get pan():Number {
            if (leftToRight != 0 || rightToLeft != 0)
                return 0;
            return 1 - leftToLeft * leftToLeft;
        }
        public function set pan(p:Number):void {
            leftToLeft = Math.sqrt(1 - p);
            leftToRight = 0;
            rightToRight = Math.sqrt(1 + p);
            rightToLeft = 0;
        }
    }
}

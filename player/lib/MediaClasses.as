// The media classes of the player library, declared at their numbers
// (PlayerClasses.txt). Their members come with the subsystems that own
// them, which move each class beside its natives.
package zarvel.media {
    import zarvel.display.DisplayObject;
    import zarvel.events.EventDispatcher;

    public dynamic class ID3Info {}
    // A sound's volume and how its channels mix: no native half yet, the
    // values are the script's own.
    public class SoundTransform {
        public var volume:Number;
        public var leftToLeft:Number = 0;
        public var leftToRight:Number = 0;
        public var rightToRight:Number = 0;
        public var rightToLeft:Number = 0;

        public function SoundTransform(vol:Number = 1, panning:Number = 0) {
            volume = vol;
            pan = panning;
        }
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
    public class SoundChannel extends EventDispatcher {}
    public class Video extends DisplayObject {}
}

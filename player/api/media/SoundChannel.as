// SoundChannel: one playing sound, its position, peaks and transform; a
// channel made by its own constructor plays nothing (natives in
// SoundChannelObject.cpp).
package zarvel.media {
    import zarvel.events.EventDispatcher;

    [native(cls="SoundChannelClass", instance="SoundChannelObject", methods="auto")]
    public class SoundChannel extends EventDispatcher {
        public function SoundChannel() {
            super();
        }
        public native function get position():Number;
        public native function get leftPeak():Number;
        public native function get rightPeak():Number;
        public native function get soundTransform():SoundTransform;
        public native function set soundTransform(sndTransform:SoundTransform):void;
        public native function stop():void;
    }
}

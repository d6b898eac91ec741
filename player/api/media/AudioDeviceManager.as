// The choice of the audio output device, which this player does not offer:
// AudioDeviceManager is not supported and never has an instance; its
// members answer the fixed values of an unsupported manager.
package zarvel.media {
    import zarvel.events.EventDispatcher;

    public class AudioDeviceManager extends EventDispatcher {
        public function AudioDeviceManager() { super(); }

        public static function get isSupported():Boolean { return false; }
        public static function getInstance():AudioDeviceManager { return null; }
        public static function get audioDeviceManager():AudioDeviceManager { return getInstance(); }

        public function get deviceNames():Array { return null; }
        public function get selectedDeviceIndex():int { return 0; }
        public function set selectedDeviceIndex(value:int):void {}
    }

    // Why the audio output changed (AudioOutputChangeEvent.reason).
    public class AudioOutputChangeReason {
        public static const USER_SELECTION:String = "userSelection";
        public static const DEVICE_CHANGE:String = "deviceChange";
        public function AudioOutputChangeReason() {}
    }
}

// The event classes and the event dispatcher of the player library, declared at their numbers
// (PlayerClasses.txt). Their members come with the subsystems that own
// them, which move each class beside its natives.
package zarvel.events {
    public class ActivityEvent extends Event {
        public function ActivityEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false) {
            super(type, bubbles, cancelable);
        }
    }
    public class AccelerometerEvent extends Event {
        public function AccelerometerEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false) {
            super(type, bubbles, cancelable);
        }
    }
    public class DeviceRotationEvent extends Event {
        public function DeviceRotationEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false) {
            super(type, bubbles, cancelable);
        }
    }
    public class GeolocationEvent extends Event {
        public function GeolocationEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false) {
            super(type, bubbles, cancelable);
        }
    }
    public class HTTPStatusEvent extends Event {
        public function HTTPStatusEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false) {
            super(type, bubbles, cancelable);
        }
    }
    public class SoftKeyboardEvent extends Event {
        public function SoftKeyboardEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false) {
            super(type, bubbles, cancelable);
        }
    }
    public class ContextMenuEvent extends Event {
        public function ContextMenuEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false) {
            super(type, bubbles, cancelable);
        }
    }
    public class NetDataEvent extends Event {
        public function NetDataEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false) {
            super(type, bubbles, cancelable);
        }
    }
    public class NetMonitorEvent extends Event {
        public function NetMonitorEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false) {
            super(type, bubbles, cancelable);
        }
    }
    public class ProgressEvent extends Event {
        public function ProgressEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false) {
            super(type, bubbles, cancelable);
        }
    }
    public class StageOrientationEvent extends Event {
        public function StageOrientationEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false) {
            super(type, bubbles, cancelable);
        }
    }
    public class SyncEvent extends Event {
        public function SyncEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false) {
            super(type, bubbles, cancelable);
        }
    }
    public class StageVideoEvent extends Event {
        public function StageVideoEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false) {
            super(type, bubbles, cancelable);
        }
    }
    public class StageVideoAvailabilityEvent extends Event {
        public function StageVideoAvailabilityEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false) {
            super(type, bubbles, cancelable);
        }
    }
    public class VideoEvent extends Event {
        public function VideoEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false) {
            super(type, bubbles, cancelable);
        }
    }
    public class LocationChangeEvent extends Event {
        public function LocationChangeEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false) {
            super(type, bubbles, cancelable);
        }
    }
    public class InvokeEvent extends Event {
        public function InvokeEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false) {
            super(type, bubbles, cancelable);
        }
    }
    public class NativeWindowBoundsEvent extends Event {
        public function NativeWindowBoundsEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false) {
            super(type, bubbles, cancelable);
        }
    }
    public class SQLEvent extends Event {
        public function SQLEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false) {
            super(type, bubbles, cancelable);
        }
    }
    public class SQLUpdateEvent extends Event {
        public function SQLUpdateEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false) {
            super(type, bubbles, cancelable);
        }
    }
    public class OutputProgressEvent extends Event {
        public function OutputProgressEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false) {
            super(type, bubbles, cancelable);
        }
    }
    public class SampleDataEvent extends Event {
        public function SampleDataEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false) {
            super(type, bubbles, cancelable);
        }
    }
    public class DatagramSocketDataEvent extends Event {
        public function DatagramSocketDataEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false) {
            super(type, bubbles, cancelable);
        }
    }
    public class ServerSocketConnectEvent extends Event {
        public function ServerSocketConnectEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false) {
            super(type, bubbles, cancelable);
        }
    }
    public class MediaEvent extends Event {
        public function MediaEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false) {
            super(type, bubbles, cancelable);
        }
    }
    public class VideoTextureEvent extends Event {
        public function VideoTextureEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false) {
            super(type, bubbles, cancelable);
        }
    }
    public class ThrottleEvent extends Event {
        public function ThrottleEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false) {
            super(type, bubbles, cancelable);
        }
    }
    public class GameInputEvent extends Event {
        public function GameInputEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false) {
            super(type, bubbles, cancelable);
        }
    }
    public class PermissionEvent extends Event {
        public function PermissionEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false) {
            super(type, bubbles, cancelable);
        }
    }
    public class FullScreenEvent extends ActivityEvent {
        public function FullScreenEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false) {
            super(type, bubbles, cancelable);
        }
    }
    public class DataEvent extends TextEvent {
        public function DataEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false) {
            super(type, bubbles, cancelable);
        }
    }
    public class IMEEvent extends TextEvent {
        public function IMEEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false) {
            super(type, bubbles, cancelable);
        }
    }
}

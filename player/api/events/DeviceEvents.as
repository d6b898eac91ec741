// The events of sensors, orientation, windows, activity, invocation,
// permissions, notifications, game controllers, audio routes and the frame
// pump. Each keeps its values in private fields; clone copies references.
package zarvel.events {
    import zarvel.filesystem.File;
    import zarvel.geom.Rectangle;

    public class AccelerometerEvent extends Event {
        public static const UPDATE:String = "update";

        private var m_accelerationX:Number;
        private var m_accelerationY:Number;
        private var m_accelerationZ:Number;
        private var m_timestamp:Number;

        public function AccelerometerEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false,
                                           timestamp:Number = 0, accelerationX:Number = 0,
                                           accelerationY:Number = 0, accelerationZ:Number = 0) {
            super(type, bubbles, cancelable);
            m_timestamp = timestamp;
            m_accelerationX = accelerationX;
            m_accelerationY = accelerationY;
            m_accelerationZ = accelerationZ;
        }
        public function get accelerationX():Number { return m_accelerationX; }
        public function set accelerationX(value:Number):void { m_accelerationX = value; }
        public function get accelerationY():Number { return m_accelerationY; }
        public function set accelerationY(value:Number):void { m_accelerationY = value; }
        public function get accelerationZ():Number { return m_accelerationZ; }
        public function set accelerationZ(value:Number):void { m_accelerationZ = value; }
        public function get timestamp():Number { return m_timestamp; }
        public function set timestamp(value:Number):void { m_timestamp = value; }
        override public function clone():Event {
            return new AccelerometerEvent(type, bubbles, cancelable, m_timestamp, m_accelerationX, m_accelerationY,
                                          m_accelerationZ);
        }
        override public function toString():String {
            return formatToString("AccelerometerEvent", "type", "bubbles", "cancelable", "timestamp",
                                  "accelerationX", "accelerationY", "accelerationZ");
        }
    }

    public class DeviceRotationEvent extends Event {
        public static const UPDATE:String = "update";

        private var m_roll:Number;
        private var m_pitch:Number;
        private var m_yaw:Number;
        private var m_timestamp:Number;
        private var m_quaternion:Array;

        public function DeviceRotationEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false,
                                            timestamp:Number = 0, roll:Number = 0, pitch:Number = 0, yaw:Number = 0,
                                            quaternion:Array = null) {
            super(type, bubbles, cancelable);
            m_timestamp = timestamp;
            m_roll = roll;
            m_pitch = pitch;
            m_yaw = yaw;
            m_quaternion = quaternion;
        }
        public function get timestamp():Number { return m_timestamp; }
        public function set timestamp(value:Number):void { m_timestamp = value; }
        public function get roll():Number { return m_roll; }
        public function set roll(value:Number):void { m_roll = value; }
        public function get pitch():Number { return m_pitch; }
        public function set pitch(value:Number):void { m_pitch = value; }
        public function get yaw():Number { return m_yaw; }
        public function set yaw(value:Number):void { m_yaw = value; }
        public function get quaternion():Array { return m_quaternion; }
        public function set quaternion(value:Array):void { m_quaternion = value; }
        override public function clone():Event {
            return new DeviceRotationEvent(type, bubbles, cancelable, m_timestamp, m_roll, m_pitch, m_yaw,
                                           m_quaternion);
        }
        override public function toString():String {
            return formatToString("DeviceRotationEvent", "type", "bubbles", "cancelable", "timestamp", "roll",
                                  "pitch", "yaw", "quaternion");
        }
    }

    public class GeolocationEvent extends Event {
        public static const UPDATE:String = "update";

        private var m_latitude:Number;
        private var m_longitude:Number;
        private var m_altitude:Number;
        private var m_horizontalAccuracy:Number;
        private var m_verticalAccuracy:Number;
        private var m_speed:Number;
        private var m_heading:Number;
        private var m_timestamp:Number;

        public function GeolocationEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false,
                                         latitude:Number = 0, longitude:Number = 0, altitude:Number = 0,
                                         hAccuracy:Number = 0, vAccuracy:Number = 0, speed:Number = 0,
                                         heading:Number = 0, timestamp:Number = 0) {
            super(type, bubbles, cancelable);
            m_latitude = latitude;
            m_longitude = longitude;
            m_altitude = altitude;
            m_horizontalAccuracy = hAccuracy;
            m_verticalAccuracy = vAccuracy;
            m_speed = speed;
            m_heading = heading;
            m_timestamp = timestamp;
        }
        public function get latitude():Number { return m_latitude; }
        public function set latitude(value:Number):void { m_latitude = value; }
        public function get longitude():Number { return m_longitude; }
        public function set longitude(value:Number):void { m_longitude = value; }
        public function get altitude():Number { return m_altitude; }
        public function set altitude(value:Number):void { m_altitude = value; }
        public function get horizontalAccuracy():Number { return m_horizontalAccuracy; }
        public function set horizontalAccuracy(value:Number):void { m_horizontalAccuracy = value; }
        public function get verticalAccuracy():Number { return m_verticalAccuracy; }
        public function set verticalAccuracy(value:Number):void { m_verticalAccuracy = value; }
        public function get speed():Number { return m_speed; }
        public function set speed(value:Number):void { m_speed = value; }
        public function get heading():Number { return m_heading; }
        public function set heading(value:Number):void { m_heading = value; }
        public function get timestamp():Number { return m_timestamp; }
        public function set timestamp(value:Number):void { m_timestamp = value; }
        override public function clone():Event {
            return new GeolocationEvent(type, bubbles, cancelable, m_latitude, m_longitude, m_altitude,
                                        m_horizontalAccuracy, m_verticalAccuracy, m_speed, m_heading, m_timestamp);
        }
        override public function toString():String {
            return formatToString("GeolocationEvent", "type", "bubbles", "cancelable", "latitude", "longitude",
                                  "altitude", "horizontalAccuracy", "verticalAccuracy", "speed", "heading",
                                  "timestamp");
        }
    }

    public class StageOrientationEvent extends Event {
        public static const ORIENTATION_CHANGING:String = "orientationChanging";
        public static const ORIENTATION_CHANGE:String = "orientationChange";

        private var m_beforeOrientation:String;
        private var m_afterOrientation:String;

        public function StageOrientationEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false,
                                              beforeOrientation:String = null, afterOrientation:String = null) {
            super(type, bubbles, cancelable);
            m_beforeOrientation = beforeOrientation;
            m_afterOrientation = afterOrientation;
        }
        public function get beforeOrientation():String { return m_beforeOrientation; }
        public function get afterOrientation():String { return m_afterOrientation; }
        override public function clone():Event {
            return new StageOrientationEvent(type, bubbles, cancelable, m_beforeOrientation, m_afterOrientation);
        }
        override public function toString():String {
            return formatToString("StageOrientationEvent", "type", "bubbles", "cancelable", "beforeOrientation",
                                  "afterOrientation");
        }
    }

    public class NativeWindowBoundsEvent extends Event {
        public static const MOVING:String = "moving";
        public static const MOVE:String = "move";
        public static const RESIZING:String = "resizing";
        public static const RESIZE:String = "resize";

        private var m_beforeBounds:Rectangle;
        private var m_afterBounds:Rectangle;

        public function NativeWindowBoundsEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false,
                                                beforeBounds:Rectangle = null, afterBounds:Rectangle = null) {
            super(type, bubbles, cancelable);
            m_beforeBounds = beforeBounds;
            m_afterBounds = afterBounds;
        }
        public function get beforeBounds():Rectangle { return m_beforeBounds; }
        public function get afterBounds():Rectangle { return m_afterBounds; }
        override public function clone():Event {
            return new NativeWindowBoundsEvent(type, bubbles, cancelable, m_beforeBounds, m_afterBounds);
        }
        override public function toString():String {
            return formatToString("NativeWindowBoundsEvent", "type", "bubbles", "cancelable", "beforeBounds",
                                  "afterBounds");
        }
    }

    public class NativeWindowDisplayStateEvent extends Event {
        public static const DISPLAY_STATE_CHANGING:String = "displayStateChanging";
        public static const DISPLAY_STATE_CHANGE:String = "displayStateChange";

        private var m_beforeDisplayState:String;
        private var m_afterDisplayState:String;

        public function NativeWindowDisplayStateEvent(type:String, bubbles:Boolean = true, cancelable:Boolean = false,
                                                      beforeDisplayState:String = "",
                                                      afterDisplayState:String = "") {
            super(type, bubbles, cancelable);
            m_beforeDisplayState = beforeDisplayState;
            m_afterDisplayState = afterDisplayState;
        }
        public function get beforeDisplayState():String { return m_beforeDisplayState; }
        public function get afterDisplayState():String { return m_afterDisplayState; }
        override public function clone():Event {
            return new NativeWindowDisplayStateEvent(type, bubbles, cancelable, m_beforeDisplayState,
                                                     m_afterDisplayState);
        }
        override public function toString():String {
            return formatToString("NativeWindowDisplayStateEvent", "type", "bubbles", "cancelable",
                                  "beforeDisplayState", "afterDisplayState");
        }
    }

    public class ActivityEvent extends Event {
        public static const ACTIVITY:String = "activity";

        private var m_activating:Boolean;

        public function ActivityEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false,
                                      activating:Boolean = false) {
            super(type, bubbles, cancelable);
            m_activating = activating;
        }
        public function get activating():Boolean { return m_activating; }
        public function set activating(value:Boolean):void { m_activating = value; }
        override public function clone():Event { return new ActivityEvent(type, bubbles, cancelable, m_activating); }
        override public function toString():String {
            return formatToString("ActivityEvent", "type", "bubbles", "cancelable", "eventPhase", "activating");
        }
    }

    // activating is always false: the full-screen state has fields of its own.
    public class FullScreenEvent extends ActivityEvent {
        public static const FULL_SCREEN:String = "fullScreen";
        public static const FULL_SCREEN_INTERACTIVE_ACCEPTED:String = "fullScreenInteractiveAccepted";

        private var m_fullScreen:Boolean;
        private var m_interactive:Boolean;

        public function FullScreenEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false,
                                        fullScreen:Boolean = false, interactive:Boolean = false) {
            super(type, bubbles, cancelable, false);
            m_fullScreen = fullScreen;
            m_interactive = interactive;
        }
        public function get fullScreen():Boolean { return m_fullScreen; }
        public function get interactive():Boolean { return m_interactive; }
        override public function clone():Event {
            return new FullScreenEvent(type, bubbles, cancelable, m_fullScreen, m_interactive);
        }
        override public function toString():String {
            return formatToString("FullScreenEvent", "type", "bubbles", "cancelable", "eventPhase", "fullScreen",
                                  "interactive");
        }
    }

    public class InvokeEvent extends Event {
        public static const INVOKE:String = "invoke";

        private var m_dir:File;
        private var m_argv:Array;
        private var m_reason:String;

        public function InvokeEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false,
                                    dir:File = null, argv:Array = null, reason:String = "standard") {
            super(type, bubbles, cancelable);
            m_dir = dir;
            m_argv = argv;
            m_reason = reason;
        }
        public function get currentDirectory():File { return m_dir; }
        public function get arguments():Array { return m_argv; }
        public function get reason():String { return m_reason; }
        override public function clone():Event {
            return new InvokeEvent(type, bubbles, cancelable, m_dir, m_argv, m_reason);
        }
    }

    public class BrowserInvokeEvent extends Event {
        public static const BROWSER_INVOKE:String = "browserInvoke";

        private var m_arguments:Array;
        private var m_sandboxType:String;
        private var m_securityDomain:String;
        private var m_isHTTPS:Boolean;
        private var m_isUserEvent:Boolean;

        public function BrowserInvokeEvent(type:String, bubbles:Boolean, cancelable:Boolean, arguments:Array,
                                           sandboxType:String, securityDomain:String, isHTTPS:Boolean,
                                           isUserEvent:Boolean) {
            super(type, bubbles, cancelable);
            m_arguments = arguments;
            m_sandboxType = sandboxType;
            m_securityDomain = securityDomain;
            m_isHTTPS = isHTTPS;
            m_isUserEvent = isUserEvent;
        }
        public function get arguments():Array { return m_arguments; }
        public function get sandboxType():String { return m_sandboxType; }
        public function get securityDomain():String { return m_securityDomain; }
        public function get isHTTPS():Boolean { return m_isHTTPS; }
        public function get isUserEvent():Boolean { return m_isUserEvent; }
        override public function clone():Event {
            return new BrowserInvokeEvent(type, bubbles, cancelable, m_arguments, m_sandboxType, m_securityDomain,
                                          m_isHTTPS, m_isUserEvent);
        }
    }

    public final class PermissionEvent extends Event {
        public static const PERMISSION_STATUS:String = "permissionStatus";

        private var m_status:String;

        public function PermissionEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false,
                                        status:String = "denied") {
            super(type, bubbles, cancelable);
            m_status = status;
        }
        public function get status():String { return m_status; }
        override public function clone():Event { return new PermissionEvent(type, bubbles, cancelable, m_status); }
        override public function toString():String {
            return formatToString("PermissionEvent", "type", "bubbles", "cancelable", "status");
        }
    }

    public final class RemoteNotificationEvent extends Event {
        public static const NOTIFICATION:String = "notification";
        public static const TOKEN:String = "token";

        private var m_data:Object;
        private var m_tokenId:String;

        public function RemoteNotificationEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false,
                                                data:Object = null, tokenId:String = null) {
            super(type, bubbles, cancelable);
            m_data = data;
            m_tokenId = tokenId;
        }
        public function get data():Object { return m_data; }
        public function get tokenId():String { return m_tokenId; }
    }

    // device is a game input device (the game-input classes come with the
    // device interfaces).
    public final class GameInputEvent extends Event {
        public static const DEVICE_ADDED:String = "deviceAdded";
        public static const DEVICE_REMOVED:String = "deviceRemoved";
        public static const DEVICE_UNUSABLE:String = "deviceUnusable";

        private var _device:Object;

        public function GameInputEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false,
                                       device:Object = null) {
            super(type, bubbles, cancelable);
            _device = device;
        }
        public function get device():Object { return _device; }
    }

    public class AudioOutputChangeEvent extends Event {
        public static const AUDIO_OUTPUT_CHANGE:String = "audioOutputChange";

        private var m_reason:String;

        public function AudioOutputChangeEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false,
                                               reason:String = null) {
            super(type, bubbles, cancelable);
            m_reason = reason;
        }
        public function get reason():String { return m_reason; }
    }

    public class VsyncStateChangeAvailabilityEvent extends Event {
        public static const VSYNC_STATE_CHANGE_AVAILABILITY:String = "vSyncStateChangeAvailability";

        private var m_available:Boolean;

        public function VsyncStateChangeAvailabilityEvent(type:String, bubbles:Boolean = false,
                                                          cancelable:Boolean = false, available:Boolean = false) {
            super(type, bubbles, cancelable);
            m_available = available;
        }
        public function get available():Boolean { return m_available; }
        override public function clone():Event {
            return new VsyncStateChangeAvailabilityEvent(type, bubbles, cancelable, m_available);
        }
        override public function toString():String {
            return formatToString("VsyncStateChangeAvailabilityEvent", "type", "bubbles", "cancelable", "available");
        }
    }

    // The states of a ThrottleEvent.
    public final class ThrottleType {
        public static const THROTTLE:String = "throttle";
        public static const PAUSE:String = "pause";
        public static const RESUME:String = "resume";
    }

    public class ThrottleEvent extends Event {
        public static const THROTTLE:String = "throttle";

        private var m_state:String;
        private var m_targetFrameRate:Number;

        public function ThrottleEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false,
                                      state:String = null, targetFrameRate:Number = 0) {
            super(type, bubbles, cancelable);
            m_state = state;
            m_targetFrameRate = targetFrameRate;
        }
        public function get state():String { return m_state; }
        public function get targetFrameRate():Number { return m_targetFrameRate; }
        override public function clone():Event {
            return new ThrottleEvent(type, bubbles, cancelable, m_state, m_targetFrameRate);
        }
        override public function toString():String {
            return formatToString("ThrottleEvent", "type", "bubbles", "cancelable", "eventPhase", "state",
                                  "targetFrameRate");
        }
    }
}

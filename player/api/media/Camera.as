// Camera: one capture device as script sees it, over the player's
// PlayerCamera and the process's CoreCamera (natives in CameraNatives.cpp).
// Most members need the camera permission ("granted"); Video.attachCamera
// shows it, and "activity" comes from the player's tick.
package zarvel.media {
    import zarvel.display.BitmapData;
    import zarvel.events.EventDispatcher;
    import zarvel.events.PermissionEvent;
    import zarvel.geom.Rectangle;
    import zarvel.permissions.PermissionManager;
    import zarvel.utils.ByteArray;

    [native(cls="CameraClass", instance="CameraObject", methods="auto")]
    public final class Camera extends EventDispatcher {
        // The settings readSetting reaches.
        private static const ACTIVITY_LEVEL:int = 0;
        private static const BANDWIDTH:int = 1;
        private static const CURRENT_FPS:int = 2;
        private static const FPS:int = 3;
        private static const HEIGHT:int = 4;
        private static const WIDTH:int = 5;
        private static const KEY_FRAME_INTERVAL:int = 6;
        private static const LOOPBACK:int = 7;
        private static const MOTION_LEVEL:int = 8;
        private static const MOTION_TIMEOUT:int = 9;
        private static const QUALITY:int = 10;
        private static const INDEX:int = 11;

        private static var s_permission:PermissionManager = null;
        private var m_permission:PermissionManager = null;

        public function Camera() { super(); }

        // The statics below are answered by the class's helper
        // (CameraClassHelper).
        public static native function get isSupported():Boolean;
        public static native function getCamera(name:String = null):Camera;
        public static native function get names():Array;
        public static native function get permissionStatus():String;
        public static native function _scanHardware():void;
        public static function get permissionManager():PermissionManager {
            if (s_permission == null)
                s_permission = PermissionManager(makePermissionManager());
            return s_permission;
        }

        public function get activityLevel():Number { requireCameraAccess(); return readSetting(ACTIVITY_LEVEL); }
        public function get bandwidth():int { requireCameraAccess(); return readSetting(BANDWIDTH); }
        public function get currentFPS():Number { requireCameraAccess(); return readSetting(CURRENT_FPS); }
        public function get fps():Number { requireCameraAccess(); return readSetting(FPS); }
        public function get height():int { requireCameraAccess(); return readSetting(HEIGHT); }
        public function get width():int { requireCameraAccess(); return readSetting(WIDTH); }
        public function get keyFrameInterval():int { requireCameraAccess(); return readSetting(KEY_FRAME_INTERVAL); }
        public function get loopback():Boolean { requireCameraAccess(); return readSetting(LOOPBACK) == 1; }
        public function get motionLevel():int { requireCameraAccess(); return readSetting(MOTION_LEVEL); }
        public function get motionTimeout():int { requireCameraAccess(); return readSetting(MOTION_TIMEOUT); }
        public function get quality():int { requireCameraAccess(); return readSetting(QUALITY); }
        public function get index():int { return readSetting(INDEX); }
        // The user has no way to mute a camera on this platform.
        public function get muted():Boolean { return false; }
        public function get name():String { requireCameraAccess(); return deviceName(); }
        public function get position():String { requireCameraAccess(); return CameraPosition.UNKNOWN; }

        public function setKeyFrameInterval(keyFrameInterval:int):void { requireCameraAccess(); keyFrames(keyFrameInterval); }
        public function setLoopback(compress:Boolean = false):void { requireCameraAccess(); loop(compress); }
        public function setMode(width:int, height:int, fps:Number, favorArea:Boolean = true):void {
            requireCameraAccess();
            mode(width, height, fps, favorArea);
        }
        public function setMotionLevel(motionLevel:int, timeout:int = 2000):void {
            requireCameraAccess();
            motion(motionLevel, timeout);
        }
        public function setQuality(bandwidth:int, quality:int):void { requireCameraAccess(); setBandwidth(bandwidth, quality); }

        public function drawToBitmapData(destination:BitmapData):void {
            requireCameraAccess();
            if (destination == null)
                throw new TypeError("Parameter destination must be non-null.", 2007);
            draw(destination);
        }
        public function copyToByteArray(rect:Rectangle, destination:ByteArray):void {
            requireCameraAccess();
            if (rect == null)
                throw new TypeError("Parameter rect must be non-null.", 2007);
            if (destination == null)
                throw new TypeError("Parameter destination must be non-null.", 2007);
            copyBytes(rect, destination);
        }
        public function copyToVector(rect:Rectangle, destination:Vector.<uint>):void {
            requireCameraAccess();
            if (rect == null)
                throw new TypeError("Parameter rect must be non-null.", 2007);
            if (destination == null)
                throw new TypeError("Parameter destination must be non-null.", 2007);
            var bytes:ByteArray = new ByteArray();
            bytes.endian = "littleEndian";
            copyBytes(rect, bytes);
            var n:int = bytes.length / 4;
            if (destination.length < n)
                destination.length = n;
            bytes.position = 0;
            for (var i:int = 0; i < n; ++i)
                destination[i] = bytes.readUnsignedInt();
        }

        // The answer comes as "permissionStatus" on this object.
        public function requestPermission():void {
            if (m_permission == null) {
                m_permission = permissionManager;
                m_permission.addEventListener(PermissionEvent.PERMISSION_STATUS, function(e:PermissionEvent):void {
                    if (hasEventListener(PermissionEvent.PERMISSION_STATUS))
                        dispatchEvent(new PermissionEvent(PermissionEvent.PERMISSION_STATUS, false, false, e.status));
                });
            }
            m_permission.requestPermission();
        }

        // PermissionError 3800 unless the camera permission is granted.
        private static native function requireCameraAccess():void;
        private static native function makePermissionManager():Object;
        private native function readSetting(which:int):Number;
        private native function deviceName():String;
        private native function keyFrames(n:int):void;
        private native function loop(on:Boolean):void;
        private native function mode(width:int, height:int, fps:Number, favorArea:Boolean):void;
        private native function motion(level:int, timeout:int):void;
        private native function setBandwidth(bandwidth:int, quality:int):void;
        private native function draw(destination:BitmapData):void;
        private native function copyBytes(rect:Rectangle, destination:ByteArray):void;
    }

    public final class CameraPosition {
        public static const FRONT:String = "front";
        public static const BACK:String = "back";
        public static const UNKNOWN:String = "unknown";
    }
}

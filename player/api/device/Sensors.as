// The device's sensors: Accelerometer, Geolocation and DeviceRotation each
// feed "update" events from the platform's latest sample at the interval
// script asks for (SensorFeed), and "status" when the sensor is muted or
// unmuted. Only the application's own code may use them. Geolocation's
// members other than its status queries need the location permission.
package zarvel.sensors {
    import tuvo.sensors.SensorFeed;
    import zarvel.events.AccelerometerEvent;
    import zarvel.events.DeviceRotationEvent;
    import zarvel.events.Event;
    import zarvel.events.EventDispatcher;
    import zarvel.events.GeolocationEvent;
    import zarvel.events.PermissionEvent;
    import zarvel.permissions.PermissionManager;

    public class Accelerometer extends EventDispatcher {
        private var m_feed:SensorFeed;

        public function Accelerometer() {
            super();
            SensorFeed.requireApplicationSandbox();
            m_feed = new SensorFeed(0, this, "Accelerometer", function(time:Number, v:Array):Event {
                return new AccelerometerEvent(AccelerometerEvent.UPDATE, false, false, time, v[0], v[1], v[2]);
            });
        }
        public static function get isSupported():Boolean { return SensorFeed.sensorSupported(0); }
        public function get muted():Boolean { return m_feed.muted; }
        public function setRequestedUpdateInterval(interval:Number):void { m_feed.setInterval(interval); }
        override public function addEventListener(type:String, listener:Function, useCapture:Boolean = false,
                                                  priority:int = 0, useWeakReference:Boolean = false):void {
            super.addEventListener(type, listener, useCapture, priority, useWeakReference);
            m_feed.listenersChanged();
        }
        override public function removeEventListener(type:String, listener:Function, useCapture:Boolean = false):void {
            super.removeEventListener(type, listener, useCapture);
            m_feed.listenersChanged();
        }
    }

    public class DeviceRotation extends EventDispatcher {
        private var m_feed:SensorFeed;

        public function DeviceRotation() {
            super();
            m_feed = new SensorFeed(2, this, "DeviceRotation", function(time:Number, v:Array):Event {
                var q:Array = [v[3], v[4], v[5], v[6]];
                return usableAttitude(q) ? new DeviceRotationEvent(DeviceRotationEvent.UPDATE, false, false, time,
                                                                   v[0], v[1], v[2], q) : null;
            });
        }
        // A quaternion of all zeros, or one with a component of exactly 1 or
        // -1, is what the motion sensor reports before it has an attitude
        // (the identity, or nothing): such samples give no event.
        private static function usableAttitude(q:Array):Boolean {
            var zeros:int = 0;
            for (var i:int = 0; i < 4; i++) {
                var c:Number = q[i];
                if (c == 1 || c == -1)
                    return false;
                if (c == 0)
                    zeros++;
            }
            return zeros < 4;
        }
        public static function get isSupported():Boolean { return SensorFeed.sensorSupported(2); }
        public function get muted():Boolean { return m_feed.muted; }
        public function setRequestedUpdateInterval(interval:Number):void { m_feed.setInterval(interval); }
        override public function addEventListener(type:String, listener:Function, useCapture:Boolean = false,
                                                  priority:int = 0, useWeakReference:Boolean = false):void {
            super.addEventListener(type, listener, useCapture, priority, useWeakReference);
            m_feed.listenersChanged();
        }
        override public function removeEventListener(type:String, listener:Function, useCapture:Boolean = false):void {
            super.removeEventListener(type, listener, useCapture);
            m_feed.listenersChanged();
        }
    }

    public class Geolocation extends EventDispatcher {
        public static const LOCATION_ACCURACY_BEST_FOR_NAVIGATION:String = "locationAccuracyBestForNavigation";
        public static const LOCATION_ACCURACY_BEST:String = "locationAccuracyBest";
        public static const LOCATION_ACCURACY_NEAREST_TEN_METERS:String = "locationAccuracyNearestTenMeters";
        public static const LOCATION_ACCURACY_HUNDRED_METERS:String = "locationAccuracyHundredMeters";
        public static const LOCATION_ACCURACY_KILOMETER:String = "locationAccuracyKilometer";
        public static const LOCATION_ACCURACY_THREE_KILOMETERS:String = "locationAccuracyThreeKilometers";

        // The position service's settings, one per process.
        private static var s_accuracy:String = LOCATION_ACCURACY_BEST;
        private static var s_pausesAutomatically:Boolean = true;
        private static var s_alwaysUse:Boolean = false;
        // Content below this API level always asks for the location at all
        // times, not only while the application is in use.
        private static const WHEN_IN_USE_API_LEVEL:int = 69;

        private var m_feed:SensorFeed;
        private var m_permission:PermissionManager = null;

        public function Geolocation() {
            super();
            SensorFeed.requireApplicationSandbox();
            m_feed = new SensorFeed(1, this, "Geolocation", function(time:Number, v:Array):Event {
                return new GeolocationEvent(GeolocationEvent.UPDATE, false, false, v[0], v[1], v[2], v[3], v[4], v[5],
                                            v[6], time);
            });
        }
        public static function get isSupported():Boolean { return SensorFeed.sensorSupported(1); }
        public static function get permissionStatus():String {
            return PermissionManager(SensorFeed.locationPermission()).permissionStatus;
        }
        public function get muted():Boolean { return m_feed.muted; }

        private static function requireLocation():void { SensorFeed.requireLocationPermission(); }

        public function setRequestedUpdateInterval(interval:Number):void {
            requireLocation();
            m_feed.setInterval(interval);
        }

        // The answer comes as "permissionStatus" on this object.
        public function requestPermission():void {
            if (SensorFeed.apiLevel() < WHEN_IN_USE_API_LEVEL)
                s_alwaysUse = true;
            if (m_permission == null) {
                m_permission = PermissionManager(SensorFeed.locationPermission());
                m_permission.addEventListener(PermissionEvent.PERMISSION_STATUS, function(e:PermissionEvent):void {
                    if (hasEventListener(PermissionEvent.PERMISSION_STATUS))
                        dispatchEvent(new PermissionEvent(PermissionEvent.PERMISSION_STATUS, false, false, e.status));
                });
            }
            m_permission.requestPermission();
        }

        public function get locationAlwaysUsePermission():Boolean {
            return SensorFeed.apiLevel() < WHEN_IN_USE_API_LEVEL || s_alwaysUse;
        }
        public function set locationAlwaysUsePermission(value:Boolean):void {
            s_alwaysUse = SensorFeed.apiLevel() < WHEN_IN_USE_API_LEVEL || value;
        }

        public function get desiredAccuracy():String {
            requireLocation();
            return s_accuracy;
        }
        public function set desiredAccuracy(value:String):void {
            requireLocation();
            var known:Array = [LOCATION_ACCURACY_BEST_FOR_NAVIGATION, LOCATION_ACCURACY_BEST,
                               LOCATION_ACCURACY_NEAREST_TEN_METERS, LOCATION_ACCURACY_HUNDRED_METERS,
                               LOCATION_ACCURACY_KILOMETER, LOCATION_ACCURACY_THREE_KILOMETERS];
            s_accuracy = known.indexOf(value) >= 0 ? value : LOCATION_ACCURACY_BEST;
        }
        public function get pausesLocationUpdatesAutomatically():Boolean {
            requireLocation();
            return s_pausesAutomatically;
        }
        public function set pausesLocationUpdatesAutomatically(value:Boolean):void {
            requireLocation();
            s_pausesAutomatically = value;
        }

        override public function addEventListener(type:String, listener:Function, useCapture:Boolean = false,
                                                  priority:int = 0, useWeakReference:Boolean = false):void {
            super.addEventListener(type, listener, useCapture, priority, useWeakReference);
            m_feed.listenersChanged();
        }
        override public function removeEventListener(type:String, listener:Function, useCapture:Boolean = false):void {
            super.removeEventListener(type, listener, useCapture);
            m_feed.listenersChanged();
        }
    }
}

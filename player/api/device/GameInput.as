// Game controllers: GameInput announces the devices that come and go to its
// instances (held weakly) as "deviceAdded" and "deviceRemoved"; a device's
// controls (GameInputControl) answer their values while the device is
// enabled, and a device can cache samples of chosen controls at its sample
// interval. The devices are the platform's (GameControllers.h), polled
// while a GameInput exists and whenever script asks for the device list.
// Natives in GameInputNatives.cpp.
package zarvel.ui {
    import zarvel.errors.IOError;
    import zarvel.errors.MemoryError;
    import zarvel.events.Event;
    import zarvel.events.EventDispatcher;
    import zarvel.events.GameInputEvent;
    import zarvel.events.TimerEvent;
    import zarvel.utils.ByteArray;
    import zarvel.utils.Dictionary;
    import zarvel.utils.Timer;

    public final class GameInput extends EventDispatcher {
        private static const kPollIntervalMs:Number = 15;
        private static var s_instances:Dictionary = new Dictionary(true);
        // The script objects of the devices, by platform handle.
        private static var s_devices:Dictionary = new Dictionary();
        private static var s_poll:Timer = null;

        public function GameInput() {
            super();
            s_instances[this] = true;
            if (s_poll == null) {
                s_poll = new Timer(kPollIntervalMs);
                s_poll.addEventListener(TimerEvent.TIMER, function(e:TimerEvent):void { poll(); });
                s_poll.start();
            }
        }

        public static function get isSupported():Boolean { return controllersSupported(); }

        public static function get numDevices():int {
            poll();
            return deviceHandles().length;
        }

        public static function getDeviceAt(index:int):GameInputDevice {
            poll();
            var handles:Array = deviceHandles();
            if (index < 0 || index >= handles.length)
                Error.throwError(RangeError, 1506);
            var device:GameInputDevice = s_devices[handles[index]];
            return device;
        }

        private static function poll():void {
            var changes:Array = takeDeviceChanges();
            for (var i:int = 0; i < changes.length; i += 2) {
                var handle:uint = changes[i + 1];
                if (changes[i]) {
                    if (!hasInstances())
                        continue;
                    var added:GameInputDevice = new GameInputDevice();
                    added.bindToPlatform(handle);
                    s_devices[handle] = added;
                    announce(GameInputEvent.DEVICE_ADDED, added);
                } else {
                    var gone:GameInputDevice = s_devices[handle];
                    delete s_devices[handle];
                    if (gone == null)
                        continue;
                    gone.unbind();
                    announce(GameInputEvent.DEVICE_REMOVED, gone);
                }
            }
            for each (var device:GameInputDevice in s_devices)
                device.pollControls();
        }

        private static function hasInstances():Boolean {
            for (var instance:Object in s_instances)
                return true;
            return false;
        }

        private static function announce(type:String, device:GameInputDevice):void {
            var listeners:Array = [];
            for (var instance:Object in s_instances)
                listeners.push(instance);
            for (var i:int = 0; i < listeners.length; i++)
                if (listeners[i].hasEventListener(type))
                    listeners[i].dispatchEvent(new GameInputEvent(type, false, false, device));
        }

        private static native function controllersSupported():Boolean;
        // The present devices' handles, and the arrivals and departures
        // since the last call as pairs (1 added or 0 removed, handle).
        private static native function deviceHandles():Array;
        private static native function takeDeviceChanges():Array;
    }

    public final class GameInputDevice {
        public static const MAX_BUFFER_SIZE:int = 32000;

        private var m_handle:int = -1;
        private var m_controls:Array = [];
        private var m_enabled:Boolean = false;
        private var m_sampleInterval:int = 0;
        private var m_cache:Array = null;
        private var m_cacheControls:Array = null;
        private var m_cacheLimit:int = 0;
        private var m_cacheTimer:Timer = null;

        public function GameInputDevice() {}

        internal function bindToPlatform(handle:uint):void { m_handle = handle; }
        internal function unbind():void {
            stopCache();
            m_handle = -1;
        }
        internal function get handle():int { return m_handle; }
        internal function get present():Boolean { return m_handle >= 0 && devicePresent(m_handle); }

        private function requireUsable():void {
            if (!present || !m_enabled)
                Error.throwError(IOError, 2037);
        }

        public function get id():String { return present ? deviceText(m_handle, 0) : null; }
        public function get name():String { return present ? deviceText(m_handle, 1) : null; }
        public function get numControls():int { return present ? controlIds(m_handle).length : 0; }
        public function get enabled():Boolean { return present && m_enabled; }
        public function set enabled(value:Boolean):void {
            if (present)
                m_enabled = value;
        }

        public function getControlAt(index:int):GameInputControl {
            if (!present)
                return null;
            var ids:Array = controlIds(m_handle);
            if (index < 0 || index >= ids.length)
                Error.throwError(RangeError, 1506);
            if (m_controls[index] == null) {
                var control:GameInputControl = new GameInputControl();
                control.bindToDevice(this, index, ids[index], controlRange(m_handle, index, 0),
                                     controlRange(m_handle, index, 1));
                m_controls[index] = control;
            }
            return m_controls[index];
        }

        internal function controlValue(index:int):Number {
            return present ? controlValueOf(m_handle, index) : 0;
        }

        internal function pollControls():void {
            for (var i:int = 0; i < m_controls.length; i++)
                if (m_controls[i] != null)
                    m_controls[i].checkChange();
        }

        public function get sampleInterval():int { return present ? m_sampleInterval : 0; }
        public function set sampleInterval(value:int):void {
            requireUsable();
            if (value < 0)
                Error.throwError(RangeError, 1125);
            m_sampleInterval = value;
            if (m_cacheTimer != null) {
                m_cacheTimer.delay = Math.max(1, value);
            }
        }

        public function startCachingSamples(numSamples:int, controls:Vector.<String>):void {
            requireUsable();
            if (controls == null || controls.length == 0)
                Error.throwError(ArgumentError, 1508, "controls");
            if (numSamples < 1)
                Error.throwError(RangeError, 1125);
            if (numSamples > int(MAX_BUFFER_SIZE / (8 * controls.length)))
                Error.throwError(MemoryError, 2006);
            var ids:Array = controlIds(m_handle);
            var indexes:Array = [];
            for (var i:int = 0; i < controls.length; i++) {
                var at:int = ids.indexOf(controls[i]);
                if (at < 0)
                    Error.throwError(ArgumentError, 1508, "controls");
                indexes.push(at);
            }
            stopCache();
            m_cacheControls = indexes;
            m_cacheLimit = numSamples;
            m_cache = [];
            m_cacheTimer = new Timer(Math.max(1, m_sampleInterval));
            m_cacheTimer.addEventListener(TimerEvent.TIMER, takeSample);
            m_cacheTimer.start();
        }

        public function stopCachingSamples():void {
            requireUsable();
            stopCache();
        }

        // The cached samples (each a double per control, oldest first), and
        // their number; the cache starts again empty.
        public function getCachedSamples(data:ByteArray, append:Boolean = false):int {
            if (data == null)
                Error.throwError(ArgumentError, 1508, "data");
            requireUsable();
            if (!append) {
                data.position = 0;
                data.length = 0;
            }
            var taken:Array = m_cache == null ? [] : m_cache;
            for (var i:int = 0; i < taken.length; i++)
                for (var c:int = 0; c < taken[i].length; c++)
                    data.writeDouble(taken[i][c]);
            if (m_cache != null)
                m_cache = [];
            return taken.length;
        }

        private function takeSample(event:TimerEvent):void {
            if (!present)
                return;
            var sample:Array = [];
            for (var i:int = 0; i < m_cacheControls.length; i++)
                sample.push(controlValueOf(m_handle, m_cacheControls[i]));
            m_cache.push(sample);
            if (m_cache.length > m_cacheLimit)
                m_cache.shift();
        }

        private function stopCache():void {
            if (m_cacheTimer != null) {
                m_cacheTimer.stop();
                m_cacheTimer.removeEventListener(TimerEvent.TIMER, takeSample);
                m_cacheTimer = null;
            }
            m_cache = null;
        }

        private static native function devicePresent(handle:int):Boolean;
        // 0: the id, 1: the name.
        private static native function deviceText(handle:int, which:int):String;
        private static native function controlIds(handle:int):Array;
        // 0: the minimum, 1: the maximum.
        private static native function controlRange(handle:int, index:int, which:int):Number;
        private static native function controlValueOf(handle:int, index:int):Number;
    }

    public class GameInputControl extends EventDispatcher {
        private var m_device:GameInputDevice = null;
        private var m_index:int = -1;
        private var m_id:String = null;
        private var m_min:Number = 0;
        private var m_max:Number = 0;
        private var m_last:Number = NaN;

        public function GameInputControl() { super(); }

        internal function bindToDevice(device:GameInputDevice, index:int, id:String, min:Number, max:Number):void {
            m_device = device;
            m_index = index;
            m_id = id;
            m_min = min;
            m_max = max;
            m_last = device.controlValue(index);
        }

        public function get device():GameInputDevice { return m_device; }
        public function get id():String { return m_id; }
        public function get minValue():Number { return m_device == null ? 0 : m_min; }
        public function get maxValue():Number { return m_device == null ? 0 : m_max; }
        public function get value():Number {
            if (m_device == null)
                return 0;
            if (!m_device.enabled)
                Error.throwError(IOError, 2037);
            return m_device.controlValue(m_index);
        }

        // "change" when the value moved since the last poll (while the
        // device is enabled).
        internal function checkChange():void {
            if (m_device == null || !m_device.enabled)
                return;
            var now:Number = m_device.controlValue(m_index);
            if (now == m_last)
                return;
            m_last = now;
            if (hasEventListener(Event.CHANGE))
                dispatchEvent(new Event(Event.CHANGE));
        }
    }
}

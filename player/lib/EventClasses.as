// The event classes and the event dispatcher of the player library, declared at their numbers
// (PlayerClasses.txt). Their members come with the subsystems that own
// them, which move each class beside its natives.
package zarvel.events {
    // The event record: its type, its propagation flags and where it is in
    // its dispatch. Only the target phase exists until the display list
    // propagates events.
    public class Event {
        public static const ACTIVATE:String = "activate";
        public static const CHANGE:String = "change";
        public static const CLOSE:String = "close";
        public static const COMPLETE:String = "complete";
        public static const ENTER_FRAME:String = "enterFrame";
        public static const INIT:String = "init";

        private var m_type:String;
        private var m_bubbles:Boolean;
        private var m_cancelable:Boolean;
        internal var m_target:Object;
        internal var m_currentTarget:Object;
        internal var m_eventPhase:uint;
        private var m_defaultPrevented:Boolean;
        internal var m_stopped:Boolean;
        internal var m_stoppedImmediately:Boolean;

        public function Event(type:String, bubbles:Boolean = false, cancelable:Boolean = false) {
            m_type = type;
            m_bubbles = bubbles;
            m_cancelable = cancelable;
        }
        public function get type():String { return m_type; }
        public function get bubbles():Boolean { return m_bubbles; }
        public function get cancelable():Boolean { return m_cancelable; }
        public function get target():Object { return m_target; }
        public function get currentTarget():Object { return m_currentTarget; }
        public function get eventPhase():uint { return m_eventPhase; }
        public function clone():Event { return new Event(m_type, m_bubbles, m_cancelable); }
        public function preventDefault():void {
            if (m_cancelable)
                m_defaultPrevented = true;
        }
        public function isDefaultPrevented():Boolean { return m_defaultPrevented; }
        public function stopPropagation():void { m_stopped = true; }
        public function stopImmediatePropagation():void {
            m_stopped = true;
            m_stoppedImmediately = true;
        }
        public function formatToString(className:String, ... names):String {
            var text:String = "[" + className;
            for each (var name:String in names) {
                var value:* = this[name];
                text += " " + name + "=" + (value is String ? "\"" + value + "\"" : String(value));
            }
            return text + "]";
        }
        public function toString():String {
            return formatToString("Event", "type", "bubbles", "cancelable", "eventPhase");
        }
    }

    // Listeners by event type, called in order of priority (then of
    // registration) when an event is dispatched on this object. Dispatch
    // reaches the target only.
    // The dispatcher's state sits in its native object (see
    // EventDispatcherObject), so that native subclasses can follow it.
    [native(cls="EventDispatcherClass", instance="EventDispatcherObject", methods="auto")]
    public class EventDispatcher {
        public function EventDispatcher(target:Object = null) {
            m_target = target;
            m_listeners = {};
        }
        private native function get m_target():Object;
        private native function set m_target(value:Object):void;
        private native function get m_listeners():Object;
        private native function set m_listeners(value:Object):void;
        public function addEventListener(type:String, listener:Function, useCapture:Boolean = false,
                                         priority:int = 0, useWeakReference:Boolean = false):void {
            if (listener == null)
                Error.throwError(TypeError, 2007, "listener");
            var list:Array = m_listeners[type];
            if (!list)
                m_listeners[type] = list = [];
            for each (var entry:Object in list)
                if (entry.listener == listener && entry.useCapture == useCapture)
                    return;
            var at:int = list.length;
            while (at > 0 && list[at - 1].priority < priority)
                --at;
            list.splice(at, 0, {listener: listener, useCapture: useCapture, priority: priority});
        }
        public function removeEventListener(type:String, listener:Function, useCapture:Boolean = false):void {
            var list:Array = m_listeners[type];
            if (!list)
                return;
            for (var i:int = 0; i < list.length; ++i)
                if (list[i].listener == listener && list[i].useCapture == useCapture) {
                    list.splice(i, 1);
                    return;
                }
        }
        public function hasEventListener(type:String):Boolean {
            var list:Array = m_listeners[type];
            return list != null && list.length > 0;
        }
        public function willTrigger(type:String):Boolean { return hasEventListener(type); }
        public function dispatchEvent(event:Event):Boolean {
            if (event == null)
                Error.throwError(TypeError, 2007, "event");
            if (event.m_target != null)
                event = event.clone();
            event.m_target = m_target != null ? m_target : this;
            event.m_currentTarget = event.m_target;
            event.m_eventPhase = 2;
            var list:Array = m_listeners[event.type];
            if (list) {
                // A copy: listeners added or removed meanwhile take effect
                // with the next dispatch.
                for each (var entry:Object in list.concat()) {
                    if (entry.useCapture)
                        continue;
                    entry.listener(event);
                    if (event.m_stoppedImmediately)
                        break;
                }
            }
            return !event.isDefaultPrevented();
        }
    }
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
    public class MouseEvent extends Event {
        public function MouseEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false) {
            super(type, bubbles, cancelable);
        }
    }
    public class TextEvent extends Event {
        public function TextEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false) {
            super(type, bubbles, cancelable);
        }
    }
    public class FocusEvent extends Event {
        public function FocusEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false) {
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
    public class KeyboardEvent extends Event {
        public function KeyboardEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false) {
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
    public class NetStatusEvent extends Event {
        public function NetStatusEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false) {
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
    public class StatusEvent extends Event {
        public function StatusEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false) {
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
    public class ShaderEvent extends Event {
        public function ShaderEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false) {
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
    public class ErrorEvent extends TextEvent {
        public function ErrorEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false) {
            super(type, bubbles, cancelable);
        }
    }
    public class IMEEvent extends TextEvent {
        public function IMEEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false) {
            super(type, bubbles, cancelable);
        }
    }
    public class IOErrorEvent extends ErrorEvent {
        public function IOErrorEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false) {
            super(type, bubbles, cancelable);
        }
    }
    public class SecurityErrorEvent extends ErrorEvent {
        public function SecurityErrorEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false) {
            super(type, bubbles, cancelable);
        }
    }
    public class AsyncErrorEvent extends ErrorEvent {
        public function AsyncErrorEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false) {
            super(type, bubbles, cancelable);
        }
    }
}

// The event classes and the event dispatcher of the player library, declared at their numbers
// (PlayerClasses.txt). Their members come with the subsystems that own
// them, which move each class beside its natives.
package zarvel.events {
    public class Event {}
    public class EventDispatcher {}
    public class ActivityEvent extends Event {}
    public class AccelerometerEvent extends Event {}
    public class DeviceRotationEvent extends Event {}
    public class GeolocationEvent extends Event {}
    public class MouseEvent extends Event {}
    public class TextEvent extends Event {}
    public class FocusEvent extends Event {}
    public class HTTPStatusEvent extends Event {}
    public class SoftKeyboardEvent extends Event {}
    public class KeyboardEvent extends Event {}
    public class ContextMenuEvent extends Event {}
    public class NetDataEvent extends Event {}
    public class NetStatusEvent extends Event {}
    public class NetMonitorEvent extends Event {}
    public class ProgressEvent extends Event {}
    public class StageOrientationEvent extends Event {}
    public class StatusEvent extends Event {}
    public class SyncEvent extends Event {}
    public class StageVideoEvent extends Event {}
    public class StageVideoAvailabilityEvent extends Event {}
    public class VideoEvent extends Event {}
    public class TimerEvent extends Event {}
    public class LocationChangeEvent extends Event {}
    public class InvokeEvent extends Event {}
    public class NativeWindowBoundsEvent extends Event {}
    public class SQLEvent extends Event {}
    public class SQLUpdateEvent extends Event {}
    public class OutputProgressEvent extends Event {}
    public class ShaderEvent extends Event {}
    public class SampleDataEvent extends Event {}
    public class DatagramSocketDataEvent extends Event {}
    public class ServerSocketConnectEvent extends Event {}
    public class MediaEvent extends Event {}
    public class VideoTextureEvent extends Event {}
    public class ThrottleEvent extends Event {}
    public class GameInputEvent extends Event {}
    public class PermissionEvent extends Event {}
    public class FullScreenEvent extends ActivityEvent {}
    public class DataEvent extends TextEvent {}
    public class ErrorEvent extends TextEvent {}
    public class IMEEvent extends TextEvent {}
    public class IOErrorEvent extends ErrorEvent {}
    public class SecurityErrorEvent extends ErrorEvent {}
    public class AsyncErrorEvent extends ErrorEvent {}
}

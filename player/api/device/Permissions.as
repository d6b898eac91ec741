// PermissionManager: the consent to use one device resource (the camera's
// and the microphone's come from Camera.permissionManager and
// Microphone.permissionManager; one made by script stands for no
// resource). A request the platform must answer ends in a
// "permissionStatus" event on a later frame; a status already known is
// dispatched at once. Natives in PermissionNatives.cpp.
package zarvel.permissions {
    import zarvel.events.EventDispatcher;
    import zarvel.events.PermissionEvent;
    import zarvel.events.TimerEvent;
    import zarvel.utils.Timer;

    [native(cls="PermissionManagerClass", instance="PermissionManagerObject", methods="auto")]
    public class PermissionManager extends EventDispatcher {
        private var m_answer:Timer = null;

        public function PermissionManager() { super(); }

        public native function get resourceType():String;
        public native function get permissionStatus():String;

        public function requestPermission():void {
            var status:String = permissionStatus;
            if (status != PermissionStatus.UNKNOWN) {
                dispatchPermissionEvent(status);
                return;
            }
            if (!askPlatform() || m_answer != null)
                return;
            m_answer = new Timer(1, 1);
            m_answer.addEventListener(TimerEvent.TIMER, answered);
            m_answer.start();
        }

        private function answered(event:TimerEvent):void {
            m_answer.removeEventListener(TimerEvent.TIMER, answered);
            m_answer = null;
            settlePlatform();
            dispatchPermissionEvent(permissionStatus);
        }

        private function dispatchPermissionEvent(status:String):void {
            if (hasEventListener(PermissionEvent.PERMISSION_STATUS))
                dispatchEvent(new PermissionEvent(PermissionEvent.PERMISSION_STATUS, false, false, status));
        }

        // The platform's request for the resource (one for all the managers
        // of a kind that wait; false when there is nothing to ask), and its
        // answer.
        private native function askPlatform():Boolean;
        private native function settlePlatform():void;
    }

    public final class PermissionStatus {
        public static const UNKNOWN:String = "unknown";
        public static const GRANTED:String = "granted";
        public static const DENIED:String = "denied";
        public static const ONLY_WHEN_IN_USE:String = "onlyWhenInUse";
    }
}

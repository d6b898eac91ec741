// Remote (push) notifications. This platform has no push service: a
// subscription with styles the device knows ends, on a later frame, in a
// "status" event of level "error" and code "RemoteNotifier.Unavailable" to
// a notifier that listens for it, and no token or notification ever
// arrives. Styles it does not know register nothing.
package zarvel.notifications {
    import zarvel.events.EventDispatcher;
    import zarvel.events.StatusEvent;
    import zarvel.events.TimerEvent;
    import zarvel.utils.Timer;

    public final class NotificationStyle {
        public static const ALERT:String = "alert";
        public static const SOUND:String = "sound";
        public static const BADGE:String = "badge";
    }

    public class RemoteNotifierSubscribeOptions {
        private var m_styles:Vector.<String>;

        public function RemoteNotifierSubscribeOptions() { notificationStyles = null; }

        public function get notificationStyles():Vector.<String> { return m_styles; }
        // Keeps the known styles of the vector in its order (null: none).
        public function set notificationStyles(value:Vector.<String>):void {
            m_styles = new Vector.<String>();
            if (value == null)
                return;
            for (var i:int = 0; i < value.length; i++)
                if (value[i] == NotificationStyle.ALERT || value[i] == NotificationStyle.SOUND ||
                    value[i] == NotificationStyle.BADGE)
                    m_styles.push(value[i]);
        }
    }

    public class RemoteNotifier extends EventDispatcher {
        private static var s_supported:Vector.<String> = null;
        private var m_failure:Timer = null;

        public function RemoteNotifier() { super(); }

        public static function get supportedNotificationStyles():Vector.<String> {
            if (s_supported == null) {
                s_supported = new Vector.<String>();
                s_supported.push(NotificationStyle.ALERT, NotificationStyle.SOUND, NotificationStyle.BADGE);
            }
            return s_supported;
        }

        public function subscribe(options:RemoteNotifierSubscribeOptions = null):void {
            var styles:Vector.<String> = options == null ? null : options.notificationStyles;
            if (styles != null)
                for (var i:int = 0; i < styles.length; i++)
                    if (supportedNotificationStyles.indexOf(styles[i]) < 0)
                        return;
            if (m_failure != null)
                return;
            m_failure = new Timer(1, 1);
            m_failure.addEventListener(TimerEvent.TIMER, failed);
            m_failure.start();
        }

        public function unsubscribe():void {}

        private function failed(event:TimerEvent):void {
            m_failure.removeEventListener(TimerEvent.TIMER, failed);
            m_failure = null;
            if (hasEventListener("status"))
                dispatchEvent(new StatusEvent("status", false, false, "RemoteNotifier.Unavailable", "error"));
        }
    }
}

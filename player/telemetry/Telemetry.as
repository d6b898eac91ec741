// Telemetry: the script side of the player's telemetry session. Scripts
// read the session clock, ask whether a profiler is connected, send their
// own metrics and spans, and offer commands the profiler may call. Metrics
// and spans go out only once the movie switched the detailed metrics on;
// names beginning with "." belong to the player (ArgumentError 2004).
package zarvel.profiler {
    [native(cls="TelemetryClass", methods="auto")]
    public final class Telemetry {
        public static native function get spanMarker():Number;
        public static native function get connected():Boolean;
        public static native function sendMetric(metric:String, value:*):void;
        public static native function sendSpanMetric(metric:String, startSpanMarker:Number, value:* = null):void;
        public static native function registerCommandHandler(commandName:String, handler:Function):Boolean;
        public static native function unregisterCommandHandler(commandName:String):Boolean;
    }
}

// The events of sound data, media selection, video rendering and web
// content.
package zarvel.events {
    import zarvel.display.BitmapData;
    import zarvel.utils.ByteArray;

    public class SampleDataEvent extends Event {
        public static const SAMPLE_DATA:String = "sampleData";

        private var m_position:Number;
        private var m_data:ByteArray;

        public function SampleDataEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false,
                                        theposition:Number = 0, thedata:ByteArray = null) {
            super(type, bubbles, cancelable);
            m_position = theposition;
            m_data = thedata;
        }
        public function get position():Number { return m_position; }
        public function set position(value:Number):void { m_position = value; }
        public function get data():ByteArray { return m_data; }
        public function set data(value:ByteArray):void { m_data = value; }
        override public function clone():Event { return new SampleDataEvent(type, bubbles, cancelable, m_position, m_data); }
        override public function toString():String {
            return formatToString("SampleDataEvent", "type", "bubbles", "cancelable", "eventPhase", "position", "data");
        }
    }

    // data is the chosen media item (the media-promise classes come with the
    // camera roll).
    public class MediaEvent extends Event {
        public static const COMPLETE:String = "complete";
        public static const SELECT:String = "select";

        private var m_data:Object;

        public function MediaEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false,
                                   data:Object = null) {
            super(type, bubbles, cancelable);
            m_data = data;
        }
        public function get data():Object { return m_data; }
        override public function clone():Event { return new MediaEvent(type, bubbles, cancelable, m_data); }
        override public function toString():String {
            return formatToString("MediaEvent", "type", "bubbles", "cancelable", "data");
        }
    }

    public class StageVideoEvent extends Event {
        public static const RENDER_STATE:String = "renderState";
        [Deprecated(replacement="VideoStatus.UNAVAILABLE")]
        public static const RENDER_STATUS_UNAVAILABLE:String = "unavailable";
        [Deprecated(replacement="VideoStatus.SOFTWARE")]
        public static const RENDER_STATUS_SOFTWARE:String = "software";
        [Deprecated(replacement="VideoStatus.ACCELERATED")]
        public static const RENDER_STATUS_ACCELERATED:String = "accelerated";

        private var m_status:String;
        private var m_colorSpace:String;
        public const codecInfo:String = null;

        public function StageVideoEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false,
                                        status:String = null, colorSpace:String = null) {
            super(type, bubbles, cancelable);
            m_status = status;
            m_colorSpace = colorSpace;
        }
        public function get status():String { return m_status; }
        public function get colorSpace():String { return m_colorSpace; }
    }

    public class StageVideoAvailabilityEvent extends Event {
        public static const STAGE_VIDEO_AVAILABILITY:String = "stageVideoAvailability";

        private var m_availability:String;
        private var m_reason:String;
        private var m_driver:String;

        // The stage gives the reason and the driver to content that knows
        // them (SWF 20 and 26 on); others see null.
        public function StageVideoAvailabilityEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false,
                                                    availability:String = null, reason:String = null,
                                                    driver:String = null) {
            super(type, bubbles, cancelable);
            m_availability = availability;
            m_reason = reason;
            m_driver = driver;
        }
        public function get availability():String { return m_availability; }
        public function get reason():String { return m_reason; }
        public function get driver():String { return m_driver; }
    }

    public class VideoEvent extends Event {
        public static const RENDER_STATE:String = "renderState";
        public static const RENDER_STATUS_UNAVAILABLE:String = "unavailable";
        public static const RENDER_STATUS_SOFTWARE:String = "software";
        public static const RENDER_STATUS_ACCELERATED:String = "accelerated";

        private var m_status:String;
        public const codecInfo:String = null;

        public function VideoEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false,
                                   status:String = null) {
            super(type, bubbles, cancelable);
            m_status = status;
        }
        public function get status():String { return m_status; }
    }

    public class VideoTextureEvent extends Event {
        public static const RENDER_STATE:String = "renderState";

        private var m_status:String;
        private var m_colorSpace:String;
        public const codecInfo:String = null;

        public function VideoTextureEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false,
                                          status:String = null, colorSpace:String = null) {
            super(type, bubbles, cancelable);
            m_status = status;
            m_colorSpace = colorSpace;
        }
        public function get status():String { return m_status; }
        public function get colorSpace():String { return m_colorSpace; }
    }

    public class LocationChangeEvent extends Event {
        public static const LOCATION_CHANGE:String = "locationChange";
        public static const LOCATION_CHANGING:String = "locationChanging";

        private var m_location:String;

        public function LocationChangeEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false,
                                            location:String = null) {
            super(type, bubbles, cancelable);
            m_location = location;
        }
        public function get location():String { return m_location; }
        public function set location(value:String):void { m_location = value; }
        override public function clone():Event { return new LocationChangeEvent(type, bubbles, cancelable, m_location); }
        override public function toString():String {
            return formatToString("LocationChangeEvent", "type", "bubbles", "cancelable", "eventPhase", "location");
        }
    }

    // The web view's picture: whoever makes the event fills one of the three
    // variables; targetType names the first one set.
    public class WebViewDrawEvent extends Event {
        public static const WEBVIEW_DRAW_COMPLETE:String = "webViewDrawComplete";

        public var bitmapData:BitmapData;
        public var pngImage:ByteArray;
        public var jpegImage:ByteArray;

        public function WebViewDrawEvent(type:String = "webViewDrawComplete", bubbles:Boolean = false,
                                         cancelable:Boolean = false) {
            super(type, bubbles, cancelable);
        }
        public function get targetType():String {
            if (bitmapData)
                return "BMP";
            if (pngImage)
                return "PNG";
            if (jpegImage)
                return "JPEG";
            return "NONE";
        }
        override public function clone():Event { return new WebViewDrawEvent(type, bubbles, cancelable); }
        override public function toString():String {
            return formatToString("WebViewDrawEvent", "type", "bubbles", "cancelable", "eventPhase", "targetType");
        }
    }

    // An exception of a web page's script. The stack trace is taken from
    // the exception value's "stackTrace" and copied on its first read.
    public class HTMLUncaughtScriptExceptionEvent extends Event {
        public static const UNCAUGHT_SCRIPT_EXCEPTION = "uncaughtScriptException";

        public var exceptionValue:*;
        private var m_stackTraceToCopy:Array;
        private var m_stackTrace:Array;

        public function HTMLUncaughtScriptExceptionEvent(exceptionValue:*) {
            super(String(UNCAUGHT_SCRIPT_EXCEPTION), false, true);
            this.exceptionValue = exceptionValue;
            // Neither null nor undefined has properties: 1009 and 1010.
            if (exceptionValue == null)
                exceptionValue.stackTrace;
            if ("stackTrace" in exceptionValue) {
                // Coerced: anything but an Array, null or undefined is a
                // TypeError.
                m_stackTraceToCopy = exceptionValue.stackTrace;
                m_stackTrace = null;
            } else {
                stackTrace = null;
            }
        }
        public function get stackTrace():Array {
            if (m_stackTraceToCopy) {
                var source:Array = m_stackTraceToCopy;
                m_stackTraceToCopy = null;
                var copy:Array = new Array();
                for each (var entry:* in source)
                    copy.push(entry);
                m_stackTrace = copy;
            }
            return m_stackTrace;
        }
        public function set stackTrace(value:Array):void {
            m_stackTrace = value;
            m_stackTraceToCopy = null;
        }
        override public function clone():Event { return new HTMLUncaughtScriptExceptionEvent(exceptionValue); }
    }
}

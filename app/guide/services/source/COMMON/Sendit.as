package source.COMMON {
    import zarvel.display.MovieClip;
    import zarvel.events.Event;
    import zarvel.events.HTTPStatusEvent;
    import zarvel.events.IOErrorEvent;
    import zarvel.events.SecurityErrorEvent;
    import zarvel.net.URLLoader;
    import zarvel.net.URLLoaderDataFormat;
    import zarvel.net.URLRequest;
    import zarvel.net.URLRequestMethod;
    import zarvel.net.URLVariables;

    // One usage report: the counts' JSON text and the user code, with the
    // database values of the build's settings, as a form POST over HTTPS
    // (certificates checked by the runtime). Without a host in the settings
    // nothing is sent. It tells its sender whether the server answered
    // (DELIVERED) or not (UNDELIVERED: no connection, a refusal, an HTTP
    // status other than 2xx), so that counts are reset only after an answer.
    public class Sendit extends MovieClip {
        public static const DELIVERED:String = "delivered";
        public static const UNDELIVERED:String = "undelivered";
        public static const PATH:String = "/QMdatabases/testReceiver9.php";

        internal var vary:URLVariables = new URLVariables();
        internal var loader:URLLoader = null;
        internal var req:URLRequest = null;
        // The HTTP status of the answer (0 until one arrives).
        internal var status:int = 0;

        public function Sendit(scoreData:*, Ucode:*) {
            super();
            trace("@Sendit");
            vary.servername = UsageSettings.SERVERNAME;
            vary.username = UsageSettings.USERNAME;
            vary.pwd = UsageSettings.PASSWORD;
            vary.db = UsageSettings.DATABASE;
            vary.scoreData = scoreData;
            vary.Ucode = Ucode;
            req = new URLRequest("https://" + UsageSettings.HOST + PATH);
            req.method = URLRequestMethod.POST;
            req.data = vary;
            loader = new URLLoader();
            loader.dataFormat = URLLoaderDataFormat.TEXT;
            loader.addEventListener(Event.COMPLETE, checkthis);
            loader.addEventListener(HTTPStatusEvent.HTTP_STATUS, httpStatus);
            loader.addEventListener(IOErrorEvent.IO_ERROR, failed);
            loader.addEventListener(SecurityErrorEvent.SECURITY_ERROR, failed);
        }

        // Starts the request (the sender listens first).
        public function send():void {
            if (UsageSettings.HOST == "") {
                trace("@Sendit: no usage server is set in this build; the report is not sent");
                dispatchEvent(new Event(UNDELIVERED));
                return;
            }
            loader.load(req);
        }

        public function checkthis(event:*):void {
            trace("target is: " + event.target.data);
            dispatchEvent(new Event(status == 0 || (status >= 200 && status < 300) ? DELIVERED : UNDELIVERED));
        }

        internal function httpStatus(event:HTTPStatusEvent):void {
            status = event.status;
        }

        internal function failed(event:Event):void {
            trace("@Sendit failed: " + event);
            dispatchEvent(new Event(UNDELIVERED));
        }
    }
}

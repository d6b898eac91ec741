package source.COMMON {
    import zarvel.display.MovieClip;
    import zarvel.events.Event;
    import zarvel.events.HTTPStatusEvent;
    import zarvel.events.IOErrorEvent;
    import zarvel.events.SecurityErrorEvent;
    import zarvel.filesystem.File;
    import zarvel.filesystem.FileMode;
    import zarvel.filesystem.FileStream;
    import zarvel.net.URLLoader;
    import zarvel.net.URLLoaderDataFormat;
    import zarvel.net.URLRequest;
    import zarvel.net.URLRequestMethod;
    import zarvel.net.URLVariables;

    // One usage report: the counts' JSON text and the user code, with the
    // database values the receiving script is sent, as a form POST over
    // HTTPS (certificates checked by the runtime) to the host of the build's
    // settings. The database values are no part of the build: they are read
    // when a report goes out from the user's settings file SETTINGS_FILE in
    // the application's storage folder (app-storage:/, which only the user
    // may read), lines of "name=value" for servername, username, pwd and db.
    // Without a host, or without the four values, nothing is sent. It tells
    // its sender whether the server answered (DELIVERED) or not
    // (UNDELIVERED: no connection, a refusal, an HTTP status other than
    // 2xx), so that counts are reset only after an answer.
    public class Sendit extends MovieClip {
        public static const DELIVERED:String = "delivered";
        public static const UNDELIVERED:String = "undelivered";
        public static const PATH:String = "/QMdatabases/testReceiver9.php";
        public static const SETTINGS_FILE:String = "usage-report.settings";
        internal static const SETTINGS:Array = ["servername", "username", "pwd", "db"];

        internal var vary:URLVariables = new URLVariables();
        internal var loader:URLLoader = null;
        internal var req:URLRequest = null;
        // The HTTP status of the answer (0 until one arrives).
        internal var status:int = 0;
        // The database values of the settings file (null without them).
        internal var database:Object = null;

        public function Sendit(scoreData:*, Ucode:*) {
            super();
            trace("@Sendit");
            database = readDatabaseSettings();
            for each (var name:String in SETTINGS)
                vary[name] = database ? database[name] : "";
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
            if (!database) {
                trace("@Sendit: no database values in app-storage:/" + SETTINGS_FILE + "; the report is not sent");
                dispatchEvent(new Event(UNDELIVERED));
                return;
            }
            loader.load(req);
        }

        // The four values of the settings file, or null when the file is
        // missing, cannot be read or lacks one of them. A line is a name,
        // "=" and the value as it stands (no quoting); other lines are left.
        internal static function readDatabaseSettings():Object {
            var text:String;
            try {
                var file:File = File.applicationStorageDirectory.resolvePath(SETTINGS_FILE);
                if (!file.exists)
                    return null;
                var stream:FileStream = new FileStream();
                stream.open(file, FileMode.READ);
                text = stream.readUTFBytes(stream.bytesAvailable);
                stream.close();
            } catch (e:Error) {
                return null;
            }
            var found:Object = {};
            for each (var line:String in text.split("\n")) {
                if (line.length > 0 && line.charAt(line.length - 1) == "\r")
                    line = line.substr(0, line.length - 1);
                var at:int = line.indexOf("=");
                if (at > 0)
                    found[line.substr(0, at)] = line.substr(at + 1);
            }
            for each (var name:String in SETTINGS)
                if (!(found[name] is String) || found[name] == "")
                    return null;
            return found;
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

package source.COMMON {
    import zarvel.display.MovieClip;
    import zarvel.events.Event;
    import zarvel.net.SharedObject;

    // Counts the visits of the guide's thirteen sections and reports them
    // once a reporting period has passed. The counts, the next period start
    // and the date of the last report live in "UCSO_A", the counts last
    // reported in "UCSO_B", the user code in "UCSO_C".
    //
    // Periods start every 15 days from P0 (local midnight, 4 August 2025),
    // computed rather than read from a table, so the cadence never runs
    // out. A report resets the counts only once the server has answered:
    // a failed upload keeps them, and the next activation sends again. A
    // store that cannot be opened or holds something unreadable is treated
    // as empty: the guide runs without counting rather than not at all.
    public class UseCounter extends MovieClip {
        // 15 days in milliseconds.
        internal static const PERIOD:Number = 15 * 24 * 60 * 60 * 1000;

        internal var r:Number = NaN;
        internal var s:String = "";
        internal var count:uint = 0;
        internal var UCSO_A:SharedObject = open("UCSO_A");
        internal var UCSO_B:SharedObject = open("UCSO_B");
        internal var UCSO_C:SharedObject = open("UCSO_C");
        public var userIDcode:String = null;
        public var nowTime:Date = null;
        internal var NPSTime:Date = null;
        internal var SA_Jstring:String = "";
        internal var P0:Date = new Date(2025, 7, 4, 0, 0);
        internal var Wired_O:Object = record("WiredOverview");
        internal var Wired_I:Object = record("WiredInstall");
        internal var noSeeNa:Object = record("noNameLocal");
        internal var noContr:Object = record("noControl");
        internal var noLight:Object = record("noLight");
        internal var noRemot:Object = record("noRemote");
        internal var noLocal:Object = record("noLocal");
        internal var Y_Remot:Object = record("Yes_Remote");
        internal var Updates:Object = record("Updates");
        internal var Compati:Object = record("Compatibility");
        internal var Network:Object = record("Network");
        internal var PartsLi:Object = record("PartsList");
        internal var video_w:Object = record("video_w");
        internal var sectionArray:* = [Wired_O, Wired_I, noSeeNa, noContr, noLight, noRemot, noLocal, Y_Remot,
                                       Updates, Compati, Network, PartsLi, video_w];
        // The report on its way; no second one starts before it is answered.
        internal var sending:Sendit = null;

        internal static const TAGS:Array = ["Wired_O", "Wired_I", "noSeeNa", "noContr", "noLight", "noRemot",
                                            "noLocal", "Y_Remot", "Updates", "Compati", "Network", "PartsLi",
                                            "video_w"];

        public function UseCounter() {
            super();
            if (UCSO_C && !UCSO_C.data.storedUserID) {
                makeCodes("u");
                UCSO_C.data.storedUserID = userIDcode;
                store(UCSO_C);
            }
            if (UCSO_A && validCounts(UCSO_A.data.storedDataArray))
                sectionArray = UCSO_A.data.storedDataArray;
            // A stored next start (of an earlier run) is checked, not
            // replaced: a period that passed while the guide was closed is
            // reported.
            if (UCSO_A && (UCSO_A.data.storedFirstDate || UCSO_A.data.storedNPSTime is Date))
                readCurrentData();
            else
                createInitData();
        }

        private static function open(name:String):SharedObject {
            try {
                return SharedObject.getLocal(name);
            } catch (error:Error) {
                trace("usage counting off: " + name + " cannot be opened (" + error.message + ")");
            }
            return null;
        }

        private static function record(name:String):Object {
            var o:Object = {};
            o.score = 0;
            o.name = name;
            return o;
        }

        // A stored array is used only when it has the thirteen records.
        private static function validCounts(stored:*):Boolean {
            if (!(stored is Array) || stored.length != TAGS.length)
                return false;
            for (var i:int = 0; i < stored.length; i++) {
                var o:* = stored[i];
                if (o == null || typeof o.name != "string" || typeof o.score != "number" || isNaN(o.score))
                    return false;
            }
            return true;
        }

        private static function store(so:SharedObject):void {
            if (!so)
                return;
            try {
                so.flush();
            } catch (error:Error) {
                trace("usage counts not stored: " + error.message);
            }
        }

        internal function makeCodes(kind:*):void {
            s = "";
            for (var i:int = 0; i < 7; i++) {
                var m:Number = Math.round(Math.random() * 100 + 48);
                if (m > 122)
                    m = m - 75;
                if (m > 57 && m < 65)
                    m = m + 8;
                if (m > 90 && m < 97)
                    m = m + 7;
                r = m;
                s = s + String.fromCharCode(m);
            }
            if (kind == "u")
                userIDcode = s;
        }

        // The start of the period after the current time.
        internal function PeriodData():void {
            trace("USER: " + userIDcode);
            trace(" ");
            nowTime = new Date();
            var passed:Number = nowTime.time - P0.time;
            var k:Number = passed < 0 ? 0 : Math.floor(passed / PERIOD) + 1;
            NPSTime = new Date(P0.time + k * PERIOD);
            trace("@PeriodData  NPSTime: " + NPSTime);
        }

        internal function createInitData():void {
            PeriodData();
            trace("@createInitData nowTime: " + nowTime);
            if (UCSO_A) {
                UCSO_A.data.storedNPSTime = NPSTime;
                UCSO_A.data.storedDataArray = sectionArray;
                store(UCSO_A);
            }
            trace("init NPSTime is: " + NPSTime);
        }

        public function readCurrentData():void {
            trace("A (@RCD)");
            trace();
            nowTime = new Date();
            var stored:* = UCSO_A ? UCSO_A.data.storedNPSTime : undefined;
            trace("@readCurrentData() now: " + nowTime);
            trace("@readCurrentData() NPST: " + stored);
            trace();
            if (stored is Date && stored < nowTime)
                sendData();
        }

        public function UseUpdate(tag:*):void {
            trace("@UseUpdate instanceName: " + tag);
            for (var i:int = 0; i < TAGS.length; i++) {
                if (TAGS[i] === tag) {
                    sectionArray[i].score = sectionArray[i].score + 1;
                    break;
                }
            }
            trace("CURRENT SCORES:");
            for (var j:int = 0; j < sectionArray.length; j++)
                trace(sectionArray[j].name + " " + sectionArray[j].score);
            if (UCSO_A) {
                UCSO_A.data.storedDataArray = sectionArray;
                store(UCSO_A);
            }
        }

        internal function sendData():void {
            trace("B (@sendData)");
            if (!UCSO_A || !UCSO_A.data.storedDataArray || sending)
                return;
            SA_Jstring = JSON.stringify(sectionArray);
            trace();
            sending = new Sendit(SA_Jstring, UCSO_C ? UCSO_C.data.storedUserID : userIDcode);
            sending.addEventListener(Sendit.DELIVERED, delivered);
            sending.addEventListener(Sendit.UNDELIVERED, undelivered);
            sending.send();
        }

        // The server answered: the period's counts are reported.
        private function delivered(event:Event):void {
            sending = null;
            dataRecycle();
        }

        // The counts stay for the next activation's report.
        private function undelivered(event:Event):void {
            sending = null;
            trace("usage report not delivered; the counts are kept for the next one");
        }

        internal function dataRecycle():void {
            // A copy: the counts in use are zeroed below.
            var retained:Array = JSON.parse(SA_Jstring) as Array;
            if (UCSO_B) {
                UCSO_B.data.retainedDataArray = retained;
                store(UCSO_B);
            }
            if (UCSO_A) {
                try {
                    UCSO_A.clear();
                } catch (error:Error) {
                    trace("usage counts not cleared: " + error.message);
                }
            }
            for (var i:int = 0; i < retained.length; i++)
                trace("Bk " + retained[i].name + " " + retained[i].score);
            trace();
            for (var j:int = 0; j < sectionArray.length; j++)
                sectionArray[j].score = 0;
            PeriodData();
            if (UCSO_A) {
                UCSO_A.data.storedFirstDate = nowTime;
                UCSO_A.data.storedNPSTime = NPSTime;
                store(UCSO_A);
            }
        }
    }
}

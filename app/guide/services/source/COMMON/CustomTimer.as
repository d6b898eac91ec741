package source.COMMON {
    import zarvel.display.MovieClip;
    import zarvel.events.Event;
    import zarvel.events.TimerEvent;
    import zarvel.utils.Timer;

    // A narration's cue timer, a child of the document class: every 300 ms
    // it reads the position of TWMAIN.channel and, once the narration has
    // passed the time of the next cue of its list, calls turnondevice(name)
    // on the current screen. Cue lists are pairs of a name and a time in
    // milliseconds; "blank" ends a list. A cue whose time has passed is
    // delivered at the next poll however late it is (a slow frame never
    // loses one), and a timer that ends leaves the root's children.
    public class CustomTimer extends MovieClip {
        public var cue:String;
        public var count:int = -1;
        public var countArray:Array = ["arrow", 4105, "SW", 7335, "router", 9500, "PA", 11996, "Ethernet", 15976,
                                       "RS485", 20462, "captions", 27142, "buttons", 27600, "blank", 29000];
        public var countArray2:Array = ["PA", 0, "AS", 6700, "RS485", 8600, "router", 12000, "Ethernet", 13600,
                                        "SW", 16900, "fon", 19400, "captions", 23142, "buttons", 23770,
                                        "blank", 27000];
        public var thing:String = null;
        public var maintimer:Timer = null;
        public var e:Event = null;

        public function CustomTimer(cue:*) {
            super();
            trace("Hello from CT");
            trace("@CT constuctor cue is: " + cue);
            addEventListener(Event.ADDED_TO_STAGE, onstage);
            addEventListener(Event.REMOVED_FROM_STAGE, offstage);
            this.cue = String(cue);
        }

        internal function onstage(event:Event):void {
            trace("@CT parent is: " + parent);
            trace("@CT onstage cue is: " + cue);
            trace(" ");
            trace("type of cue is: " + "string");
            count = count + 1;
            maintimer = new Timer(300);
            MovieClip(parent).channel.addEventListener(Event.SOUND_COMPLETE, abortTimer);
            if (cue == "oview")
                maintimer.addEventListener(TimerEvent.TIMER, timerHandler1);
            else if (cue == "install")
                maintimer.addEventListener(TimerEvent.TIMER, timerHandler2);
            else if (cue == "oviewwireless")
                maintimer.addEventListener(TimerEvent.TIMER, timerHandler3);
            else if (cue == "installWireless")
                maintimer.addEventListener(TimerEvent.TIMER, timerHandler4);
            maintimer.start();
        }

        internal function offstage(event:Event):void {
            if (maintimer) {
                maintimer.stop();
                maintimer.removeEventListener(TimerEvent.TIMER, timerHandler1);
                maintimer.removeEventListener(TimerEvent.TIMER, timerHandler2);
            }
        }

        public function timerHandler1(event:TimerEvent):void {
            poll(countArray, "@timerHandler1 channel pos: ", "@TH count = ", "next thing @ TH = ", "@TH stop; newcall");
        }

        public function timerHandler2(event:TimerEvent):void {
            poll(countArray2, "@timerHandler2 channel pos: ", "@TH2 count = ", "next thing @ TH2 = ",
                 "@TH2 stop; newcall");
        }

        private function poll(list:Array, posLine:String, countLine:String, thingLine:String, doneLine:String):void {
            var root:MovieClip = MovieClip(parent);
            if (!root)
                return;
            trace(posLine + root.channel.position);
            trace(" ");
            trace(countLine + count);
            thing = String(list[count]);
            trace(thingLine + thing);
            trace(" ");
            var p:Number = root.channel.position;
            var t:Number = list[count + 1];
            if (p > t) {
                MovieClip(root.getChildAt(0)).turnondevice(thing);
                trace(doneLine);
                trace(" ");
                stopit();
            }
        }

        public function timerHandler3(event:TimerEvent):void {
            wirelessPoll(event, "@timerHandler3 channel pos: ", "@TH3 count = ", 8800);
        }

        public function timerHandler4(event:TimerEvent):void {
            wirelessPoll(event, "@timerHandler4 channel pos: ", "@TH4 count = ", 2200);
        }

        private function wirelessPoll(event:TimerEvent, posLine:String, countLine:String, time:Number):void {
            var root:MovieClip = MovieClip(parent);
            if (!root)
                return;
            trace(posLine + root.channel.position);
            trace(" ");
            trace(countLine + count);
            if (root.channel.position > time) {
                MovieClip(root.getChildAt(0)).turnondevice("antennae");
                abortTimer(event);
            }
        }

        internal function stopit():void {
            trace("stopit");
            trace(" ");
            maintimer.removeEventListener(TimerEvent.TIMER, timerHandler1);
            maintimer.removeEventListener(TimerEvent.TIMER, timerHandler2);
            maintimer.stop();
            maintimer = null;
            newcall();
        }

        internal function newcall():void {
            count = count + 2;
            maintimer = new Timer(300);
            if (cue == "oview")
                maintimer.addEventListener(TimerEvent.TIMER, timerHandler1);
            else
                maintimer.addEventListener(TimerEvent.TIMER, timerHandler2);
            maintimer.start();
            trace("newcall count: " + count);
            trace(" ");
            if ((cue == "oview" && count > 16) || (cue == "install" && count > 18))
                abortTimer(e);
        }

        public function abortTimer(event:*):void {
            trace("@abortTimer");
            trace(" ");
            if (maintimer) {
                maintimer.removeEventListener(TimerEvent.TIMER, timerHandler1);
                maintimer.removeEventListener(TimerEvent.TIMER, timerHandler2);
                maintimer.removeEventListener(TimerEvent.TIMER, timerHandler3);
                maintimer.removeEventListener(TimerEvent.TIMER, timerHandler4);
                maintimer.stop();
                maintimer = null;
            }
            if (parent)
                parent.removeChild(this);
        }
    }
}

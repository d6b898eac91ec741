package source {
    import zarvel.display.DisplayObject;
    import zarvel.display.MovieClip;
    import zarvel.display.Sprite;
    import zarvel.display.StageScaleMode;
    import zarvel.events.Event;
    import zarvel.events.MouseEvent;
    import zarvel.media.SoundChannel;
    import orvane.getQualifiedClassName;
    import source.COMMON.CustomSoundEvent;
    import source.COMMON.CustomTimer;
    import source.COMMON.Splash_screen;
    import source.COMMON.UseCounter;
    import source.COMMON.ZoomerClass;
    import zarvel.media.Sound;

    // The document class: the host of the guide's one current screen (at
    // display index `depth`), under the navigation bar and the logo bar. It
    // keeps the six-entry history of the back button, counts the sections
    // of recorded screens for the usage report, plays the narration that
    // the animated menus ask for and starts their cue timers.
    public class TWMAIN extends MovieClip {
        internal var scaleMode:StageScaleMode = null;
        public var splash:MovieClip = new Splash_screen();
        // The history: A[5] the screen recorded last, A[4] the one before;
        // an entry without a screen is undefined, or 0 after a back step.
        public var A:Array = new Array(6);
        // Back steps the back button still allows (at most 5).
        public var counter:Number = 0;
        internal var e:String = null;
        public var t1:CustomTimer = null;
        public var s:Sound = null;
        private var usefulYvalue:int = 90;
        public var channel:SoundChannel = new SoundChannel();
        public var logofield:MovieClip = null;
        public var zoomer:ZoomerClass = new ZoomerClass();
        public var UC:UseCounter = new UseCounter();

        public static var navbar:MovieClip = new NAVBAR();
        public static const go2btn:Sprite = new gotobtn();
        public static const depth:int = 0;
        public static var shown:Boolean = false;
        public static var wirelessFlag:Boolean = false;

        public function TWMAIN() {
            super();
            addEventListener(Event.ADDED_TO_STAGE, onaddedtoStage);
            addEventListener("HomeScreenEvent", runPgmHome);
            stage.addEventListener(Event.ACTIVATE, onActivate);
        }

        internal function onaddedtoStage(event:Event):void {
            addEventListener(CustomSoundEvent.CUSTOMSOUND, soundEventHandler, true);
            addChild(splash);
            splash.y = 0;
            TWMAIN.navbar = new NAVBAR();
            addChild(TWMAIN.navbar);
            TWMAIN.navbar.y = 1031;
            logofield = new logobar();
            addChild(logofield);
            logofield.visible = false;
            TWMAIN.navbar.visible = false;
            holdnames(splash);
            TWMAIN.navbar.homebutton.addEventListener(MouseEvent.CLICK, gohome);
            TWMAIN.navbar.backbutton.addEventListener(MouseEvent.CLICK, gobackto);
        }

        public function dothis(screen:*):void {
            trace("newinstance = " + screen);
            if (zoomer.parent == this)
                removeChild(zoomer);
            removeChildAt(depth);
            if (screen != splash) {
                logofield.visible = true;
                TWMAIN.navbar.backbutton.visible = true;
            }
            addChildAt(DisplayObject(screen), depth);
            trace("TWMAIN children");
            trace("_______________ ");
            for (var i:int = 0; i < numChildren; i++)
                trace("child " + i + ": " + getChildAt(i));
            trace("_______________ ");
            // The home screen always sits at the top of the stage.
            screen.y = screen.name == "splash" ? 0 : usefulYvalue;
            TWMAIN.navbar.navtext.text = "";
            trace(" ");
            trace(" ");
            trace("@ dothis, newinstance = " + screen + " and counter = " + counter);
            holdnames(screen);
        }

        public function holdnames(screen:*):void {
            A.push(screen);
            A.shift();
            if (counter < 5)
                counter = counter + 1;
            else
                counter = 5;
            trace("A.length " + A.length);
            trace(" ");
            trace("@ holdnames, counter = " + counter);
            trace("@ holdnames, A.length = " + A.length);
            var named:String = String(getChildByName(A[5].name));
            trace("@holdnames A[5].name = " + named);
            var tag:String = named.slice(8, 15);
            trace("@holdnames INSTANCENAME = " + tag);
            namefilter(tag);
        }

        internal function namefilter(tag:String):void {
            // The video screen's class name starts "video_v", but its usage
            // record, and the name the usage server receives, is "video_w":
            // without this the screen was never counted.
            if (tag == "video_v")
                tag = "video_w";
            var tags:Array = ["Wired_O", "Wired_I", "noSeeNa", "noContr", "noLight", "noRemot", "noLocal",
                              "Y_Remot", "Updates", "Compati", "Network", "PartsLi", "video_w"];
            for (var i:int = 0; i < tags.length; i++) {
                if (tags[i] == tag) {
                    UC.UseUpdate(tag);
                    return;
                }
            }
        }

        public function gobackto(event:*):void {
            TWMAIN.navbar.navtext.text = "";
            var current:* = getChildAt(depth);
            if (current.hasOwnProperty("thisvid")) {
                TWMAIN.navbar.homebutton.visible = true;
                if (current.thisvid.stream)
                    current.thisvid.stream.close();
                current.removeChildAt(1);
            }
            trace(" ");
            trace("at this moment A[4] is " + A[4]);
            // No screen to go back to: the button stays as it is.
            if (!(A[4] is DisplayObject))
                return;
            removeChildAt(depth);
            var restored:DisplayObject = DisplayObject(A[4]);
            addChildAt(restored, depth);
            restored.y = restored.name == "splash" ? 0 : usefulYvalue;
            A.unshift(0);
            A.pop();
            var kind:String = getQualifiedClassName(A[5]);
            if (kind == "source.Menus::Wired_Overview_Menu" || kind == "source.Menus::Wired_Install_Menu")
                A[5].skipit(event);
            counter = counter - 1;
            trace(" ");
            trace("@ gobackto, counter = " + counter);
            // A back step is offered while the history holds a screen before
            // the current one. The count alone would not do: the symptom menu
            // clears it whenever it comes on the stage, a back step to the
            // menu included, and the count then says no step is left on its
            // trees' nodes although the menu lies in the history.
            if (!(A[4] is DisplayObject))
                TWMAIN.navbar.backbutton.visible = false;
        }

        public function gohome(event:*):void {
            if (t1)
                t1.abortTimer(event);
            logofield.visible = false;
            go2btn.visible = false;
            TWMAIN.navbar.backbutton.visible = true;
            trace(" ");
            trace("@TWMAIN, gohome");
            traceChildNames();
            A = new Array(6);
            removeChildAt(depth);
            addChildAt(splash, depth);
            // The home screen always sits at the top of the stage.
            splash.y = 0;
            TWMAIN.navbar.visible = false;
            holdnames(splash);
            trace(" ");
            trace("@TWMAIN, gohome  after switch");
            traceChildNames();
        }

        private function traceChildNames():void {
            for (var i:int = 0; i < numChildren; i++)
                trace("child at " + i + ": " + getChildAt(i).name);
        }

        // A narration request of an animated menu, caught in the capture
        // phase: the narration before it stops, and so does its cue timer,
        // which would otherwise poll the new narration for its own cues.
        public function soundEventHandler(event:CustomSoundEvent):void {
            trace("@soundEventHandler, message is: " + event.soundmessage.url);
            trace("@soundEventHandler, idstring is: " + event.IDstring);
            channel.stop();
            if (t1) {
                t1.abortTimer(event);
                if (t1.parent == this)
                    removeChild(t1);
                t1 = null;
            }
            receivedsound = event.soundmessage;
            s = new Sound(receivedsound);
            channel = s.play();
            var lists:Array = ["cueWiredComponents", "oview", "cueWirelessOverview", "oviewwireless",
                               "cueWiredInstall", "install", "cueWirelessInstall", "installWireless"];
            for (var i:int = 0; i < lists.length; i += 2) {
                if (event.IDstring == lists[i]) {
                    t1 = new CustomTimer(lists[i + 1]);
                    addChild(t1);
                }
            }
        }

        public function callzoomer():void {
            addChild(zoomer);
        }

        public function endzoomer():void {
        }

        public function killBackBtnListener():void {
            TWMAIN.navbar.backbutton.removeEventListener(MouseEvent.CLICK, gobackto);
        }

        public function setBackBtnListener():void {
            TWMAIN.navbar.backbutton.addEventListener(MouseEvent.CLICK, gobackto);
        }

        internal function onActivate(event:Event):void {
            UC.readCurrentData();
        }

        // Nothing of the guide dispatches "HomeScreenEvent"; the listener is
        // part of the document class's contract all the same.
        internal function runPgmHome(message:*):void {
            MovieClip(getChildAt(2)).starttoprogram(String(message));
        }
    }
}

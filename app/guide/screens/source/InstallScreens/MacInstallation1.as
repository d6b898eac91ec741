package source.InstallScreens {
    import source.COMMON.NavMapClass;
    import source.TWMAIN;
    import source.Troubleshoot.PCnote;
    import zarvel.display.MovieClip;
    import zarvel.events.Event;
    import zarvel.events.MouseEvent;

    // Installing the control software on a Mac; its button lays the Mac note
    // over the page.
    public class MacInstallation1 extends MovieClip {
        public var content:MovieClip = new Mac1();
        public var navmap:MovieClip = null;
        public var selectorX:Number = -33;
        public var selectorY:Number = -12.3;
        public var scale_X:Number = 0.85;
        public var scale_Y:Number = 0.95;

        public function MacInstallation1() {
            super();
            addEventListener(Event.ADDED_TO_STAGE, onstage);
            addEventListener(Event.REMOVED_FROM_STAGE, offstage);
        }

        internal function onstage(e:*):void {
            addChild(content);
            TWMAIN.navbar.visible = true;
            TWMAIN.navbar.background.visible = false;
            TWMAIN.navbar.backbutton.visible = false;
            content.IP4Btn.addEventListener(MouseEvent.CLICK, toMACnote);
            if (navmap == null)
                navmap = new NavMapClass(TWMAIN.wirelessFlag ? "wireless" : "wired", "install", selectorX, selectorY, scale_X, scale_Y);
            addChild(navmap);
            MovieClip(parent).callzoomer();
        }

        internal function offstage(e:*):void {
            removeEventListener(Event.ADDED_TO_STAGE, onstage);
            removeEventListener(Event.REMOVED_FROM_STAGE, offstage);
        }

        // The note lies over this screen; the history does not change.
        internal function toMACnote(e:*):void {
            addChild(new PCnote("mac"));
        }
    }
}

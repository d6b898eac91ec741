package source.InstallScreens {
    import source.COMMON.NavMapClass;
    import source.TWMAIN;
    import zarvel.display.MovieClip;
    import zarvel.events.Event;
    import zarvel.events.MouseEvent;

    // Setting up the home router for the system.
    public class RouterInstallation extends MovieClip {
        public var content:MovieClip = new router();
        public var navmap:MovieClip = null;
        public var selectorX:Number = 129;
        public var selectorY:Number = 6.3;
        public var scale_X:Number = 0.6;
        public var scale_Y:Number = 0.6;

        public function RouterInstallation() {
            super();
            addEventListener(Event.ADDED_TO_STAGE, onstage);
            addEventListener(Event.REMOVED_FROM_STAGE, offstage);
        }

        internal function onstage(e:*):void {
            addChild(content);
            TWMAIN.navbar.visible = true;
            TWMAIN.navbar.background.visible = false;
            TWMAIN.navbar.backbutton.visible = false;
            if (navmap == null)
                navmap = new NavMapClass(TWMAIN.wirelessFlag ? "wireless" : "wired", "install", selectorX, selectorY, scale_X, scale_Y);
            addChild(navmap);
            MovieClip(parent).callzoomer();
        }

        internal function offstage(e:*):void {
            removeEventListener(Event.ADDED_TO_STAGE, onstage);
            removeEventListener(Event.REMOVED_FROM_STAGE, offstage);
        }
    }
}

package source.InstallScreens {
    import source.COMMON.NavMapClass;
    import source.TWMAIN;
    import zarvel.display.MovieClip;
    import zarvel.events.Event;
    import zarvel.events.MouseEvent;

    // Installing the indoor antenna; the end of its path.
    public class IndoorAntenna extends MovieClip {
        public var content:MovieClip = new indoorAnt();
        public var navmap:MovieClip = null;
        public var selectorX:Number = 345;
        public var selectorY:Number = 1.85;
        public var scale_X:Number = 0.6;
        public var scale_Y:Number = 0.6;

        public function IndoorAntenna() {
            super();
            addEventListener(Event.ADDED_TO_STAGE, onstage);
            addEventListener(Event.REMOVED_FROM_STAGE, offstage);
        }

        internal function onstage(e:*):void {
            addChild(content);
            TWMAIN.navbar.visible = true;
            TWMAIN.navbar.background.visible = true;
            TWMAIN.navbar.backbutton.visible = true;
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

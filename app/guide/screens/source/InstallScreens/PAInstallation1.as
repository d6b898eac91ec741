package source.InstallScreens {
    import source.COMMON.NavMapClass;
    import source.TWMAIN;
    import zarvel.display.MovieClip;
    import zarvel.events.Event;
    import zarvel.events.MouseEvent;

    // Installing the protocol adapter, first page.
    public class PAInstallation1 extends MovieClip {
        public var content:MovieClip = new PA_install_1();
        public var navmap:MovieClip = null;
        public var selectorX:Number = 291.35;
        public var selectorY:Number = 6.3;
        public var scale_X:Number = 0.44;
        public var scale_Y:Number = 0.6;

        public function PAInstallation1() {
            super();
            addEventListener(Event.ADDED_TO_STAGE, onstage);
            addEventListener(Event.REMOVED_FROM_STAGE, offstage);
        }

        internal function onstage(e:*):void {
            addChild(content);
            trace("onstage now");
            trace(" ");
            TWMAIN.navbar.visible = true;
            TWMAIN.navbar.background.visible = false;
            TWMAIN.navbar.backbutton.visible = false;
            content.Next_Btn.addEventListener(MouseEvent.CLICK, gotoPAintall2);
            if (navmap == null)
                navmap = new NavMapClass(TWMAIN.wirelessFlag ? "wireless" : "wired", "install", selectorX, selectorY, scale_X, scale_Y);
            addChild(navmap);
            MovieClip(parent).callzoomer();
        }

        internal function offstage(e:*):void {
            removeEventListener(Event.ADDED_TO_STAGE, onstage);
            removeEventListener(Event.REMOVED_FROM_STAGE, offstage);
        }

        internal function gotoPAintall2(e:*):void {
            MovieClip(parent).dothis(new PAInstallation2());
        }
    }
}

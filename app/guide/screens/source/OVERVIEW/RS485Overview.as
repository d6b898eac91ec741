package source.OVERVIEW {
    import source.COMMON.NavMapClass;
    import source.InstallScreens.RS485Installation;
    import source.TWMAIN;
    import zarvel.display.MovieClip;
    import zarvel.events.Event;
    import zarvel.events.MouseEvent;

    // The overview of the RS-485 wiring: its picture and explanation, the
    // system map in overview mode and a button to its installation guide.
    public class RS485Overview extends MovieClip {
        public var content:MovieClip = new RSoverview();
        public var navmap:MovieClip = null;
        public var selectorX:Number = 341.75;
        public var selectorY:Number = 4.2;
        public var scale_X:Number = 0.65;
        public var scale_Y:Number = 0.55;

        public function RS485Overview() {
            super();
            addEventListener(Event.ADDED_TO_STAGE, onstage);
            addEventListener(Event.REMOVED_FROM_STAGE, offstage);
        }

        internal function onstage(e:*):void {
            addChild(content);
            TWMAIN.navbar.visible = true;
            TWMAIN.navbar.background.visible = false;
            TWMAIN.navbar.backbutton.visible = false;
            content.Install_menu_Btn.addEventListener(MouseEvent.CLICK, gotoRS485Install);
            if (navmap == null)
                navmap = new NavMapClass(TWMAIN.wirelessFlag ? "wireless" : "wired", "overview", selectorX, selectorY, scale_X, scale_Y);
            addChild(navmap);
            MovieClip(parent).callzoomer();
        }

        internal function offstage(e:*):void {
            removeEventListener(Event.ADDED_TO_STAGE, onstage);
            removeEventListener(Event.REMOVED_FROM_STAGE, offstage);
        }

        internal function gotoRS485Install(e:*):void {
            content.Install_menu_Btn.removeEventListener(MouseEvent.CLICK, gotoRS485Install);
            MovieClip(parent).dothis(new RS485Installation());
        }
    }
}

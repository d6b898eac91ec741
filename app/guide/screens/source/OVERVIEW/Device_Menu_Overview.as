package source.OVERVIEW {
    import source.COMMON.NavMapClass;
    import source.Menus.Device_Menu_Install;
    import source.TWMAIN;
    import zarvel.display.MovieClip;
    import zarvel.events.Event;
    import zarvel.events.MouseEvent;

    // The overview of the user's phones, tablets, computers and watches: its picture and explanation, the
    // system map in overview mode and a button to its installation guide.
    public class Device_Menu_Overview extends MovieClip {
        public var content:MovieClip = new dM_overview();
        public var navmap:MovieClip = null;
        public var selectorX:Number = -33;
        public var selectorY:Number = -12.3;
        public var scale_X:Number = 0.83;
        public var scale_Y:Number = 0.91;

        public function Device_Menu_Overview() {
            super();
            addEventListener(Event.ADDED_TO_STAGE, onstage);
            addEventListener(Event.REMOVED_FROM_STAGE, offstage);
        }

        internal function onstage(e:*):void {
            addChild(content);
            TWMAIN.navbar.visible = true;
            TWMAIN.navbar.background.visible = false;
            TWMAIN.navbar.backbutton.visible = false;
            content.Install_menu_Btn.addEventListener(MouseEvent.CLICK, gotoWiredMobileInstall);
            if (navmap == null)
                navmap = new NavMapClass(TWMAIN.wirelessFlag ? "wireless" : "wired", "overview", selectorX, selectorY, scale_X, scale_Y);
            addChild(navmap);
            MovieClip(parent).callzoomer();
        }

        internal function offstage(e:*):void {
            removeEventListener(Event.ADDED_TO_STAGE, onstage);
            removeEventListener(Event.REMOVED_FROM_STAGE, offstage);
        }

        internal function gotoWiredMobileInstall(e:*):void {
            MovieClip(parent).dothis(new Device_Menu_Install());
        }
    }
}

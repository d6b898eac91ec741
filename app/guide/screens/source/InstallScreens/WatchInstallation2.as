package source.InstallScreens {
    import source.COMMON.NavMapClass;
    import source.Menus.Wired_Install_Menu;
    import source.TWMAIN;
    import zarvel.display.MovieClip;
    import zarvel.events.Event;
    import zarvel.events.MouseEvent;

    // Installing the control app on a watch, second page; its page button
    // opens a fresh first page.
    public class WatchInstallation2 extends MovieClip {
        public var content:MovieClip = new appwatch2();
        public var navmap:MovieClip = null;
        public var selectorX:Number = -33;
        public var selectorY:Number = -12.3;
        public var scale_X:Number = 0.85;
        public var scale_Y:Number = 0.95;

        public function WatchInstallation2() {
            super();
            addEventListener(Event.ADDED_TO_STAGE, onstage);
            addEventListener(Event.REMOVED_FROM_STAGE, offstage);
        }

        internal function onstage(e:*):void {
            addChild(content);
            TWMAIN.navbar.visible = true;
            TWMAIN.navbar.background.visible = true;
            TWMAIN.navbar.backbutton.visible = true;
            content.Install_menu_Btn.addEventListener(MouseEvent.CLICK, gotoWiredTroubleMenu);
            content.stepsBtn.addEventListener(MouseEvent.CLICK, gotopart1);
            if (navmap == null)
                navmap = new NavMapClass(TWMAIN.wirelessFlag ? "wireless" : "wired", "install", selectorX, selectorY, scale_X, scale_Y);
            addChild(navmap);
            MovieClip(parent).callzoomer();
        }

        internal function offstage(e:*):void {
            removeEventListener(Event.ADDED_TO_STAGE, onstage);
            removeEventListener(Event.REMOVED_FROM_STAGE, offstage);
        }

        internal function gotoWiredTroubleMenu(e:*):void {
            MovieClip(parent).dothis(new Wired_Install_Menu());
        }

        internal function gotopart1(e:*):void {
            MovieClip(parent).dothis(new WatchInstallation1());
        }
    }
}

package source.OVERVIEW {
    import source.COMMON.NavMapClass;
    import source.InstallScreens.EnetInstallation;
    import source.TWMAIN;
    import zarvel.display.MovieClip;
    import zarvel.events.Event;
    import zarvel.events.MouseEvent;

    // The overview of the Ethernet link between the router and the protocol adapter: its picture and explanation, the
    // system map in overview mode and a button to its installation guide.
    public class EthernetOverview extends MovieClip {
        public var content:MovieClip = new EnetOverview();
        public var navmap:MovieClip = null;
        public var selectorX:Number = 203.1;
        public var selectorY:Number = 4.2;
        public var scale_X:Number = 0.72;
        public var scale_Y:Number = 0.55;

        public function EthernetOverview() {
            super();
            addEventListener(Event.ADDED_TO_STAGE, onstage);
            addEventListener(Event.REMOVED_FROM_STAGE, offstage);
        }

        internal function onstage(e:*):void {
            addChild(content);
            TWMAIN.navbar.visible = true;
            TWMAIN.navbar.background.visible = false;
            TWMAIN.navbar.backbutton.visible = false;
            content.Install_menu_Btn.addEventListener(MouseEvent.CLICK, gotoEnetInstall);
            if (navmap == null)
                navmap = new NavMapClass(TWMAIN.wirelessFlag ? "wireless" : "wired", "overview", selectorX, selectorY, scale_X, scale_Y);
            addChild(navmap);
            MovieClip(parent).callzoomer();
        }

        internal function offstage(e:*):void {
            removeEventListener(Event.ADDED_TO_STAGE, onstage);
            removeEventListener(Event.REMOVED_FROM_STAGE, offstage);
        }

        internal function gotoEnetInstall(e:*):void {
            content.Install_menu_Btn.removeEventListener(MouseEvent.CLICK, gotoEnetInstall);
            MovieClip(parent).dothis(new EnetInstallation());
        }
    }
}

package source.InstallScreens {
    import source.COMMON.NavMapClass;
    import source.TWMAIN;
    import zarvel.display.MovieClip;
    import zarvel.events.Event;
    import zarvel.events.MouseEvent;

    // The start of the antenna installation: an indoor or an outdoor antenna,
    // or back to the wired system (which goes on with the RS-485 wiring and
    // switches the guide back to its wired variant).
    public class AntennaIntro extends MovieClip {
        public var content:MovieClip = new intAnt();
        public var navmap:MovieClip = null;
        public var selectorX:Number = 345.3;
        public var selectorY:Number = 6.3;
        public var scale_X:Number = 0.6;
        public var scale_Y:Number = 0.6;

        public function AntennaIntro() {
            super();
            addEventListener(Event.ADDED_TO_STAGE, onstage);
            addEventListener(Event.REMOVED_FROM_STAGE, offstage);
        }

        internal function onstage(e:*):void {
            addChild(content);
            TWMAIN.navbar.visible = true;
            TWMAIN.navbar.background.visible = false;
            TWMAIN.navbar.backbutton.visible = false;
            content.indoorBtn.addEventListener(MouseEvent.CLICK, gotoIndoorAntenna);
            content.outdoorBtn.addEventListener(MouseEvent.CLICK, gotoOutdoorAntenna);
            content.wiredBtn.addEventListener(MouseEvent.CLICK, backtoWired);
            if (navmap == null)
                navmap = new NavMapClass(TWMAIN.wirelessFlag ? "wireless" : "wired", "install", selectorX, selectorY, scale_X, scale_Y);
            addChild(navmap);
            MovieClip(parent).callzoomer();
        }

        internal function offstage(e:*):void {
            removeEventListener(Event.ADDED_TO_STAGE, onstage);
            removeEventListener(Event.REMOVED_FROM_STAGE, offstage);
        }

        internal function gotoIndoorAntenna(e:*):void {
            content.indoorBtn.removeEventListener(MouseEvent.CLICK, gotoIndoorAntenna);
            MovieClip(parent).dothis(new IndoorAntenna());
        }

        internal function gotoOutdoorAntenna(e:*):void {
            content.outdoorBtn.removeEventListener(MouseEvent.CLICK, gotoOutdoorAntenna);
            MovieClip(parent).dothis(new OutdoorAntenna1());
        }

        internal function backtoWired(e:*):void {
            TWMAIN.wirelessFlag = false;
            content.wiredBtn.removeEventListener(MouseEvent.CLICK, backtoWired);
            MovieClip(parent).dothis(new RS485Installation());
        }
    }
}

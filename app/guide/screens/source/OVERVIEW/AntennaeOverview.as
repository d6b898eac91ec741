package source.OVERVIEW {
    import source.COMMON.NavMapClass;
    import source.InstallScreens.AntennaIntro;
    import source.TWMAIN;
    import zarvel.display.MovieClip;
    import zarvel.events.Event;
    import zarvel.events.MouseEvent;

    // The overview of the wireless antenna kit: its picture and explanation, the
    // system map in overview mode and a button to its installation guide.
    public class AntennaeOverview extends MovieClip {
        public var content:MovieClip = new AntOverview();
        public var navmap:MovieClip = null;
        public var selectorX:Number = 345;
        public var selectorY:Number = 4.2;
        public var scale_X:Number = 0.6;
        public var scale_Y:Number = 0.6;

        public function AntennaeOverview() {
            super();
            addEventListener(Event.ADDED_TO_STAGE, onstage);
            addEventListener(Event.REMOVED_FROM_STAGE, offstage);
        }

        internal function onstage(e:*):void {
            addChild(content);
            TWMAIN.navbar.visible = true;
            TWMAIN.navbar.background.visible = false;
            TWMAIN.navbar.backbutton.visible = false;
            content.Install_Btn.addEventListener(MouseEvent.CLICK, gotoAntennaIntro);
            if (navmap == null)
                navmap = new NavMapClass(TWMAIN.wirelessFlag ? "wireless" : "wired", "overview", selectorX, selectorY, scale_X, scale_Y);
            addChild(navmap);
            MovieClip(parent).callzoomer();
        }

        internal function offstage(e:*):void {
            removeEventListener(Event.REMOVED_FROM_STAGE, offstage);
        }

        internal function gotoAntennaIntro(e:*):void {
            content.Install_Btn.removeEventListener(MouseEvent.CLICK, gotoAntennaIntro);
            MovieClip(parent).dothis(new AntennaIntro());
        }
    }
}

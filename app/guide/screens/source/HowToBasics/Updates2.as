package source.HowToBasics {
    import source.InstallScreens.SWInstallation;
    import source.TWMAIN;
    import zarvel.display.MovieClip;
    import zarvel.events.Event;
    import zarvel.events.MouseEvent;

    // Updating the system: the software, the adapter or the automation system.
    public class Updates2 extends MovieClip {
        public var content:MovieClip = new update_2();

        public function Updates2() {
            super();
            addEventListener(Event.ADDED_TO_STAGE, onstage);
            addEventListener(Event.REMOVED_FROM_STAGE, offstage);
        }

        internal function onstage(e:*):void {
            addChild(content);
            content.taphere_1Btn.addEventListener(MouseEvent.CLICK, toSWinstall);
            content.taphere_3Btn.addEventListener(MouseEvent.CLICK, toUpdates3);
            content.taphere_4Btn.addEventListener(MouseEvent.CLICK, toUpdates4);
            TWMAIN.navbar.visible = true;
        }

        internal function offstage(e:*):void {
            removeEventListener(Event.REMOVED_FROM_STAGE, offstage);
        }

        internal function toSWinstall(e:*):void {
            content.taphere_1Btn.removeEventListener(MouseEvent.CLICK, toSWinstall);
            MovieClip(parent).dothis(new SWInstallation());
        }

        internal function toUpdates3(e:*):void {
            content.taphere_3Btn.removeEventListener(MouseEvent.CLICK, toUpdates3);
            MovieClip(parent).dothis(new Updates3());
        }

        internal function toUpdates4(e:*):void {
            content.taphere_4Btn.removeEventListener(MouseEvent.CLICK, toUpdates4);
            MovieClip(parent).dothis(new Updates4());
        }
    }
}

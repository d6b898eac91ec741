package source.Troubleshoot {
    import source.Menus.TroubleshootMenu;
    import source.TWMAIN;
    import source.Troubleshoot.Connections.TshootConnections1;
    import source.Troubleshoot.Connections.TshootConnections2;
    import source.Troubleshoot.Connections.TshootConnections3;
    import zarvel.display.MovieClip;
    import zarvel.events.Event;
    import zarvel.events.MouseEvent;

    // The entry of the troubleshooting section: a notice that leads to the
    // symptom menu, or first to the pages on connection basics (the network
    // cable and the RS-485 wiring share one page).
    public class TroubleNotice extends MovieClip {
        public var content:MovieClip = new trublenote();

        public function TroubleNotice() {
            super();
            addEventListener(Event.ADDED_TO_STAGE, onstage);
            addEventListener(Event.REMOVED_FROM_STAGE, offstage);
        }

        internal function onstage(e:*):void {
            addChild(content);
            TWMAIN.navbar.visible = true;
            TWMAIN.navbar.backbutton.visible = false;
            content.troubleBtn.addEventListener(MouseEvent.CLICK, tMenu);
            content.connectBtn1.addEventListener(MouseEvent.CLICK, gotoconnex1);
            content.connectBtn2.addEventListener(MouseEvent.CLICK, gotoconnex2);
            content.connectBtn3.addEventListener(MouseEvent.CLICK, gotoconnex2);
            content.connectBtn4.addEventListener(MouseEvent.CLICK, gotoconnex3);
        }

        internal function gotoconnex1(e:*):void {
            MovieClip(parent).dothis(new TshootConnections1());
        }

        internal function gotoconnex2(e:*):void {
            MovieClip(parent).dothis(new TshootConnections2());
        }

        internal function gotoconnex3(e:*):void {
            MovieClip(parent).dothis(new TshootConnections3());
        }

        internal function tMenu(e:*):void {
            content.troubleBtn.removeEventListener(MouseEvent.CLICK, tMenu);
            MovieClip(parent).dothis(new TroubleshootMenu());
        }

        internal function offstage(e:*):void {
            removeEventListener(Event.REMOVED_FROM_STAGE, offstage);
        }
    }
}

package source.Menus {
    import source.TWMAIN;
    import source.Troubleshoot.AS_Control.noControlAS_1;
    import source.Troubleshoot.Lights.noLightsOnWireless_1;
    import source.Troubleshoot.Local.noLocalConnex_0;
    import source.Troubleshoot.Remote.noRemoteTrouble_1;
    import source.Troubleshoot.RemoteLocal.Y_Remote_N_Local_1;
    import source.Troubleshoot.noSeeName_1;
    import zarvel.display.MovieClip;
    import zarvel.events.Event;
    import zarvel.events.MouseEvent;

    // The symptom menu: six symptoms, each the root of its decision tree.
    // The back button never leads past it: every time it comes on the stage
    // it hides the button and clears the document class's count of back
    // steps.
    public class TroubleshootMenu extends MovieClip {
        public var content:MovieClip = new ts_menu();

        public function TroubleshootMenu() {
            super();
            addEventListener(Event.ADDED_TO_STAGE, onstage);
            addEventListener(Event.REMOVED_FROM_STAGE, offstage);
        }

        internal function onstage(e:*):void {
            addChild(content);
            trace("@ TSMenu, onstage: parent = " + parent);
            trace(" ");
            TWMAIN.navbar.backbutton.visible = false;
            MovieClip(parent).counter = 0;
            trace("@ TSMenu, counter = ");
            trace(MovieClip(parent).counter);
            content.sysnameBtn.addEventListener(MouseEvent.CLICK, nosysname);
            content.noControlBtn.addEventListener(MouseEvent.CLICK, noControl);
            content.noLightsBtn.addEventListener(MouseEvent.CLICK, noLights);
            content.noRemoteConnectBtn.addEventListener(MouseEvent.CLICK, noRemote);
            content.noLocalConnectBtn.addEventListener(MouseEvent.CLICK, noLocal);
            content.Y_remote_N_local_Btn.addEventListener(MouseEvent.CLICK, yesRemote_noLocal);
        }

        internal function nosysname(e:*):void {
            content.sysnameBtn.removeEventListener(MouseEvent.CLICK, nosysname);
            MovieClip(parent).dothis(new noSeeName_1());
        }

        internal function noLights(e:*):void {
            content.noLightsBtn.removeEventListener(MouseEvent.CLICK, noLights);
            MovieClip(parent).dothis(new noLightsOnWireless_1());
        }

        internal function noControl(e:*):void {
            content.noControlBtn.removeEventListener(MouseEvent.CLICK, noControl);
            MovieClip(parent).dothis(new noControlAS_1());
        }

        internal function noRemote(e:*):void {
            content.noRemoteConnectBtn.removeEventListener(MouseEvent.CLICK, noRemote);
            MovieClip(parent).dothis(new noRemoteTrouble_1());
        }

        internal function noLocal(e:*):void {
            content.noLocalConnectBtn.removeEventListener(MouseEvent.CLICK, noLocal);
            MovieClip(parent).dothis(new noLocalConnex_0());
        }

        internal function yesRemote_noLocal(e:*):void {
            content.Y_remote_N_local_Btn.removeEventListener(MouseEvent.CLICK, yesRemote_noLocal);
            MovieClip(parent).dothis(new Y_Remote_N_Local_1());
        }

        internal function offstage(e:*):void {
            removeEventListener(Event.REMOVED_FROM_STAGE, offstage);
        }
    }
}

package source.Menus {
    import zarvel.display.MovieClip;
    import zarvel.events.Event;
    import zarvel.events.MouseEvent;
    import zarvel.text.TextFormat;
    import source.TWMAIN;
    import source.InstallScreens.AndroidInstallation1;
    import source.InstallScreens.AntennaIntro;
    import source.InstallScreens.EnetInstallation;
    import source.InstallScreens.MacInstallation1;
    import source.InstallScreens.PAInstallation1;
    import source.InstallScreens.PCInstallation1;
    import source.InstallScreens.RS485Installation;
    import source.InstallScreens.RouterInstallation;
    import source.InstallScreens.SWInstallation;
    import source.InstallScreens.WatchInstallation1;
    import source.InstallScreens.automationInstallation1;
    import source.InstallScreens.iPhoneInstallation1;

    // The installation menu of the user's own devices: one button per kind
    // of device, and the system map in install mode, handled here. A map
    // tap beside every component leaves the map listening.
    public class Device_Menu_Install extends MovieClip {
        public var content:MovieClip = new dM_install();
        public var tf1:TextFormat = new TextFormat();
        public var navmap:MovieClip = null;

        public function Device_Menu_Install() {
            super();
            addEventListener(Event.ADDED_TO_STAGE, onstage);
            addEventListener(Event.REMOVED_FROM_STAGE, offstage);
            tf1.bold = true;
            tf1.size = 14;
        }

        internal function onstage(e:*):void {
            addChild(content);
            TWMAIN.navbar.visible = true;
            TWMAIN.navbar.background.visible = false;
            TWMAIN.navbar.backbutton.visible = false;
            content.iOS_btn.addEventListener(MouseEvent.CLICK, goIphoneInstall);
            content.A_btn.addEventListener(MouseEvent.CLICK, goAndroidphoneInstall);
            content.touch_btn.addEventListener(MouseEvent.CLICK, goIphoneInstall);
            content.watch_btn.addEventListener(MouseEvent.CLICK, goWatchInstall);
            content.pc_btn.addEventListener(MouseEvent.CLICK, goPCinstall);
            content.mac_btn.addEventListener(MouseEvent.CLICK, goMacinstall);
            // Shown again by a back step, the menu keeps the map it built.
            if (navmap == null) {
                navmap = TWMAIN.wirelessFlag ? new WirelessNavmap() : new WiredNavmap();
                addChild(navmap);
                navmap.maincaption.defaultTextFormat = tf1;
                navmap.maincaption.text = "Tap on any component for an installation guide";
                navmap.x = 57.75;
                navmap.y = 125.7;
                navmap.selector.x = -33;
                navmap.selector.y = -12.3;
                navmap.selector.scaleX = 0.85;
                navmap.selector.scaleY = 0.95;
            }
            navmap.btnHolder.addEventListener(MouseEvent.CLICK, navigate);
            MovieClip(parent).callzoomer();
        }

        internal function goIphoneInstall(e:*):void {
            MovieClip(parent).dothis(new iPhoneInstallation1());
        }

        internal function goAndroidphoneInstall(e:*):void {
            MovieClip(parent).dothis(new AndroidInstallation1());
        }

        internal function goWatchInstall(e:*):void {
            MovieClip(parent).dothis(new WatchInstallation1());
        }

        internal function goPCinstall(e:*):void {
            MovieClip(parent).dothis(new PCInstallation1());
        }

        internal function goMacinstall(e:*):void {
            MovieClip(parent).dothis(new MacInstallation1());
        }

        internal function navigate(e:*):void {
            var b:* = navmap.btnHolder;
            var t:* = e.target;
            var opened:MovieClip = null;
            if (t === b.mobileBtn) opened = new Device_Menu_Install();
            else if (t === b.TWCbtn) opened = new SWInstallation();
            else if (t === b.routerBtn) opened = new RouterInstallation();
            else if (t === b.EnetBtn) opened = new EnetInstallation();
            else if (t === b.paBtn) opened = new PAInstallation1();
            else if (t === b.wirelessBtn) opened = new AntennaIntro();
            else if (t === b.rs485Btn) opened = new RS485Installation();
            else if (t === b.autoBtn) opened = new automationInstallation1();
            if (!opened)
                return;
            navmap.btnHolder.removeEventListener(MouseEvent.CLICK, navigate);
            MovieClip(parent).dothis(opened);
        }

        // Nothing here follows a narration.
        public function turnondevice(name:String):void {
        }

        internal function offstage(e:*):void {
            navmap.btnHolder.removeEventListener(MouseEvent.CLICK, navigate);
        }
    }
}

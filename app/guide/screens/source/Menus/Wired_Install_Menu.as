package source.Menus {
    import zarvel.display.MovieClip;
    import zarvel.events.Event;
    import zarvel.events.MouseEvent;
    import zarvel.net.URLRequest;
    import source.TWMAIN;
    import source.COMMON.CustomSoundEvent;
    import source.InstallScreens.AntennaIntro;
    import source.InstallScreens.EnetInstallation;
    import source.InstallScreens.PAInstallation1;
    import source.InstallScreens.RS485Installation;
    import source.InstallScreens.RouterInstallation;
    import source.InstallScreens.SWInstallation;
    import source.InstallScreens.automationInstallation1;

    // The animated installation menu: the picture of the whole network,
    // built up at the narration's cues on the first visit; every component
    // opens its installation guide.
    public class Wired_Install_Menu extends MovieClip {
        public var req1:URLRequest = new URLRequest("sound/WiredInstallAnim.mp3");
        public var req2:URLRequest = new URLRequest("sound/WirelessInstallAnim.mp3");
        public var IDstring1:String = "cueWiredInstall";
        public var IDstring2:String = "cueWirelessInstall";
        public var content:MovieClip = new InW();
        // The antenna fade's tweens, held until they end.
        internal var fade:AntennaFade = null;

        public function Wired_Install_Menu() {
            super();
            addEventListener(Event.ADDED_TO_STAGE, onstage);
            addEventListener(Event.REMOVED_FROM_STAGE, offstage);
        }

        internal function onstage(event:*):void {
            addChild(content);
            content.antennae.mouseChildren = false;
            content.arrow.visible = false;
            if (TWMAIN.wirelessFlag) {
                content.RS485.visible = false;
                content.wirelessBtn.visible = false;
                content.ant_cables.visible = true;
            }
            TWMAIN.navbar.visible = true;
            TWMAIN.navbar.background.visible = false;
            TWMAIN.navbar.backbutton.visible = false;
            if (!TWMAIN.shown) {
                content.wirelessBtn.visible = false;
                content.fon.visible = false;
                content.SW.visible = false;
                content.router.visible = false;
                content.routerAndEnet.visible = false;
                content.antennae.visible = false;
                content.ant_cables.visible = false;
                content.antennae.alpha = 0;
                content.ant_cables.alpha = 0;
                content.AS.visible = false;
                content.Ethernet.visible = false;
                content.RS485.visible = false;
                content.wiredTitle.visible = false;
            }
            if (TWMAIN.shown)
                content.skipitBtn.visible = false;
            if (!TWMAIN.wirelessFlag && TWMAIN.shown) {
                content.wiredTitle.x = 47;
                content.wiredTitle.y = 7;
                content.arrow.visible = false;
                content.antennae.visible = false;
                content.ant_cables.visible = false;
            }
            if (TWMAIN.wirelessFlag) {
                content.antennae.visible = true;
                content.ant_cables.visible = true;
                content.RS485.visible = false;
            }
            content.wirelessBtn.addEventListener(MouseEvent.CLICK, gotoWireless);
            content.skipitBtn.addEventListener(MouseEvent.CLICK, skipit);
            content.fon.addEventListener(MouseEvent.CLICK, installations);
            content.SW.addEventListener(MouseEvent.CLICK, installations);
            content.routerBtn.addEventListener(MouseEvent.CLICK, installations);
            content.PAbtn.addEventListener(MouseEvent.CLICK, installations);
            content.EnetBtn.addEventListener(MouseEvent.CLICK, installations);
            content.RS485Btn.addEventListener(MouseEvent.CLICK, installations);
            content.AS.addEventListener(MouseEvent.CLICK, installations);
            content.antennae.addEventListener(MouseEvent.CLICK, installations);
            if (!TWMAIN.shown)
                dispatchEvent(new CustomSoundEvent(CustomSoundEvent.CUSTOMSOUND, req1, IDstring1));
        }

        internal function offstage(event:*):void {
            MovieClip(parent).channel.stop();
            TWMAIN.shown = true;
        }

        public function turnondevice(name:String):void {
            if (name == "fon") {
                content.fon.visible = true;
                content.wiredTitle.visible = false;
                content.wiredTitle.x = 47;
                content.wiredTitle.y = 7;
            } else if (name == "AS") {
                content.AS.visible = true;
            } else if (name == "arrow") {
                content.arrow.visible = true;
            } else if (name == "SW") {
                content.SW.visible = true;
            } else if (name == "router") {
                content.router.visible = true;
            } else if (name == "PA") {
                content.PA.visible = true;
            } else if (name == "Ethernet") {
                content.routerAndEnet.visible = true;
            } else if (name == "routerAndEnet") {
                content.Ethernet.visible = true;
            } else if (name == "RS485") {
                content.RS485.visible = true;
            } else if (name == "buttons") {
                content.wiredTitle.x = 47;
                content.wiredTitle.y = 7;
                content.wiredTitle.visible = true;
                content.wirelessBtn.visible = true;
                content.skipitBtn.visible = false;
            } else if (name == "antennae") {
                trace("_________thing @ Menu,turnondevice = " + name);
                trace("    ");
                fade = new AntennaFade(content);
            }
        }

        internal function gotoWireless(event:*):void {
            trace("_______________________@ INSTALL,gotoWireless wirelessFlag == " + TWMAIN.wirelessFlag);
            content.wirelessBtn.removeEventListener(MouseEvent.CLICK, gotoWireless);
            if (!TWMAIN.wirelessFlag)
                dispatchEvent(new CustomSoundEvent(CustomSoundEvent.CUSTOMSOUND, req2, IDstring2));
        }

        internal function installations(event:*):void {
            var root:MovieClip = MovieClip(parent);
            if (root.t1)
                root.t1.abortTimer(event);
            TWMAIN.shown = true;
            root.t1 = null;
            trace(" ");
            trace("e.target");
            trace(" ");
            var t:* = event.target;
            if (t === content.fon) root.dothis(new Device_Menu_Install());
            else if (t === content.routerBtn) root.dothis(new RouterInstallation());
            else if (t === content.PAbtn) root.dothis(new PAInstallation1());
            else if (t === content.EnetBtn) root.dothis(new EnetInstallation());
            else if (t === content.RS485Btn) root.dothis(new RS485Installation());
            else if (t === content.SW) root.dothis(new SWInstallation());
            else if (t === content.AS) root.dothis(new automationInstallation1());
            else if (t === content.antennae) root.dothis(new AntennaIntro());
        }

        public function skipit(event:*):void {
            content.skipitBtn.removeEventListener(MouseEvent.CLICK, skipit);
            content.skipitBtn.visible = false;
            var root:MovieClip = MovieClip(parent);
            if (root.t1 && root.t1.parent == root)
                root.removeChild(root.t1);
            root.channel.stop();
            TWMAIN.shown = true;
            content.fon.visible = true;
            content.SW.visible = true;
            content.routerAndEnet.visible = true;
            content.PA.visible = true;
            content.AS.visible = true;
            content.Ethernet.visible = true;
            content.RS485.visible = true;
            content.wirelessBtn.visible = true;
            content.wiredTitle.visible = true;
            content.wiredTitle.x = 47;
            content.wiredTitle.y = 7;
        }
    }
}

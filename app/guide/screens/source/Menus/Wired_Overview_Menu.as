package source.Menus {
    import zarvel.display.MovieClip;
    import zarvel.events.Event;
    import zarvel.events.MouseEvent;
    import zarvel.net.URLRequest;
    import source.TWMAIN;
    import source.COMMON.CustomSoundEvent;
    import source.OVERVIEW.AntennaeOverview;
    import source.OVERVIEW.AutomationSystemOverview;
    import source.OVERVIEW.Device_Menu_Overview;
    import source.OVERVIEW.EthernetOverview;
    import source.OVERVIEW.PAoverview;
    import source.OVERVIEW.RS485Overview;
    import source.OVERVIEW.RouterOverview;
    import source.OVERVIEW.SWOverview;

    // The animated overview menu: the picture of the whole network, whose
    // parts appear at the narration's cues on the first visit; every
    // component opens its overview screen.
    public class Wired_Overview_Menu extends MovieClip {
        public var req1:URLRequest = new URLRequest("sound/WiredOverviewAnim.mp3");
        public var req2:URLRequest = new URLRequest("sound/WirelessOverview.mp3");
        public var IDstring1:String = "cueWiredComponents";
        public var IDstring2:String = "cueWirelessOverview";
        public var content:MovieClip = new OvW();
        // The antenna fade's tweens, held until they end.
        internal var fade:AntennaFade = null;

        public function Wired_Overview_Menu() {
            super();
            addEventListener(Event.ADDED_TO_STAGE, onstage);
            addEventListener(Event.REMOVED_FROM_STAGE, offstage);
        }

        internal function onstage(event:*):void {
            addChild(content);
            TWMAIN.navbar.visible = true;
            TWMAIN.navbar.background.visible = false;
            TWMAIN.navbar.backbutton.visible = false;
            if (TWMAIN.wirelessFlag) {
                content.arrow.visible = false;
                content.wirelessBtn.visible = false;
            }
            if (!TWMAIN.shown) {
                content.captions.visible = false;
                content.SW.visible = false;
                content.router.visible = false;
                content.routerAndEnet.visible = false;
                content.PA.visible = false;
                content.arrow.visible = false;
                content.RS485.visible = false;
                content.antennae.visible = false;
                content.ant_cables.visible = false;
                content.wiredTitle.visible = false;
                content.wirelessBtn.visible = false;
                content.antennae.alpha = 0;
                content.ant_cables.alpha = 0;
                content.antennae.mouseChildren = false;
            }
            if (TWMAIN.shown)
                content.skipitBtn.visible = false;
            if (!TWMAIN.wirelessFlag && TWMAIN.shown) {
                content.antennae.visible = false;
                content.ant_cables.visible = false;
                content.RS485.visible = true;
            }
            if (TWMAIN.wirelessFlag) {
                content.antennae.visible = true;
                content.RS485.visible = false;
            }
            if (TWMAIN.shown) {
                content.wiredTitle.x = 73.55;
                content.wiredTitle.y = 33;
                content.arrow.visible = false;
            }
            content.wirelessBtn.addEventListener(MouseEvent.CLICK, gotoWirelessOverview);
            content.skipitBtn.addEventListener(MouseEvent.CLICK, skipit);
            content.fon.addEventListener(MouseEvent.CLICK, Oviews);
            content.routerBtn.addEventListener(MouseEvent.CLICK, Oviews);
            content.SW.addEventListener(MouseEvent.CLICK, Oviews);
            content.PAbtn.addEventListener(MouseEvent.CLICK, Oviews);
            content.EnetBtn.addEventListener(MouseEvent.CLICK, Oviews);
            content.RS485Btn.addEventListener(MouseEvent.CLICK, Oviews);
            content.AS.addEventListener(MouseEvent.CLICK, Oviews);
            content.antennae.addEventListener(MouseEvent.CLICK, Oviews);
            if (!TWMAIN.shown)
                dispatchEvent(new CustomSoundEvent(CustomSoundEvent.CUSTOMSOUND, req1, IDstring1));
        }

        internal function offstage(event:*):void {
            MovieClip(parent).channel.stop();
            TWMAIN.shown = true;
        }

        public function turnondevice(name:String):void {
            trace("thing @ Menu = " + name);
            if (name == "fon") {
                content.fon.visible = true;
                content.wiredTitle.visible = false;
                content.wiredTitle.x = 73.55;
                content.wiredTitle.y = 33;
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
            } else if (name == "RS485") {
                content.RS485.visible = true;
            } else if (name == "captions") {
                content.captions.visible = true;
            } else if (name == "buttons") {
                content.wirelessBtn.visible = true;
                content.wiredTitle.x = 73.55;
                content.wiredTitle.y = 33;
                content.wiredTitle.visible = true;
                content.arrow.visible = false;
                content.skipitBtn.visible = false;
            } else if (name == "antennae") {
                fade = new AntennaFade(content);
            }
        }

        internal function gotoWirelessOverview(event:*):void {
            content.wirelessBtn.removeEventListener(MouseEvent.CLICK, gotoWirelessOverview);
            TWMAIN.wirelessFlag = true;
            dispatchEvent(new CustomSoundEvent(CustomSoundEvent.CUSTOMSOUND, req2, IDstring2));
        }

        internal function Oviews(event:*):void {
            var root:MovieClip = MovieClip(parent);
            if (root.t1)
                root.t1.abortTimer(event);
            TWMAIN.shown = true;
            root.t1 = null;
            trace(" ");
            trace("e.target is: " + event.target.name);
            trace(" ");
            var t:* = event.target;
            if (t === content.fon) root.dothis(new Device_Menu_Overview());
            else if (t === content.routerBtn) root.dothis(new RouterOverview());
            else if (t === content.PAbtn) root.dothis(new PAoverview());
            else if (t === content.EnetBtn) root.dothis(new EthernetOverview());
            else if (t === content.RS485Btn) root.dothis(new RS485Overview());
            else if (t === content.SW) root.dothis(new SWOverview());
            else if (t === content.AS) root.dothis(new AutomationSystemOverview());
            else if (t === content.antennae) root.dothis(new AntennaeOverview());
        }

        public function skipit(event:*):void {
            trace("skipped it");
            trace(" ");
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
            content.arrow.visible = false;
            content.RS485.visible = true;
            content.captions.visible = true;
            content.wirelessBtn.visible = true;
            content.wiredTitle.visible = true;
            content.wiredTitle.x = 73.55;
            content.wiredTitle.y = 33;
        }
    }
}

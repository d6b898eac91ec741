package source.COMMON {
    import zarvel.display.MovieClip;
    import zarvel.events.Event;
    import zarvel.events.MouseEvent;
    import zarvel.text.TextFormat;
    import source.InstallScreens.AntennaIntro;
    import source.InstallScreens.EnetInstallation;
    import source.InstallScreens.PAInstallation1;
    import source.InstallScreens.RS485Installation;
    import source.InstallScreens.RouterInstallation;
    import source.InstallScreens.SWInstallation;
    import source.InstallScreens.automationInstallation1;
    import source.Menus.Device_Menu_Install;
    import source.OVERVIEW.AntennaeOverview;
    import source.OVERVIEW.AutomationSystemOverview;
    import source.OVERVIEW.Device_Menu_Overview;
    import source.OVERVIEW.EthernetOverview;
    import source.OVERVIEW.PAoverview;
    import source.OVERVIEW.RS485Overview;
    import source.OVERVIEW.RouterOverview;
    import source.OVERVIEW.SWOverview;

    // The tappable system map of the overview and installation screens: the
    // wired or wireless map symbol with its highlight frame on the host's
    // component; a tap on a component opens its overview ("overview") or
    // its first installation screen ("install").
    public class NavMapClass extends MovieClip {
        public var tf1:TextFormat = new TextFormat();
        public var map:MovieClip;
        public var maptype:String;
        public var installoroverview:String;
        public var go2:MovieClip;
        public var selectorX:Number;
        public var selectorY:Number;
        public var scale_X:Number;
        public var scale_Y:Number;

        public function NavMapClass(maptype:*, installoroverview:*, selectorX:*, selectorY:*, scale_X:*, scale_Y:*) {
            super();
            this.maptype = String(maptype);
            this.installoroverview = String(installoroverview);
            this.selectorX = Number(selectorX);
            this.selectorY = Number(selectorY);
            this.scale_X = Number(scale_X);
            this.scale_Y = Number(scale_Y);
            tf1.bold = true;
            tf1.size = 14;
            addEventListener(Event.ADDED_TO_STAGE, onStage);
        }

        // Shown again (its screen back from the history), the map is already
        // built: one map symbol per map, however often it comes back.
        public function onStage(e:*):void {
            if (map != null)
                return;
            trace(" ");
            trace("NavMapClass here");
            trace("install or overview? " + installoroverview);
            map = maptype == "wired" ? new WiredNavmap() : new WirelessNavmap();
            map.maincaption.defaultTextFormat = tf1;
            addChild(map);
            map.x = 57.75;
            map.y = 125.7;
            map.selector.x = selectorX;
            map.selector.y = selectorY;
            map.selector.scaleX = scale_X;
            map.selector.scaleY = scale_Y;
            map.maincaption.text = installoroverview == "install" ? "Tap on any component for an installation guide"
                                                                   : "Tap on any Tidewell component for an overview";
            map.btnHolder.addEventListener(MouseEvent.CLICK, navigate);
        }

        public function navigate(e:*):void {
            var b:* = map.btnHolder;
            var t:* = e.target;
            var opened:MovieClip = null;
            if (installoroverview == "overview") {
                if (t === b.mobileBtn) opened = new Device_Menu_Overview();
                else if (t === b.TWCbtn) opened = new SWOverview();
                else if (t === b.routerBtn) opened = new RouterOverview();
                else if (t === b.EnetBtn) opened = new EthernetOverview();
                else if (t === b.paBtn) opened = new PAoverview();
                else if (t === b.wirelessBtn) opened = new AntennaeOverview();
                else if (t === b.rs485Btn) opened = new RS485Overview();
                else if (t === b.autoBtn) opened = new AutomationSystemOverview();
            }
            if (installoroverview == "install") {
                if (t === b.mobileBtn) opened = new Device_Menu_Install();
                else if (t === b.TWCbtn) opened = new SWInstallation();
                else if (t === b.routerBtn) opened = new RouterInstallation();
                else if (t === b.EnetBtn) opened = new EnetInstallation();
                else if (t === b.paBtn) opened = new PAInstallation1();
                else if (t === b.wirelessBtn) opened = new AntennaIntro();
                else if (t === b.rs485Btn) opened = new RS485Installation();
                else if (t === b.autoBtn) opened = new automationInstallation1();
            }
            if (opened) {
                go2 = opened;
                MovieClip(parent.parent).dothis(go2);
            }
        }
    }
}

package source.InstallScreens {
    import zarvel.display.MovieClip;
    import zarvel.events.Event;
    import zarvel.events.MouseEvent;
    import zarvel.text.TextFormat;
    import zarvel.text.TextFormatAlign;
    import source.TWMAIN;
    import source.COMMON.NavMapClass;

    // Installing the Tidewell software, with a chooser of operating
    // systems: a tap on a system's name highlights it and shows that
    // system's instructions. Taps on the chooser that hit no name change
    // nothing.
    public class SWInstallation extends MovieClip {
        public var content:MovieClip = new software1();
        public var navmap:MovieClip = null;
        public var selectorX:Number = 69;
        public var selectorY:Number = -7.3;
        public var scale_X:Number = 0.47;
        public var scale_Y:Number = 0.91;
        public var format1:TextFormat = new TextFormat();
        public var format2:TextFormat = new TextFormat();

        public function SWInstallation() {
            super();
            addEventListener(Event.ADDED_TO_STAGE, onstage);
            addEventListener(Event.REMOVED_FROM_STAGE, offstage);
            format1.size = 30;
            format2.size = 40;
            format2.align = TextFormatAlign.CENTER;
        }

        internal function onstage(e:*):void {
            addChild(content);
            trace("frameRate: " + stage.frameRate);
            trace(" ");
            TWMAIN.navbar.visible = true;
            TWMAIN.navbar.background.visible = false;
            TWMAIN.navbar.backbutton.visible = false;
            content.text2.visible = false;
            content.text3.visible = false;
            content.text4.visible = false;
            content.text5.visible = false;
            var names:MovieClip = content.OSnameContainer;
            for (var i:int = 0; i < names.numChildren; i++) {
                MovieClip(names.getChildAt(i)).mouseChildren = false;
                names.addEventListener(MouseEvent.CLICK, dothis);
            }
            navmap = new NavMapClass(TWMAIN.wirelessFlag ? "wireless" : "wired", "install", selectorX, selectorY,
                                     scale_X, scale_Y);
            addChild(navmap);
            MovieClip(parent).callzoomer();
        }

        internal function offstage(e:*):void {
            removeEventListener(Event.ADDED_TO_STAGE, onstage);
            removeEventListener(Event.REMOVED_FROM_STAGE, offstage);
        }

        internal function dothis(e:*):void {
            var names:MovieClip = content.OSnameContainer;
            var tapped:* = e.target;
            if (!(tapped is MovieClip) || tapped.parent != names || !tapped.hasOwnProperty("tf"))
                return;
            for (var i:int = 0; i < names.numChildren; i++) {
                var clip:MovieClip = MovieClip(names.getChildAt(i));
                clip.tf.textColor = 0x888888;
                clip.tf.defaultTextFormat = format1;
                clip.tf.text = clip.tf.text;
                clip.y = 0;
            }
            tapped.tf.textColor = 0xFFFF33;
            tapped.tf.defaultTextFormat = format2;
            tapped.tf.text = tapped.tf.text;
            tapped.y = tapped.y - 5;
            trace("tf.y = " + tapped.tf.y);
            trace(tapped.name);
            if (tapped.name == "iOS_Name")
                show(content.text2);
            if (tapped.name == "Windows_Name")
                show(content.text3);
            if (tapped.name == "Android_Name")
                show(content.text4);
            if (tapped.name == "Mac_Name")
                show(content.text5);
        }

        private function show(panel:MovieClip):void {
            content.text2.visible = panel == content.text2;
            content.text3.visible = panel == content.text3;
            content.text4.visible = panel == content.text4;
            content.text5.visible = panel == content.text5;
        }
    }
}

package source.Menus {
    import zarvel.display.MovieClip;
    import zl.transitions.Tween;
    import zl.transitions.TweenEvent;
    import zl.transitions.easing.Strong;
    import source.TWMAIN;

    // The switch to the wireless system on a menu's picture: the antenna
    // kit fades in and the RS-485 wire and the switch button fade out. The
    // menu keeps this object, and so the four tweens, until they end: a
    // tween is driven by weak registrations only.
    public class AntennaFade {
        internal var tweens:Array = [];

        public function AntennaFade(content:MovieClip) {
            super();
            content.antennae.visible = true;
            content.ant_cables.visible = true;
            tweens.push(new Tween(content.antennae, "alpha", Strong.easeIn, 0, 1, 0.5, true));
            tweens.push(new Tween(content.RS485, "alpha", Strong.easeIn, 1, 0, 1, true));
            tweens.push(new Tween(content.ant_cables, "alpha", Strong.easeIn, 0, 1, 1.5, true));
            tweens.push(new Tween(content.wirelessBtn, "alpha", Strong.easeIn, 1, 0, 0.5, true));
            for (var i:int = 0; i < tweens.length; i++)
                tweens[i].addEventListener(TweenEvent.MOTION_FINISH, finished);
            TWMAIN.wirelessFlag = true;
        }

        // Whether a tween still runs.
        public function get running():Boolean {
            return tweens.length > 0;
        }

        private function finished(event:TweenEvent):void {
            var i:int = tweens.indexOf(event.target);
            if (i >= 0)
                tweens.splice(i, 1);
        }
    }
}

package source.COMMON {
    import zarvel.display.MovieClip;
    import zarvel.events.Event;
    import zarvel.events.MouseEvent;
    import source.ABOUT.About1;
    import source.Menus.How2BasixMenu;
    import source.Menus.Wired_Install_Menu;
    import source.Menus.Wired_Overview_Menu;
    import source.Troubleshoot.TroubleNotice;

    // The home screen: one instance for the guide's life, with the five
    // entries of the guide. Its buttons keep their listeners, so they work
    // every time the screen is shown again.
    public class Splash_screen extends MovieClip {
        internal var uses:int;
        public var textlayer:MovieClip;

        public function Splash_screen() {
            super();
            textlayer = new Splashtext();
            textlayer.x = 0;
            textlayer.y = 0;
            addChild(textlayer);
            addEventListener(Event.ADDED_TO_STAGE, addedtostage, false, 0, true);
            name = "splash";
        }

        internal function addedtostage(event:*):void {
            removeEventListener(Event.ADDED_TO_STAGE, addedtostage);
            addEventListener(Event.REMOVED_FROM_STAGE, removedfromstage, false, 0, true);
            textlayer.alpha = 1;
            textlayer.homeBtns.TrubleBtn.addEventListener(MouseEvent.CLICK, troublenotice);
            textlayer.homeBtns.OvBtn.addEventListener(MouseEvent.CLICK, overview);
            textlayer.homeBtns.INSTALLbtn.addEventListener(MouseEvent.CLICK, installation);
            textlayer.homeBtns.howtobtn.addEventListener(MouseEvent.CLICK, how2menu);
            textlayer.homeBtns.AboutBtn.addEventListener(MouseEvent.CLICK, bout1);
        }

        internal function removedfromstage(event:*):void {
        }

        internal function troublenotice(event:*):void {
            trace("@ Splash, OK");
            MovieClip(parent).dothis(new TroubleNotice());
        }

        internal function overview(event:*):void {
            MovieClip(parent).dothis(new Wired_Overview_Menu());
        }

        internal function installation(event:*):void {
            MovieClip(parent).dothis(new Wired_Install_Menu());
        }

        internal function how2menu(event:*):void {
            MovieClip(parent).dothis(new How2BasixMenu());
        }

        internal function bout1(event:*):void {
            MovieClip(parent).dothis(new About1());
        }
    }
}

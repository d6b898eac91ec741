package source.Menus {
    import source.HowToBasics.Compatibility;
    import source.HowToBasics.Networks1;
    import source.HowToBasics.PartsList;
    import source.HowToBasics.Updates1;
    import source.HowToBasics.video_vivedovuv;
    import source.TWMAIN;
    import zarvel.display.MovieClip;
    import zarvel.events.Event;
    import zarvel.events.MouseEvent;

    // The how-to menu: parts, updates, networks, compatible devices and the
    // wire-stripping video.
    public class How2BasixMenu extends MovieClip {
        public var content:MovieClip = new ht_menu();

        public function How2BasixMenu() {
            super();
            addEventListener(Event.ADDED_TO_STAGE, onstage);
            addEventListener(Event.REMOVED_FROM_STAGE, offstage);
        }

        internal function onstage(e:*):void {
            TWMAIN.navbar.visible = true;
            TWMAIN.navbar.background.visible = false;
            TWMAIN.navbar.backbutton.visible = false;
            addChild(content);
            content.updateBtn.addEventListener(MouseEvent.CLICK, updates);
            content.compatBtn.addEventListener(MouseEvent.CLICK, goCompatibilty);
            content.networkBtn.addEventListener(MouseEvent.CLICK, goNetworks);
            content.partsBtn.addEventListener(MouseEvent.CLICK, goParts);
            content.vivedovuvBtn.addEventListener(MouseEvent.CLICK, goVivedovuvVid);
        }

        internal function offstage(e:*):void {
            removeEventListener(Event.REMOVED_FROM_STAGE, offstage);
        }

        internal function updates(e:*):void {
            content.updateBtn.removeEventListener(MouseEvent.CLICK, updates);
            MovieClip(parent).dothis(new Updates1());
        }

        internal function goCompatibilty(e:*):void {
            content.compatBtn.removeEventListener(MouseEvent.CLICK, goCompatibilty);
            MovieClip(parent).dothis(new Compatibility());
        }

        internal function goNetworks(e:*):void {
            content.networkBtn.removeEventListener(MouseEvent.CLICK, goNetworks);
            MovieClip(parent).dothis(new Networks1());
        }

        internal function goParts(e:*):void {
            content.partsBtn.removeEventListener(MouseEvent.CLICK, goParts);
            MovieClip(parent).dothis(new PartsList());
        }

        internal function goVivedovuvVid(e:*):void {
            content.vivedovuvBtn.removeEventListener(MouseEvent.CLICK, goVivedovuvVid);
            MovieClip(parent).dothis(new video_vivedovuv());
        }
    }
}

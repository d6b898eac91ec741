package source.Troubleshoot {
    import source.ClassB2;
    import source.TWMAIN;
    import zarvel.display.MovieClip;
    import zarvel.events.Event;
    import zarvel.events.MouseEvent;

    // A node of a troubleshooting decision tree: one question or instruction
    // (its content symbol) over a tinted backdrop, with answer buttons that
    // show the next node, another guide screen or the result screen. Each
    // node is a class of its own made from the node table
    // (troubleshoot/nodes.table): its constructor gives the content and the
    // backdrop's values and names its buttons, each with the handler method
    // that answers it, in the order they are wired.
    //
    // Shown again by the back button, a node runs onstage again (a further
    // backdrop under the content, the buttons wired again) unless its
    // offstage also removed onstage; offstage itself runs at the first
    // removal only.
    public class DecisionNode extends MovieClip {
        public var content:MovieClip;
        public var n:Number;
        public var t:Number;
        public var u:Number;
        public var v:Number;
        public var tint1:String;
        public var tint2:String;
        public var tint3:String;
        public var tint4:String;
        // The PC or Mac popup opened last (nodes with popups).
        public var pcn:MovieClip = null;

        // The wired buttons, in wiring order: the path of the child below
        // content ("yes2", "popup1.xbox"), its handler, and whether the
        // handler keeps its listener.
        private var wiredPaths:Array = [];
        private var wiredHandlers:Array = [];
        private var wiredKeeps:Array = [];
        // Buttons whose listeners offstage removes first.
        private var offstagePaths:Array = [];
        private var offstageHandlers:Array = [];
        private var backdrop:Boolean = true;
        // The backdrop, built at the first onstage and kept for the next.
        private var box:ClassB2 = null;
        private var onstageOnce:Boolean = false;
        private var scrim:Boolean = false;
        private var onstageTraces:Array = [];
        private var pcTrace:Boolean = false;

        public function DecisionNode(symbol:MovieClip, boxes:Number, height1:Number, height2:Number,
                                     height3:Number, letter1:String, letter2:String, letter3:String,
                                     letter4:String) {
            n = boxes;
            t = height1;
            u = height2;
            v = height3;
            tint1 = letter1;
            tint2 = letter2;
            tint3 = letter3;
            tint4 = letter4;
            content = symbol;
            super();
            addEventListener(Event.ADDED_TO_STAGE, onstage);
            addEventListener(Event.REMOVED_FROM_STAGE, offstage);
        }

        // ---- what the node table says of a node ----

        // The child at `path` answers with `handler`; unless the handler
        // keeps its listener, it removes the listener of every button wired
        // to it before it shows its target.
        protected function wire(path:String, handler:Function, keeps:Boolean = false):void {
            wiredPaths.push(path);
            wiredHandlers.push(handler);
            wiredKeeps.push(keeps);
        }

        // offstage removes this button's listener before its own.
        protected function removedOffstage(path:String, handler:Function):void {
            offstagePaths.push(path);
            offstageHandlers.push(handler);
        }

        // A node without a backdrop: its content brings its own.
        protected function withoutBackdrop():void {
            backdrop = false;
        }

        // offstage also removes onstage: shown again, the node is as it was
        // left, and its handlers keep their listeners.
        protected function setUpOnce():void {
            onstageOnce = true;
        }

        // The content's scrim and popup1 to popup3: hidden at every onstage,
        // opened by their buttons and closed by their xbox.
        protected function withScrimPopups():void {
            scrim = true;
        }

        // Trace lines written at the end of onstage.
        protected function traceOnstage(lines:Array):void {
            onstageTraces = lines;
        }

        // toPCnote writes "u got it" first.
        protected function tracePCnote():void {
            pcTrace = true;
        }

        // ---- the stage handlers ----

        internal function onstage(e:*):void {
            if (backdrop) {
                if (box == null)
                    box = new ClassB2(n, t, u, v, tint1, tint2, tint3, tint4);
                addChild(box);
            }
            addChild(content);
            TWMAIN.navbar.visible = true;
            if (scrim) {
                content.scrim.visible = false;
                content.scrim.alpha = 0.7;
                content.popup1.visible = false;
                content.popup2.visible = false;
                content.popup3.visible = false;
            }
            for (var i:int = 0; i < wiredPaths.length; i++)
                child(wiredPaths[i]).addEventListener(MouseEvent.CLICK, wiredHandlers[i]);
            for (var j:int = 0; j < onstageTraces.length; j++)
                trace(onstageTraces[j]);
        }

        internal function offstage(e:*):void {
            for (var i:int = 0; i < offstagePaths.length; i++)
                child(offstagePaths[i]).removeEventListener(MouseEvent.CLICK, offstageHandlers[i]);
            if (onstageOnce)
                removeEventListener(Event.ADDED_TO_STAGE, onstage);
            removeEventListener(Event.REMOVED_FROM_STAGE, offstage);
        }

        // ---- what the handlers do ----

        // Shows a new screen of the class `target`.
        protected function show(handler:Function, target:Class):void {
            release(handler);
            MovieClip(parent).dothis(new target());
        }

        // Shows the result screen of a result code.
        protected function result(handler:Function, code:String):void {
            release(handler);
            MovieClip(parent).dothis(new Generic(code));
        }

        // Opens a popup of the content over the scrim.
        protected function openPopup(name:String):void {
            content[name].visible = true;
            content.scrim.visible = true;
        }

        // An xbox closes its own popup and the scrim.
        protected function closeScrimPopup(event:*):void {
            trace(event.target.name);
            event.target.parent.visible = false;
            content.scrim.visible = false;
        }

        // The PC or Mac note of the tree's nodes, laid over the node until
        // its OK button takes it away; the node's buttons keep their
        // listeners.
        public function toPCnote(e:*):void {
            if (pcTrace)
                trace("u got it");
            openNote(new pcdata());
        }

        public function toMacnote(e:*):void {
            openNote(new macdata());
        }

        // Takes away the note whose OK button was tapped. `pcn` holds the
        // note opened last only: with two notes open, each OK button still
        // closes its own.
        public function closePopUp(e:*):void {
            var note:* = e.currentTarget.parent;
            if (note.parent == this)
                removeChild(note);
        }

        private function openNote(note:MovieClip):void {
            pcn = note;
            addChild(pcn);
            pcn.okBtn.addEventListener(MouseEvent.CLICK, closePopUp);
        }

        private function release(handler:Function):void {
            for (var i:int = 0; i < wiredPaths.length; i++)
                if (wiredHandlers[i] == handler && !wiredKeeps[i])
                    child(wiredPaths[i]).removeEventListener(MouseEvent.CLICK, handler);
        }

        // The child of content at a dotted path.
        private function child(path:String):* {
            var names:Array = path.split(".");
            var at:* = content;
            for (var i:int = 0; i < names.length; i++)
                at = at[names[i]];
            return at;
        }
    }
}

// The user-interface classes of the player library, declared at their numbers
// (PlayerClasses.txt). Their members come with the subsystems that own
// them, which move each class beside its natives.
package zarvel.ui {
    // This platform offers no clipboard items on its context menus: each
    // reads false and keeps no value.
    public class ContextMenuClipboardItems {
        public function ContextMenuClipboardItems() {}
        public function get cut():Boolean { return false; }
        public function set cut(value:Boolean):void {}
        public function get copy():Boolean { return false; }
        public function set copy(value:Boolean):void {}
        public function get paste():Boolean { return false; }
        public function set paste(value:Boolean):void {}
        public function get clear():Boolean { return false; }
        public function set clear(value:Boolean):void {}
        public function get selectAll():Boolean { return false; }
        public function set selectAll(value:Boolean):void {}
        public function clone():ContextMenuClipboardItems { return null; }
    }
}

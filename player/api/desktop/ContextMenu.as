// The context menu over content and its items, built on the native menus;
// like them they hold nothing on this platform. The two option holders
// read false for every option.
package zarvel.ui {
    import zarvel.display.NativeMenu;
    import zarvel.display.NativeMenuItem;
    import zarvel.display.Stage;
    import zarvel.net.URLRequest;

    [native(cls="RootPlayerDispatcherClass")]
    public class ContextMenu extends NativeMenu {
        public static function get isSupported():Boolean { return false; }

        public function ContextMenu() { super(); }

        public function get builtInItems():ContextMenuBuiltInItems { return new ContextMenuBuiltInItems(); }
        public function set builtInItems(value:ContextMenuBuiltInItems):void {}
        public function get clipboardItems():ContextMenuClipboardItems {
            var items:ContextMenuClipboardItems = new ContextMenuClipboardItems();
            items.selectAll = false;
            return items;
        }
        public function set clipboardItems(value:ContextMenuClipboardItems):void {}
        public function get customItems():Array { return null; }
        public function set customItems(value:Array):void {}
        public function get link():URLRequest { return null; }
        public function set link(value:URLRequest):void {}
        public function get clipboardMenu():Boolean { return false; }
        public function set clipboardMenu(value:Boolean):void {}
        public function hideBuiltInItems():void {}
        public function configureCustomItems(items:Array, useSystemItems:Boolean, useClipboardItems:Boolean,
                                             clipboardItems:ContextMenuClipboardItems):Array { return null; }
        override public function get items():Array { return null; }
        override public function set items(value:Array):void {}
        override public function get numItems():int { return 0; }
        override public function addItemAt(item:NativeMenuItem, index:int):NativeMenuItem { return null; }
        override public function getItemAt(index:int):NativeMenuItem { return null; }
        override public function removeItemAt(index:int):NativeMenuItem { return null; }
        override public function containsItem(item:NativeMenuItem):Boolean { return false; }
        override public function getItemIndex(item:NativeMenuItem):int { return -1; }
        override public function removeAllItems():void {}
        override public function display(stage:Stage, stageX:Number, stageY:Number):void {}
        override public function clone():NativeMenu { return new ContextMenu(); }
    }

    [native(cls="RootPlayerDispatcherClass")]
    public class ContextMenuItem extends NativeMenuItem {
        public function ContextMenuItem(caption:String, separatorBefore:Boolean = false, enabled:Boolean = true,
                                        visible:Boolean = true) {
            super("", false);
        }
        public function get caption():String { return null; }
        public function set caption(value:String):void {}
        public function get separatorBefore():Boolean { return false; }
        public function set separatorBefore(value:Boolean):void {}
        public function get visible():Boolean { return false; }
        public function set visible(value:Boolean):void {}
        override public function clone():NativeMenuItem { return new ContextMenuItem(label, false, true, true); }
    }

    public final class ContextMenuBuiltInItems {
        public function ContextMenuBuiltInItems() {}
        public function get print():Boolean { return false; }
        public function set print(value:Boolean):void {}
        public function get forwardAndBack():Boolean { return false; }
        public function set forwardAndBack(value:Boolean):void {}
        public function get rewind():Boolean { return false; }
        public function set rewind(value:Boolean):void {}
        public function get loop():Boolean { return false; }
        public function set loop(value:Boolean):void {}
        public function get play():Boolean { return false; }
        public function set play(value:Boolean):void {}
        public function get quality():Boolean { return false; }
        public function set quality(value:Boolean):void {}
        public function get zoom():Boolean { return false; }
        public function set zoom(value:Boolean):void {}
        public function get save():Boolean { return false; }
        public function set save(value:Boolean):void {}
    }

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

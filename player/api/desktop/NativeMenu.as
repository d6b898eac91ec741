// The operating system's menus. This platform has none: a menu holds no
// items and shows nothing, and an item keeps none of what it is given.
// Both classes keep their whole interface so that content that builds
// menus runs; their natives only refuse menus in background workers.
package zarvel.display {
    import zarvel.events.EventDispatcher;
    import zarvel.events.KeyboardEvent;
    import zarvel.events.MouseEvent;

    [native(cls="RootPlayerDispatcherClass")]
    public class NativeMenu extends EventDispatcher {
        public static function get isSupported():Boolean { return false; }

        public function NativeMenu() { super(); }

        public function get parent():NativeMenu { return null; }
        public function get items():Array { return null; }
        public function set items(value:Array):void {}
        public function get numItems():int { return 0; }
        public function addItem(item:NativeMenuItem):NativeMenuItem { return null; }
        public function addItemAt(item:NativeMenuItem, index:int):NativeMenuItem { return null; }
        public function addSubmenu(submenu:NativeMenu, label:String):NativeMenuItem { return null; }
        public function addSubmenuAt(submenu:NativeMenu, index:int, label:String):NativeMenuItem { return null; }
        public function containsItem(item:NativeMenuItem):Boolean { return false; }
        public function getItemAt(index:int):NativeMenuItem { return null; }
        public function getItemByName(name:String):NativeMenuItem { return null; }
        public function getItemIndex(item:NativeMenuItem):int { return -1; }
        public function setItemIndex(item:NativeMenuItem, index:int):void {}
        public function removeItem(item:NativeMenuItem):NativeMenuItem { return null; }
        public function removeItemAt(index:int):NativeMenuItem { return null; }
        public function removeAllItems():void {}
        public function display(stage:Stage, stageX:Number, stageY:Number):void {}
        public function dispatchContextMenuSelect(event:MouseEvent):void {}
        public function willPerformKeyEquivalent(event:KeyboardEvent):Boolean { return false; }
        public function performKeyEquivalent(event:KeyboardEvent, index:int):Boolean { return false; }
        public function clone():NativeMenu { return new NativeMenu(); }
    }

    public class NativeMenuItem extends EventDispatcher {
        public function NativeMenuItem(label:String = "", isSeparator:Boolean = false) { super(); }

        public function get label():String { return null; }
        public function set label(value:String):void {}
        public function get name():String { return null; }
        public function set name(value:String):void {}
        public function get keyEquivalent():String { return null; }
        public function set keyEquivalent(value:String):void {}
        public function get keyEquivalentModifiers():Array { return null; }
        public function set keyEquivalentModifiers(value:Array):void {}
        public function get mnemonicIndex():int { return 0; }
        public function set mnemonicIndex(value:int):void {}
        public function get submenu():NativeMenu { return null; }
        public function set submenu(value:NativeMenu):void {}
        public function get menu():NativeMenu { return null; }
        public function get data():Object { return null; }
        public function set data(value:Object):void {}
        public function get enabled():Boolean { return false; }
        public function set enabled(value:Boolean):void {}
        public function get checked():Boolean { return false; }
        public function set checked(value:Boolean):void {}
        public function get isSeparator():Boolean { return false; }
        public function willPerformKeyEquivalent(event:KeyboardEvent):Boolean { return false; }
        public function performKeyEquivalent(event:KeyboardEvent, index:int):Boolean { return false; }
        public function clone():NativeMenuItem { return new NativeMenuItem(""); }
        override public function toString():String {
            return "[NativeMenuItem label=null keyEquivalent=null keyEquivalentChar=0 keyEquivalentModifiers=null]";
        }
    }
}

// What scripts see of the text fields' context menus, traced line by line:
// a selectable field makes a clipboard menu on its first read (the same
// object on every read), fields that cannot be selected and other objects
// have none; a menu of the script's own, shown for a "contextMenu" event,
// hears what the focused field's commands can do and the link under the
// pointer; the soft keyboard is the default one, on the stage or off it.
package {
    import zarvel.desktop.Clipboard;
    import zarvel.desktop.ClipboardFormats;
    import zarvel.display.NativeMenu;
    import zarvel.display.Sprite;
    import zarvel.events.MouseEvent;
    import zarvel.text.TextField;
    import zarvel.text.TextFieldType;
    import zarvel.ui.ContextMenu;

    public class MenuChecks {
        private static function kind(menu:NativeMenu):String {
            if (menu == null)
                return "null";
            return menu is ContextMenu ? "ContextMenu" : "NativeMenu";
        }

        // A "contextMenu" press at a point of the field (its own pixels).
        private static function press(field:TextField, x:Number, y:Number):void {
            field.dispatchEvent(new MouseEvent(MouseEvent.CONTEXT_MENU, true, false, x, y));
        }

        public static function run(host:Sprite):void {
            var input:TextField = new TextField();
            input.type = TextFieldType.INPUT;
            var shown:TextField = new TextField();
            var fixed:TextField = new TextField();
            fixed.selectable = false;
            var first:NativeMenu = input.contextMenu;
            trace("menu input " + kind(first) + (input.contextMenu === first ? " the same" : " another"));
            trace("menu dynamic " + kind(shown.contextMenu));
            trace("menu not selectable " + kind(fixed.contextMenu));
            trace("menu sprite " + kind(new Sprite().contextMenu));
            trace("softKeyboard off the stage " + new Sprite().softKeyboard + ", on it " + host.softKeyboard +
                  ", a field " + input.softKeyboard);

            var link:TextField = new TextField();
            link.x = 10;
            link.y = 100;
            link.width = 200;
            link.height = 30;
            link.htmlText = "<a href='http://example.com/menu'>link</a> plain";
            host.addChild(link);
            var menu:RecordingMenu = new RecordingMenu();
            link.contextMenu = menu;
            host.stage.focus = link;
            link.setSelection(0, 4);
            press(link, 6, 10);
            press(link, 150, 10);
            trace("menu links " + menu.links.join(" "));
            trace("menu dynamic field " + menu.items.heard.join(" "));

            var entry:TextField = new TextField();
            entry.type = TextFieldType.INPUT;
            entry.x = 10;
            entry.y = 140;
            entry.text = "typed";
            host.addChild(entry);
            var entryMenu:RecordingMenu = new RecordingMenu();
            entry.contextMenu = entryMenu;
            host.stage.focus = entry;
            entry.setSelection(1, 3);
            Clipboard.generalClipboard.setData(ClipboardFormats.TEXT_FORMAT, "to paste");
            press(entry, 5, 5);
            trace("menu input field " + entryMenu.items.heard.join(" "));
            Clipboard.generalClipboard.clear();
            entry.setSelection(2, 2);
            press(entry, 5, 5);
            trace("menu input field, empty clipboard " + entryMenu.items.heard.join(" "));
            host.removeChild(link);
            host.removeChild(entry);
        }
    }
}

import zarvel.net.URLRequest;
import zarvel.ui.ContextMenu;
import zarvel.ui.ContextMenuClipboardItems;

class RecordingItems extends ContextMenuClipboardItems {
    public var heard:Array = [];
    override public function set cut(value:Boolean):void { heard = ["cut " + value]; }
    override public function set copy(value:Boolean):void { heard.push("copy " + value); }
    override public function set paste(value:Boolean):void { heard.push("paste " + value); }
    override public function set clear(value:Boolean):void { heard.push("clear " + value); }
    override public function set selectAll(value:Boolean):void { heard.push("selectAll " + value); }
}

class RecordingMenu extends ContextMenu {
    public var links:Array = [];
    public var items:RecordingItems = new RecordingItems();
    override public function get clipboardItems():ContextMenuClipboardItems { return items; }
    override public function set link(value:URLRequest):void { links.push(value ? value.url : "null"); }
}

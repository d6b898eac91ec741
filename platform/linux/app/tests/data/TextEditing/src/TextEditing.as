// An input field that has the focus from the start, and the trace of what
// the keyboard does to it: the text typed (textInput, change) and, at each
// key's release, the key with its modifiers and the selection. Before it
// takes the focus, the checks of the fields' menus and of word wrap run
// (MenuChecks, WrapChecks).
package {
    import zarvel.display.Sprite;
    import zarvel.events.Event;
    import zarvel.events.KeyboardEvent;
    import zarvel.events.TextEvent;
    import zarvel.text.TextField;
    import zarvel.text.TextFieldType;

    public class TextEditing extends Sprite {
        private var entry:TextField;

        public function TextEditing() {
            entry = new TextField();
            entry.name = "entry";
            entry.type = TextFieldType.INPUT;
            entry.border = true;
            entry.x = 10;
            entry.y = 10;
            entry.width = 300;
            entry.height = 24;
            addChild(entry);
            entry.addEventListener(TextEvent.TEXT_INPUT, function(e:TextEvent):void {
                trace("textInput " + e.text);
            });
            entry.addEventListener(Event.CHANGE, function(e:Event):void {
                trace("change " + entry.text);
            });
            stage.addEventListener(KeyboardEvent.KEY_UP, function(e:KeyboardEvent):void {
                trace("keyUp " + e.keyCode + (e.ctrlKey ? " ctrl" : "") + " selection " +
                      entry.selectionBeginIndex + "-" + entry.selectionEndIndex);
            });
            MenuChecks.run(this);
            WrapChecks.run(this);
            stage.focus = entry;
            trace("ready");
        }
    }
}

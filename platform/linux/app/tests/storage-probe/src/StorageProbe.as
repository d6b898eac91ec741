// The storage probe: each key runs one of the local storage's operations as
// an application of one's own runs them (compiled ahead of time into its
// player), tracing what it saw:
//   b  the four dialogs of a File, one after the other (and the refusals of
//      a second dialog while one is open and of a null title)
package {
    import zarvel.display.Sprite;
    import zarvel.events.*;
    import zarvel.filesystem.File;
    import zarvel.net.FileFilter;

    public class StorageProbe extends Sprite {
        public function StorageProbe() {
            stage.addEventListener(KeyboardEvent.KEY_DOWN, function(e:KeyboardEvent):void {
                if (e.charCode == 98)
                    new BrowseProbe().run();
            });
            trace('ready');
        }
    }
}

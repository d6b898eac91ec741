// The storage probe: each key runs one of the local storage's operations as
// an application of one's own runs them (compiled ahead of time into its
// player), tracing what it saw:
//   b  the four dialogs of a File, one after the other (and the refusals of
//      a second dialog while one is open and of a null title)
//   w  two items into the encrypted local store
//   e  the encrypted local store's items read back, and a third stored
//   s  values stored in an SQL database through its columns' conversions
//   o  an SQL database this runtime did not make (its own checks)
package {
    import zarvel.display.Sprite;
    import zarvel.events.*;

    public class StorageProbe extends Sprite {
        public function StorageProbe() {
            stage.addEventListener(KeyboardEvent.KEY_DOWN, function(e:KeyboardEvent):void {
                if (e.charCode == 98)
                    new BrowseProbe().run();
                else if (e.charCode == 119)
                    ElsProbe.write();
                else if (e.charCode == 101)
                    ElsProbe.read();
                else if (e.charCode == 115)
                    new SqlProbe().conversions();
                else if (e.charCode == 111)
                    new SqlProbe().olderDatabase();
            });
            trace('ready');
        }
    }
}

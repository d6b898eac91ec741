// The desktop classes of the player library, declared at their numbers
// (PlayerClasses.txt). Their members come with the subsystems that own
// them, which move each class beside its natives.
package zarvel.desktop {
    import zarvel.events.EventDispatcher;

    public class Clipboard {}
    public class NativeApplication extends EventDispatcher {
        // The edit commands: a key press of the command for the focused
        // object of the application's window (natives beside the
        // InteractiveObject edit queries, player/api/display/InteractiveObject.cpp).
        public native function cut():Boolean;
        public native function copy():Boolean;
        public native function paste():Boolean;
        public native function clear():Boolean;
        public native function selectAll():Boolean;
    }
}

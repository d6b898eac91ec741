// The event classes and the event dispatcher of the player library, declared at their numbers
// (PlayerClasses.txt). Their members come with the subsystems that own
// them, which move each class beside its natives.
package zarvel.events {
    public class SoftKeyboardEvent extends Event {
        public function SoftKeyboardEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false) {
            super(type, bubbles, cancelable);
        }
    }
    public class ContextMenuEvent extends Event {
        public function ContextMenuEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false) {
            super(type, bubbles, cancelable);
        }
    }
    public class IMEEvent extends TextEvent {
        public function IMEEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false) {
            super(type, bubbles, cancelable);
        }
    }
}

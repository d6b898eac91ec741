// The runtime's utility classes of the player library, declared at their numbers
// (PlayerClasses.txt). Their members come with the subsystems that own
// them, which move each class beside its natives.
package tuvo.utils {
    public class ZipArchive {}
}

// The system classes of the player library, declared at their numbers
// (PlayerClasses.txt). Their members come with the subsystems that own
// them, which move each class beside its natives.
package zarvel.system {
    import zarvel.events.EventDispatcher;

    public class WorkerDomain {}
    public class ApplicationDomain {}
    public class SecurityDomain {}
    public class Security {}
    public class LoaderContext {}
    public class JPEGLoaderContext extends LoaderContext {}
    public class Worker extends EventDispatcher {}
}

// The system classes of the player library, declared at their numbers
// (PlayerClasses.txt). Their members come with the subsystems that own
// them, which move each class beside its natives.
package zarvel.system {
    import zarvel.display.DisplayObjectContainer;

    public class SecurityDomain {}
    // How a Loader loads: the domain the code goes into, the parameters the
    // content reads, where the content is placed and when images decode.
    public class LoaderContext {
        public var checkPolicyFile:Boolean = false;
        public var applicationDomain:ApplicationDomain = null;
        public var securityDomain:SecurityDomain = null;
        public var allowCodeImport:Boolean = true;
        public var requestedContentParent:DisplayObjectContainer = null;
        public var parameters:Object = null;
        public var imageDecodingPolicy:String = "onDemand";

        public function LoaderContext(checkPolicyFile:Boolean = false, applicationDomain:ApplicationDomain = null,
                                      securityDomain:SecurityDomain = null) {
            this.checkPolicyFile = checkPolicyFile;
            this.applicationDomain = applicationDomain;
            this.securityDomain = securityDomain;
        }
    }
    public class JPEGLoaderContext extends LoaderContext {
        public var deblockingFilter:Number = 0;

        public function JPEGLoaderContext(deblockingFilter:Number = 0, checkPolicyFile:Boolean = false,
                                          applicationDomain:ApplicationDomain = null,
                                          securityDomain:SecurityDomain = null) {
            super(checkPolicyFile, applicationDomain, securityDomain);
            this.deblockingFilter = deblockingFilter;
        }
    }
}

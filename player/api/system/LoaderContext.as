// The options of a load: the domain the loaded code goes into, the security
// domain it asks for, whether it may bring code, where the content is
// placed, the parameters it reads and when images decode. Each loader
// checks the options it uses.
package zarvel.system {
    import zarvel.display.DisplayObjectContainer;

    public class LoaderContext {
        public var checkPolicyFile:Boolean;
        public var applicationDomain:ApplicationDomain;
        public var securityDomain:SecurityDomain;
        public var allowCodeImport:Boolean;
        public var requestedContentParent:DisplayObjectContainer;
        public var parameters:Object;
        public var imageDecodingPolicy:String;

        public function LoaderContext(checkPolicyFile:Boolean = false, applicationDomain:ApplicationDomain = null,
                                      securityDomain:SecurityDomain = null) {
            parameters = null;
            super();
            this.checkPolicyFile = checkPolicyFile;
            this.applicationDomain = applicationDomain;
            this.securityDomain = securityDomain;
            requestedContentParent = null;
            parameters = null;
            imageDecodingPolicy = ImageDecodingPolicy.ON_DEMAND;
            // The application's own code imports code only when it asks to.
            allowCodeImport = Security.sandboxType != Security.APPLICATION;
        }

        public function get allowLoadBytesCodeExecution():Boolean { return allowCodeImport; }
        public function set allowLoadBytesCodeExecution(value:Boolean):void { allowCodeImport = value; }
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

    public final class ImageDecodingPolicy {
        public static const ON_DEMAND:String = "onDemand";
        public static const ON_LOAD:String = "onLoad";
    }
}

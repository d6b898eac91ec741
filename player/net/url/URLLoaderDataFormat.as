// URLLoaderDataFormat: how a URLLoader hands over what it received (text,
// bytes or decoded form variables).
package zarvel.net {
    public final class URLLoaderDataFormat {
        public static const TEXT:String = "text";
        public static const BINARY:String = "binary";
        public static const VARIABLES:String = "variables";
    }
}

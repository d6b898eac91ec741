// URLRequest: what a script asks to load (URL, method, data, content type,
// headers) and, for application content, how the transfer goes (redirects,
// cookies, cache, authentication, idle timeout, user agent). Every loader
// reads the native half (URLRequestObject.cpp).
package zarvel.net {
    [native(cls="URLRequestClass", instance="URLRequestObject", methods="auto")]
    public final class URLRequest {
        private static const kInvalidParamError:uint = 2004;
        // An HTTP token: the characters a method name may hold.
        private static const kMethodPattern:RegExp =
            /^(\x21|[\x23-\x26]|\x2A|\x2B|\x2D|\x2E|[\x30-\x39]|[\x41-\x5A]|[\x5E-\x7A])+$/;

        public function URLRequest(url:String = null) {
            if (url != null)
                this.url = url;
            this.requestHeaders = [];
        }

        public native function get url():String;
        public native function set url(value:String):void;
        public native function get data():Object;
        public native function set data(value:Object):void;
        public native function get contentType():String;
        public native function set contentType(value:String):void;

        public native function get method():String;
        // null reads as the text "null" here and is refused by the native.
        public function set method(value:String):void {
            if (!kMethodPattern.test(value))
                Error.throwError(ArgumentError, kInvalidParamError);
            setMethod(value);
        }
        private native function setMethod(value:String):void;

        public native function get requestHeaders():Array;
        // A User-Agent header becomes the request's userAgent instead (where
        // the caller may set it); the rest are checked again when sent.
        public function set requestHeaders(value:Array):void {
            setRequestHeaders(value == null ? null : value.filter(filterRequestHeaders));
        }
        private native function setRequestHeaders(value:Array):void;
        private function filterRequestHeaders(item:*, index:int, array:Array):Boolean {
            try {
                var header:URLRequestHeader = item as URLRequestHeader;
                if (header != null && header.name.toLowerCase() == "user-agent") {
                    userAgent = String(header.value);
                    return false;
                }
            } catch (e:*) {
            }
            return true;
        }

        public native function get digest():String;
        public native function set digest(value:String):void;

        public native function get followRedirects():Boolean;
        public native function set followRedirects(value:Boolean):void;
        public native function get manageCookies():Boolean;
        public native function set manageCookies(value:Boolean):void;
        public native function get useCache():Boolean;
        public native function set useCache(value:Boolean):void;
        public native function get cacheResponse():Boolean;
        public native function set cacheResponse(value:Boolean):void;
        public native function get authenticate():Boolean;
        public native function set authenticate(value:Boolean):void;
        public native function get userAgent():String;
        public native function set userAgent(value:String):void;

        public native function get idleTimeout():Number;
        public function set idleTimeout(value:Number):void {
            if (value < 0)
                Error.throwError(RangeError, 2006);
            _SetIdleTimeout(value);
        }
        private native function _SetIdleTimeout(value:Number):void;

        public native function useRedirectedURL(sourceRequest:URLRequest, wholeURL:Boolean = false,
                                                pattern:* = null, replace:String = null):void;

        // Asked by the loaders for every custom header of application
        // content: true drops the header.
        public function shouldFilterHTTPHeader(name:String):Boolean {
            return false;
        }
    }
}

// URLRequestHeader: one HTTP request header (name and value) of a
// URLRequest's requestHeaders; the loaders filter them when a request is
// sent.
package zarvel.net {
    public final class URLRequestHeader {
        public var name:String;
        public var value:String;

        public function URLRequestHeader(name:String = "", value:String = "") {
            this.name = name;
            this.value = value;
        }
    }
}

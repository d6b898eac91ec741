// User-defined namespaces: definition, attributes, ns::name, use namespace,
// namespace values.
package ns {
    public namespace v1 = "http://example.org/v1";
    public namespace v2;
    public class Api {
        v1 function hello():String { return "v1 hello"; }
        v2 function hello():String { return "v2 hello"; }
        public function hello():String { return "public hello"; }
        v2 function only():String { return "only v2"; }
        public function both():String { return v1::hello() + "/" + v2::hello(); }
    }
}
import ns.*;
var api:Api = new Api();
trace(api.hello());
trace(api.v1::hello());
trace(api.both());
trace(api.v2::hello());
var n:Namespace = v1;
trace(n.uri);
trace(api.n::hello());
function opened():String {
    use namespace v2;
    return api.only();
}
trace(opened());
function viaValue(ns:Namespace):String {
    return ns::greeting();
}
namespace n1 = "urn:n1";
n1 function greeting():String { return "hello from n1"; }
trace(viaValue(n1));
// A run-time qualified name finds the declared property of that namespace
// (a dynamic property can only be public).
n1 var counter:int = 0;
var holder:Namespace = n1;
holder::counter = 1;
holder::counter += 2;
trace(holder::counter);

// The script bridge of the HTML classes: what remains of it without an
// HTML engine.
package zarvel.html.script {
    import zarvel.system.ApplicationDomain;
    import zarvel.utils.Proxy;
    import zarvel.utils.zarvel_proxy;

    // A package of the application's definitions as a page's script sees
    // it: a name under it is looked up as a definition of its application
    // domain. Only the root package has no name.
    public class Package extends Proxy {
        private var m_parent:Package;
        private var m_packageName:String;
        private var m_fullyQualifiedName:String;
        private var m_appDomain:ApplicationDomain;

        public function Package(parent:Package, packageName:String, appDomain:ApplicationDomain) {
            if (parent != null && packageName == null)
                throw new Error("Only the root package may have null name.");
            m_parent = parent;
            m_packageName = packageName;
            m_appDomain = appDomain;
        }
        // Null for the root; made once.
        public function getFullyQualifiedPackageName():String {
            if (m_parent == null)
                return null;
            if (m_fullyQualifiedName == null) {
                var above:String = m_parent.getFullyQualifiedPackageName();
                m_fullyQualifiedName = above == null ? m_packageName : above + "." + m_packageName;
            }
            return m_fullyQualifiedName;
        }
        public function getFullyQualifiedName(name:String):String {
            return m_parent == null ? name : getFullyQualifiedPackageName() + "." + name;
        }
        override zarvel_proxy function hasProperty(name:*):Boolean { return true; }
        // The definition of the name, or null when the domain has none.
        public function doLookup(name:String):Object {
            try {
                return m_appDomain.getDefinition(getFullyQualifiedName(name));
            } catch (e:Error) {}
            return null;
        }
    }

    // The for-in protocol of a bridged object: the k-th name answers at the
    // odd index 2k + 1.
    public class PropertyEnumHelper {
        private var m_propertyNames:Array;
        private var m_enumPropertiesClosure:Function;
        private var m_getPropertyClosure:Function;

        public function PropertyEnumHelper(enumPropertiesClosure:Function, getPropertyClosure:Function) {
            m_enumPropertiesClosure = enumPropertiesClosure;
            m_getPropertyClosure = getPropertyClosure;
        }
        public function nextNameIndex(index:int):int {
            try {
                if (index == 0) {
                    var names:Array = [];
                    m_propertyNames = null;
                    m_enumPropertiesClosure(function(name:*):void { names.push(name); });
                    m_propertyNames = names;
                    return names.length > 0 ? 1 : 0;
                }
                var k:int = index >> 1;
                return m_propertyNames != null && k + 1 < m_propertyNames.length ? 2 * (k + 1) + 1 : 0;
            } catch (e:Error) {}
            return 0;
        }
        public function nextName(index:int):String {
            var k:int = index >> 1;
            if (m_propertyNames == null || k < 0 || k >= m_propertyNames.length)
                return null;
            return String(m_propertyNames[k]);
        }
        public function nextValue(index:int):* {
            var name:String = nextName(index);
            return name == null ? undefined : m_getPropertyClosure(name);
        }
    }
}

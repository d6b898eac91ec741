// The script bridge of the HTML classes: what remains of it without an
// HTML engine.
package zarvel.html.script {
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

/*
 * Follows an instance's name through the multiname, namespace and string pools to its package,
 * checking each index before it is used; a zero or out-of-range index or another kind answers
 * false.
 */
#include "tools/abc/ReservedClasses.h"

namespace tuvo::abc {

bool isReservedClass(const AbcFile& f, const InstanceInfo& instance) {
    if (instance.name == 0 || instance.name >= f.multinames.size())
        return false;
    const Multiname& name = f.multinames[instance.name];
    if (name.kind != MN_QName || name.ns == 0 || name.ns >= f.namespaces.size())
        return false;
    const Namespace& ns = f.namespaces[name.ns];
    return ns.kind == NS_Package && ns.name != 0 && ns.name < f.strings.size() &&
           isReservedClassPackage(f.strings[ns.name]);
}

}  // namespace tuvo::abc

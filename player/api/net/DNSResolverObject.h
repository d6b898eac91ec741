// The native half of DNSResolver: the lookups in flight (each a
// NameLookupCore on a thread of its own) and their answers as "lookup"
// events with records, or "error" events.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "player/api/events/dispatch/EventDispatcherObject.h"
#include "player/net/socket/NameLookupCore.h"

namespace tuvo {

class MethodEnv;
struct NativeClassEntry;

// The records a lookup asks for (what internalLookup is given).
enum DnsRecordKind : int32_t {
    kDnsRecordUnsupported = 0,
    kDnsRecordA = 1,
    kDnsRecordAAAA = 2,
    kDnsRecordPTR = 3,
};

class DNSResolverObject final : public EventDispatcherObject, public NameLookupListener {
public:
    static void* create(void* classObject);
    DNSResolverObject(DispatchTable* vt, ScriptObject* proto) : EventDispatcherObject(vt, proto) {}
    ~DNSResolverObject() override;

    void lookup(MethodEnv* env, String* host, int32_t kind);
    void onLookupAnswer(uint32_t lookupId, const std::vector<std::string>& answers, const std::string& error) override;
    void onLookupGone(uint32_t lookupId) override;

private:
    struct Pending {
        NameLookupCore* core;
        uint32_t id;
        int32_t kind;
        std::string host;
    };
    std::vector<Pending> pending_;
};

class DNSResolverClass : public ClassClosure {
public:
    static void* createClass(void* classTable);
    explicit DNSResolverClass(DispatchTable* vt);
};

void nativeClass_DNSResolverClass(NativeClassEntry& e);

}  // namespace tuvo

#include "player/telemetry/TelemetryCommands.h"

namespace tuvo {

bool TelemetryRequest::fromValue(const TlmReadValue& object, TelemetryRequest* out) {
    using Kind = TlmReadValue::Kind;
    if (object.kind != Kind::Object || object.text != ".request")
        return false;
    *out = TelemetryRequest();
    if (const TlmReadValue* method = object.member("method"); method && method->kind == Kind::String)
        out->method = method->text;
    if (const TlmReadValue* params = object.member("params")) {
        if (params->kind == Kind::Array) {
            out->params = params->values;
        } else if (params->kind != Kind::Null && params->kind != Kind::Undefined) {
            // A single value stands for a one-argument list.
            for (size_t i = 0; i < object.names.size(); ++i)
                if (object.names[i] == "params")
                    out->params.push_back(object.values[i]);
        }
    }
    if (const TlmReadValue* id = object.member("id")) {
        // An integer, or a double truncated and saturated (a huge or NaN
        // id from the peer must not overflow the conversion).
        if (id->kind == Kind::Integer || id->kind == Kind::Double) {
            out->id = readInt32(*id);
            out->hasId = true;
        }
    }
    return true;
}

}  // namespace tuvo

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
        if (id->kind == Kind::Integer) {
            out->id = id->integer;
            out->hasId = true;
        } else if (id->kind == Kind::Double) {
            out->id = int32_t(int64_t(id->number));
            out->hasId = true;
        }
    }
    return true;
}

}  // namespace tuvo

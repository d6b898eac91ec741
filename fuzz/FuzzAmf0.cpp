// The AMF0 readers on outside bytes, as connections, streams, remoting
// gateways and shared objects receive them, in a launched player: the
// reader of script values (with its switch to AMF3, marker 17, whose AMF3
// part lives on the system heap), the reader of legacy values, and a
// remoting response's frame with its values. Every script value read is
// written again (AMF0, or marker 17 and AMF3) and the copy read back. A
// script error is an outcome (deep nesting, a bad AMF3 reference); a crash,
// a read outside the input, a collected table in use or undefined
// arithmetic is a finding. Byte 0 chooses the reader, the rest is the input.
#include <cstdint>
#include <vector>

#include "fuzz/PlayerFuzzSupport.h"
#include "player/net/amf0/AMF0Serializer.h"
#include "player/net/amf0/RazAMF0Reader.h"
#include "player/net/amf0/RazAMF0Writer.h"
#include "player/net/amf0/RemotingEnvelope.h"
#include "vm/builtins/ArrayClass.h"

using namespace tuvo;

namespace {

// Values read, held by an array the collector sees, at most this many.
constexpr uint32_t kMostValues = 64;

void readScriptValues(PlayerTopScope* top, const uint8_t* data, size_t size, uint32_t encoding) {
    ArrayObject* read = newArray(top, 0);
    {
        RazAMF0Reader reader(top, data, size);
        while (read->getLength() < kMostValues && reader.buffer().remaining() > 0 && !reader.buffer().error())
            read->push(reader.readScriptValue());
    }
    // ECMA arrays: a strict array is written element by element up to its
    // length, and a length read from the input may be billions.
    RazAMF0Writer writer(top, encoding, Amf0Arrays::Ecma);
    for (uint32_t i = 0; i < read->getLength(); ++i)
        writer.writeOwnedValue(read->getIndexProperty(i));
    std::vector<uint8_t> written(writer.buffer().bytes(), writer.buffer().bytes() + writer.buffer().position());
    RazAMF0Reader again(top, written.data(), written.size());
    for (uint32_t i = 0; i < read->getLength() && !again.buffer().error(); ++i)
        again.readScriptValue();
}

void readLegacyValues(PlayerTopScope* top, const uint8_t* data, size_t size) {
    AMF0Serializer reader(top->playerCore()->player(), data, size, Amf0Arrays::Ecma);
    for (uint32_t n = 0; n < kMostValues && reader.buffer().remaining() > 0 && !reader.buffer().error(); ++n)
        reader.readValue();
}

void readRemotingResponse(PlayerTopScope* top, const uint8_t* data, size_t size) {
    ArrayObject* kept = newArray(top, 0);
    RazAMF0Reader reader(top, data, size);
    AMF0OutputBuffer& b = reader.buffer();
    b.readU16();  // the version
    auto keep = [&](const std::string& name) {
        ScriptValue v = reader.readScriptValue();
        if (!b.error())
            kept->push(v);
        std::string method;
        remotingResponseId(name, &method);
    };
    walkRemotingResponse(b, [&](const std::string& name, bool) { keep(name); }, keep);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 20))
        return 0;
    const uint8_t mode = data[0];
    test::playerFuzzHarness().run([&](PlayerTopScope* top) {
        switch (mode % 4) {
        case 0: readScriptValues(top, data + 1, size - 1, 0); break;
        case 1: readScriptValues(top, data + 1, size - 1, 3); break;
        case 2: readLegacyValues(top, data + 1, size - 1); break;
        default: readRemotingResponse(top, data + 1, size - 1); break;
        }
    });
    return 0;
}

/*
 * Turns text from a settings file or from setKey callers into a TelemetrySettings, with one
 * process-wide record as the fallback. readTelemetryConfig hands applyLine to the file reader as a
 * callback; applyLine finds the key, cuts out the value and passes both to setKey, which alone
 * converts text and stores fields. The record is built on the first instance() call and lasts
 * until releaseInstance. It is consulted after both files have failed to read, so it must be
 * filled before that call to count.
 */
#include "player/telemetry/TelemetrySettings.h"

#include <cstring>
#include <memory>

#include "player/core/ConfigFiles.h"

namespace tuvo {

namespace {

// In the order a file line is tested against them. The threshold is no
// key of the file: only setKey applies it.
constexpr const char* kFileKeys[] = {
    "TelemetryAddress",   "TelemetryPassword",    "SamplerEnabled",
    "Stage3DCapture",     "DisplayObjectCapture", "CPUCapture",
    "ScriptObjectAllocationTraces", "AllGCAllocationTraces",
};

// The match is exact and case-sensitive: "TRUE", "2" and an empty value all read as false.
bool readBool(const char* value) {
    return !std::strcmp(value, "1") || !std::strcmp(value, "true") || !std::strcmp(value, "yes") ||
           !std::strcmp(value, "on");
}

// An optional "-" and the leading digits; false when there are none.
bool readDecimal(const char* text, int64_t* out) {
    bool negative = *text == '-';
    if (negative)
        ++text;
    if (*text < '0' || *text > '9')
        return false;
    int64_t v = 0;
    // Once v reaches 2^40 further digits are skipped rather than added, so a very long number
    // cannot overflow; it stays far above 65535 and still fails the port check. Text after the
    // digits is ignored: "80x" gives 80.
    for (; *text >= '0' && *text <= '9'; ++text)
        if (v < (int64_t(1) << 40))
            v = v * 10 + (*text - '0');
    *out = negative ? -v : v;
    return true;
}

void setPair(bool* enabled, bool* active, const char* value) {
    if (!std::strcmp(value, "standby")) {
        *enabled = true;
        *active = false;
    } else {
        *enabled = *active = readBool(value);
    }
}

// A function-local static, so the pointer is ready whichever caller comes first; it stays null
// until instance() fills it.
std::unique_ptr<TelemetrySettings>& processRecord() {
    static std::unique_ptr<TelemetrySettings> record;
    return record;
}

bool startsWithIgnoringCase(const char* line, const char* key, const char* end) {
    for (; *key; ++key, ++line) {
        // The line is bounded by end, not by a terminator, so this test must come before the read.
        if (line >= end)
            return false;
        char a = *line, b = *key;
        if (a >= 'A' && a <= 'Z')
            a = char(a + 32);
        if (b >= 'A' && b <= 'Z')
            b = char(b + 32);
        if (a != b)
            return false;
    }
    return true;
}

}  // namespace

void TelemetrySettings::setKey(const char* key, const char* value) {
    if (!key || !value)
        return;
    if (!std::strcmp(key, "TelemetryAddress")) {
        if (!*value)
            return;
        const char* colon = std::strchr(value, ':');
        // A host without a colon leaves the port as it was, the default unless something set it
        // earlier.
        if (!colon) {
            host = value;
            return;
        }
        // Exactly one colon with a host before it is accepted: ":9000" and "a:b:1" change nothing.
        if (std::strchr(colon + 1, ':') || colon == value)
            return;
        int64_t p = 0;
        if (!readDecimal(colon + 1, &p) || p < 1 || p > 65535)
            return;
        // Host and port are stored only after the port passed its checks, so they change together:
        // "box:9000" gives "box" and 9000, while "box:0" leaves both alone.
        port = uint32_t(p);
        host.assign(value, size_t(colon - value));
    } else if (!std::strcmp(key, "TelemetryPassword")) {
        password = value;
    } else if (!std::strcmp(key, "SamplerEnabled")) {
        setPair(&samplerEnabled, &samplerActive, value);
    } else if (!std::strcmp(key, "Stage3DCapture")) {
        setPair(&stage3DEnabled, &stage3DActive, value);
    } else if (!std::strcmp(key, "DisplayObjectCapture")) {
        displayObjectCapture = readBool(value);
    } else if (!std::strcmp(key, "CPUCapture")) {
        cpuCapture = readBool(value);
    } else if (!std::strcmp(key, "ScriptObjectAllocationTraces")) {
        scriptObjectAllocationTraces = readBool(value);
    } else if (!std::strcmp(key, "AllGCAllocationTraces")) {
        allGCAllocationTraces = readBool(value);
    } else if (!std::strcmp(key, "GCAllocationTracesThreshold")) {
        int64_t v = 0;
        if (readDecimal(value, &v))
            gcAllocationTracesThreshold = int32_t(v);
    }
}

void TelemetrySettings::applyLine(const char* line, const char* text, size_t length) {
    const char* end = text + length;
    for (const char* key : kFileKeys) {
        if (!startsWithIgnoringCase(line, key, end))
            continue;
        // A longer word that begins with a key matches too: the value
        // starts after the key's own letters.
        const char* v = line + std::strlen(key);
        while (v < end && (*v == ' ' || *v == '\t' || *v == '='))
            ++v;
        const char* stop = v;
        while (stop < end && *stop != '\r' && *stop != '\n' && *stop != '\0')
            ++stop;
        // Trailing blanks go, inner ones stay: "cpucapture = on  " yields "on", and a password may
        // contain spaces.
        while (stop > v && (stop[-1] == ' ' || stop[-1] == '\t'))
            --stop;
        // The table's spelling of the key is passed, not the line's, because setKey compares
        // exactly. The copy supplies the terminator that the slice of the file's text lacks.
        setKey(key, std::string(v, size_t(stop - v)).c_str());
        return;
    }
}

TelemetrySettings& TelemetrySettings::instance() {
    std::unique_ptr<TelemetrySettings>& record = processRecord();
    if (!record)
        record = std::make_unique<TelemetrySettings>();
    return *record;
}

bool TelemetrySettings::hasInstance() { return processRecord() != nullptr; }

// References obtained from instance() dangle after this; a later instance() starts again from the
// defaults.
void TelemetrySettings::releaseInstance() { processRecord().reset(); }

bool readTelemetryConfig(TelemetrySettings& settings, PlatformFileSystem* fileSystem, const std::string& bundleDirectory) {
    auto handler = [](void* context, const char* line, const char* text, size_t length) {
        static_cast<TelemetrySettings*>(context)->applyLine(line, text, length);
    };
    bool read = false;
    if (fileSystem && !bundleDirectory.empty()) {
        std::string inside = bundleDirectory + "/.telemetry.cfg";
        read = readConfigFile(fileSystem, inside.c_str(), handler, &settings);
        if (!read) {
            std::string folder = bundleDirectory;
            // Trailing slashes must go first, or rfind would stop at the last one and stay inside
            // the folder. "/opt/app/" becomes "/opt/app" and gives "/opt/telemetry.cfg"; a bare
            // "app" gives "./telemetry.cfg".
            while (folder.size() > 1 && folder.back() == '/')
                folder.pop_back();
            size_t slash = folder.rfind('/');
            std::string beside = (slash == std::string::npos ? std::string(".") : folder.substr(0, slash)) + "/telemetry.cfg";
            read = readConfigFile(fileSystem, beside.c_str(), handler, &settings);
        }
    }
    // Asking hasInstance first keeps this from creating a record. The copy replaces every field,
    // and the result is still false.
    if (!read && TelemetrySettings::hasInstance())
        settings = TelemetrySettings::instance();
    return read;
}

}  // namespace tuvo

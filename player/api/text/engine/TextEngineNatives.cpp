// The natives of FontDescription and ElementFormat: font lookups and the
// metrics of the font a description resolves to.
#include <cstdint>

#include "player/api/text/ScriptTextValues.h"
#include "player/core/PlayerTopScope.h"
#include "player/fontengine/FontFile.h"
#include "player/text/TextEngineFonts.h"
#include "vm/builtins/ArrayClass.h"
#include "vm/builtins/ArrayObject.h"
#include "vm/builtins/ByteArrayObject.h"
#include "vm/core/VMCore.h"
#include "vm/exec/ExecCore.h"
#include "vm/exec/MethodEnv.h"

namespace tuvo {

ScriptValue native_FontDescription__embeddedFontExists(MethodEnv* env, int32_t, ScriptValue* argv);
ScriptValue native_FontDescription__deviceFontExists(MethodEnv* env, int32_t, ScriptValue* argv);
ScriptValue native_FontDescription__addEmbeddedFont(MethodEnv* env, int32_t, ScriptValue* argv);
ScriptValue native_ElementFormat__fontMetrics(MethodEnv* env, int32_t, ScriptValue* argv);

namespace {
PlayerTopScope* scopeOf(MethodEnv* env) { return static_cast<PlayerTopScope*>(env->toplevel()); }
}  // namespace

ScriptValue native_FontDescription__embeddedFontExists(MethodEnv* env, int32_t, ScriptValue* argv) {
    std::string name = utf8Of(unitsOfString(argv[1]));
    int32_t style = env->core()->valueToInt32(argv[2]);
    return boolToValue(findEmbeddedFont(scopeOf(env), name, style) != nullptr);
}

ScriptValue native_FontDescription__deviceFontExists(MethodEnv* env, int32_t, ScriptValue* argv) {
    return boolToValue(deviceFontExists(scopeOf(env), unitsOfString(argv[1])));
}

ScriptValue native_FontDescription__addEmbeddedFont(MethodEnv* env, int32_t, ScriptValue* argv) {
    PlayerTopScope* scope = scopeOf(env);
    std::string name = utf8Of(unitsOfString(argv[1]));
    auto* data = static_cast<ByteArrayObject*>(valuePointer(argv[2]));
    int32_t style = env->core()->valueToInt32(argv[3]);
    const ByteArrayCore& bytes = data->bytes();
    if (!addEmbeddedFont(scope, name, bytes.data(), bytes.length(), style))
        scope->raiseArgumentError(kErrorInvalidArgument, env->core()->newStringFromUTF8CString("fontName"));
    return boolToValue(true);
}

// unitsPerEm, strikeout position and size, underline position and
// thickness, the em box (left, bottom, right, top), subscript y size and
// offset, superscript y size and offset, line gap; all in font units.
ScriptValue native_ElementFormat__fontMetrics(MethodEnv* env, int32_t, ScriptValue* argv) {
    PlayerTopScope* scope = scopeOf(env);
    FontLookupKind lookup = env->core()->valueToBoolean(argv[3]) ? FontLookupKind::Embedded : FontLookupKind::Device;
    FontFile* f = resolveEngineFont(scope, unitsOfString(argv[1]), env->core()->valueToInt32(argv[2]), lookup);
    // The em box: vertical ideographic bottom and top across, the horizontal
    // ones up and down.
    FontLineDecoration strikeout = FontFile::strikeoutMetrics(f), underline = FontFile::underlineMetrics(f);
    FontIdeographicBox box = FontFile::ideographicBox(f);
    FontScriptMetrics sub = FontFile::subscriptMetrics(f), super = FontFile::superscriptMetrics(f);
    double values[] = {double(FontFile::unitsPerEm(f)),
                       double(strikeout.position), double(strikeout.size),
                       double(underline.position), double(underline.size),
                       double(box.verticalBottom), double(box.horizontalBottom),
                       double(box.verticalTop), double(box.horizontalTop),
                       double(sub.ySize), double(sub.yOffset),
                       double(super.ySize), double(super.yOffset),
                       double(FontFile::lineMetrics(f).lineGap)};
    ArrayObject* out = newArray(scope, uint32_t(std::size(values)));
    for (double v : values)
        out->push(env->core()->doubleToValue(v));
    return objectToValue(out);
}

}  // namespace tuvo

// Script filter objects to the native filter records a display object
// carries, and back to new script filters.
#pragma once

#include <cstdint>

#include "vm/core/ScriptValue.h"

namespace tuvo {

class MethodEnv;
struct FilterRecord;

// Whether the value is a BitmapFilter at all.
bool isScriptFilter(MethodEnv* env, ScriptValue value);
// What the record is taken for: a filter applied once (BitmapData), or
// assigned to a display object, where a shader filter must have a shader
// (ArgumentError 2171) with a program (2004).
enum class FilterRecordUse : uint8_t { Applied, Assigned };
// The record of a filter of one of the filter classes (false for another
// BitmapFilter): its values read through the filter's getters.
bool filterRecordFromScript(MethodEnv* env, ScriptValue filter, FilterRecord& out,
                            FilterRecordUse use = FilterRecordUse::Applied);
// A new filter object of the record's class, constructed with its values;
// a shader filter's copy gets `shader` (the record keeps only its kernel).
ScriptValue scriptFilterOf(MethodEnv* env, const FilterRecord& record, ScriptValue shader = kNullObject);

}  // namespace tuvo

/* The C interface of a native extension: a shared library in the
 * extension's folder that the runtime opens when script first makes a
 * context of the extension. Its descriptor (META-INF/TNE/extension.xml)
 * names, for the platform "Linux-x86-64" (else "default"), the library
 * file of META-INF/TNE/<platform>/ and its initializer and finalizer.
 *
 * A value crosses as a TuvoObject handle. Handles a function is given, and
 * those it makes, are good until the function returns; a function answers
 * one of them (or 0 for null). Every call below answers TUVO_OK or the
 * reason it could not. Before the initializer runs, the runtime calls the
 * library's TuvoExtensionAttach, when it has one, with the table of these
 * calls; the table stays valid while the process runs. */
#ifndef TUVO_EXTENSION_H
#define TUVO_EXTENSION_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef uint64_t TuvoObject;
typedef struct ExtensionContextHandle* TuvoContext;

typedef TuvoObject (*TuvoFunction)(TuvoContext context, void* functionData, uint32_t argc, TuvoObject argv[]);
typedef struct {
    const uint8_t* name; /* UTF-8, NUL-terminated */
    void* functionData;
    TuvoFunction function;
} TuvoNamedFunction;
typedef void (*TuvoContextInitializer)(void* extensionData, const uint8_t* contextType, TuvoContext context,
                                       uint32_t* functionCount, const TuvoNamedFunction** functions);
typedef void (*TuvoContextFinalizer)(TuvoContext context);
typedef void (*TuvoInitializer)(void** extensionData, TuvoContextInitializer* contextInitializer,
                                TuvoContextFinalizer* contextFinalizer);
typedef void (*TuvoFinalizer)(void* extensionData);

typedef enum {
    TUVO_OK = 0,
    TUVO_TYPE_MISMATCH = 1,
    TUVO_INVALID_OBJECT = 2,
    TUVO_INVALID_ARGUMENT = 3,
    TUVO_ILLEGAL_STATE = 4,
} TuvoResult;

typedef enum {
    TUVO_TYPE_NULL = 0,
    TUVO_TYPE_BOOLEAN = 1,
    TUVO_TYPE_NUMBER = 2,
    TUVO_TYPE_STRING = 3,
    TUVO_TYPE_ARRAY = 4,
    TUVO_TYPE_OBJECT = 5,
} TuvoType;

typedef struct {
    uint32_t version; /* 1 */
    TuvoResult (*getType)(TuvoObject value, TuvoType* type);
    TuvoResult (*getBool)(TuvoObject value, uint32_t* out);
    TuvoResult (*getInt32)(TuvoObject value, int32_t* out);
    TuvoResult (*getUint32)(TuvoObject value, uint32_t* out);
    TuvoResult (*getDouble)(TuvoObject value, double* out);
    /* The string's UTF-8 bytes (not NUL-terminated), good until the function
     * returns. */
    TuvoResult (*getUtf8)(TuvoObject value, uint32_t* length, const uint8_t** bytes);
    TuvoResult (*getArrayLength)(TuvoObject array, uint32_t* length);
    TuvoResult (*getArrayElement)(TuvoObject array, uint32_t index, TuvoObject* element);
    TuvoResult (*newBool)(uint32_t value, TuvoObject* out);
    TuvoResult (*newInt32)(int32_t value, TuvoObject* out);
    TuvoResult (*newUint32)(uint32_t value, TuvoObject* out);
    TuvoResult (*newDouble)(double value, TuvoObject* out);
    TuvoResult (*newUtf8)(uint32_t length, const uint8_t* bytes, TuvoObject* out);
    /* A "status" StatusEvent with the code and level (UTF-8) for the
     * context's object, delivered on a later frame; any thread may call. */
    TuvoResult (*dispatchStatusEventAsync)(TuvoContext context, const uint8_t* code, const uint8_t* level);
    TuvoResult (*getContextNativeData)(TuvoContext context, void** data);
    TuvoResult (*setContextNativeData)(TuvoContext context, void* data);
} TuvoExtensionApi;

typedef void (*TuvoExtensionAttachFunction)(const TuvoExtensionApi* api);

#ifdef __cplusplus
}
#endif

#endif

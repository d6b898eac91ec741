/* The tree's own test extension: functions that read every kind of value
 * they are given, answer values of their own, keep a value past its call
 * (to be refused), and send a status event. */
#include <stdio.h>
#include <string.h>

#include "player/api/external/TuvoExtension.h"

/* Set by TuvoExtensionAttach, which the runtime calls before the initializer; the functions and
   the context initializer below call through it without a null check. */
static const TuvoExtensionApi* api;
/* Holds a handle across calls on purpose: `keep` stores it and `returnKept` answers it in a later
   call. */
static TuvoObject kept;
/* Counts finalized contexts for the whole library, so one context can report on the end of
   another. */
static int finalized;

void TuvoExtensionAttach(const TuvoExtensionApi* table) { api = table; }

/* Appends a description of the value: its type and what it holds. */
static void describe(TuvoObject v, char* out, size_t size) {
    TuvoType type;
    /* Text is added at the terminating NUL, so the buffer must hold a string on entry. snprintf
       cuts what does not fit and still terminates, so `used` stays below `size` and the
       subtraction cannot wrap. */
    size_t used = strlen(out);
    if (api->getType(v, &type) != TUVO_OK) {
        snprintf(out + used, size - used, "invalid ");
        return;
    }
    uint32_t b, length;
    int32_t i;
    double d;
    const uint8_t* bytes;
    switch (type) {
    case TUVO_TYPE_NULL:
        snprintf(out + used, size - used, "null ");
        break;
    case TUVO_TYPE_BOOLEAN:
        api->getBool(v, &b);
        snprintf(out + used, size - used, "bool:%u ", b);
        break;
    case TUVO_TYPE_NUMBER:
        /* The integer reading is tried first: 5 prints as int:5, while -2.5 is refused there and
           prints as number:-2.5. */
        if (api->getInt32(v, &i) == TUVO_OK)
            snprintf(out + used, size - used, "int:%d ", i);
        else if (api->getDouble(v, &d) == TUVO_OK)
            snprintf(out + used, size - used, "number:%g ", d);
        break;
    case TUVO_TYPE_STRING:
        api->getUtf8(v, &length, &bytes);
        /* The length is given as the precision because the bytes have no NUL to stop at. */
        snprintf(out + used, size - used, "string:%.*s ", (int)length, (const char*)bytes);
        break;
    case TUVO_TYPE_ARRAY:
        api->getArrayLength(v, &length);
        snprintf(out + used, size - used, "array:%u[ ", length);
        for (uint32_t k = 0; k < length; ++k) {
            TuvoObject e;
            if (api->getArrayElement(v, k, &e) == TUVO_OK)
                describe(e, out, size);
        }
        /* Measured again, because the nested calls have made the text longer since `used` was
           taken. */
        used = strlen(out);
        snprintf(out + used, size - used, "] ");
        break;
    default:
        snprintf(out + used, size - used, "object ");
        break;
    }
}

/* Starts with the context's type and the argument count, so seven arguments in context "main"
   begin with "main(7) ". */
static TuvoObject describeAll(TuvoContext ctx, void* data, uint32_t argc, TuvoObject argv[]) {
    char text[1024] = "";
    void* type = NULL;
    api->getContextNativeData(ctx, &type);
    snprintf(text, sizeof text, "%s(%u) ", (const char*)type, argc);
    for (uint32_t k = 0; k < argc; ++k)
        describe(argv[k], text, sizeof text);
    TuvoObject out = 0;
    api->newUtf8((uint32_t)strlen(text), (const uint8_t*)text, &out);
    return out;
}

static TuvoObject echo(TuvoContext ctx, void* data, uint32_t argc, TuvoObject argv[]) {
    return argc > 0 ? argv[0] : 0;
}

/* Listed second under the name echo; its answer would show that the later entry had won. */
static TuvoObject notEcho(TuvoContext ctx, void* data, uint32_t argc, TuvoObject argv[]) {
    TuvoObject out = 0;
    api->newUtf8(8, (const uint8_t*)"not echo", &out);
    return out;
}

/* 9 gives 4.5; no argument, or one that getDouble refuses, gives null. */
static TuvoObject half(TuvoContext ctx, void* data, uint32_t argc, TuvoObject argv[]) {
    double d = 0;
    TuvoObject out = 0;
    if (argc < 1 || api->getDouble(argv[0], &d) != TUVO_OK)
        return 0;
    api->newDouble(d / 2, &out);
    return out;
}

static TuvoObject keep(TuvoContext ctx, void* data, uint32_t argc, TuvoObject argv[]) {
    kept = argc > 0 ? argv[0] : 0;
    TuvoObject out = 0;
    api->newBool(1, &out);
    return out;
}

static TuvoObject returnKept(TuvoContext ctx, void* data, uint32_t argc, TuvoObject argv[]) { return kept; }

static TuvoObject notify(TuvoContext ctx, void* data, uint32_t argc, TuvoObject argv[]) {
    api->dispatchStatusEventAsync(ctx, (const uint8_t*)"tester.done", (const uint8_t*)"status");
    return 0;
}

static TuvoObject finalizations(TuvoContext ctx, void* data, uint32_t argc, TuvoObject argv[]) {
    TuvoObject out = 0;
    api->newInt32(finalized, &out);
    return out;
}

/* Static, because the context initializer hands out the table's address and not a copy. */
static const TuvoNamedFunction functions[] = {
    {(const uint8_t*)"describe", NULL, describeAll}, {(const uint8_t*)"echo", NULL, echo},
    {(const uint8_t*)"echo", NULL, notEcho},         {(const uint8_t*)"half", NULL, half},
    {(const uint8_t*)"keep", NULL, keep},            {(const uint8_t*)"returnKept", NULL, returnKept},
    {(const uint8_t*)"notify", NULL, notify},        {(const uint8_t*)"finalizations", NULL, finalizations},
};

static char contextTypes[8][32];
static int contexts;

static void contextInitializer(void* extensionData, const uint8_t* contextType, TuvoContext ctx,
                               uint32_t* count, const TuvoNamedFunction** list) {
    /* Each context gets a slot with its own copy of the type, cut to 31 bytes, and the slots go
       round after eight. */
    char* type = contextTypes[contexts++ % 8];
    snprintf(type, 32, "%s", (const char*)contextType);
    api->setContextNativeData(ctx, type);
    *count = sizeof functions / sizeof functions[0];
    *list = functions;
}

static void contextFinalizer(TuvoContext ctx) { finalized++; }

/* The descriptor names this function, so the two spellings must match. */
void TesterInitialize(void** extensionData, TuvoContextInitializer* ci, TuvoContextFinalizer* cf) {
    *extensionData = NULL;
    *ci = contextInitializer;
    *cf = contextFinalizer;
}

void TesterFinalize(void* extensionData) {}

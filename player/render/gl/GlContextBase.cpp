/*
 * Finds out what the current OpenGL ES driver can do and sorts its multisample configurations into
 * quality levels. The initialize method takes the owner's configuration, sets default options,
 * binds the context, detects capabilities, lets the platform adjust them and builds the quality
 * tables last, because these depend on all the earlier steps. Later, updateConfig compares fresh
 * configurations with the stored one and gathers change flags. The driver entry points found on
 * the way are kept in file-level pointers, shared by all contexts of the process and used by the
 * free functions at the end.
 */
#include "player/render/gl/GlContextBase.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <limits>

#include "player/render/gl/GlHeaders.h"
#include "vm/gc/HeapInstance.h"

namespace tuvo {

namespace {

using BlitFramebufferProc = void (*)(GLint, GLint, GLint, GLint, GLint, GLint, GLint, GLint, GLbitfield, GLenum);
using StorageMultisampleProc = void (*)(GLenum, GLsizei, GLenum, GLsizei, GLsizei);
using StorageCoverageProc = void (*)(GLenum, GLsizei, GLsizei, GLenum, GLsizei, GLsizei);
using ResolveProc = void (*)();
using DiscardProc = void (*)(GLenum, GLsizei, const GLenum*);

// The entry points of the current context's driver, found by the last
// detectCapabilities (one GL context per process is current at a time; the
// players of one process share one driver).
BlitFramebufferProc blitFramebufferEntry = nullptr;
// Null when the driver has no multisampled storage call; glRenderbufferStorageSamples then falls
// back to plain storage.
StorageMultisampleProc storageMultisampleEntry = nullptr;
StorageCoverageProc storageCoverageEntry = nullptr;
// Set only when multisampling comes from the APPLE extension, which resolves through a call of its
// own.
ResolveProc resolveMultisampleEntry = nullptr;
// Holds glInvalidateFramebuffer from version 3 on and a suffixed glDiscardFramebuffer below that;
// both take a target, a count and a list of attachments, so one pointer type serves.
DiscardProc discardFramebufferEntry = nullptr;

// Indexed by GlExtensionKind, so the order must follow the enum. Absent and core both have the
// empty suffix.
const char* const kExtensionSuffixes[7] = {"", "", "ARB", "OES", "EXT", "NV", "APPLE"};

// The result can be null, for instance without a current context; callers have to allow for it.
const char* glString(GLenum name) { return reinterpret_cast<const char*>(glGetString(name)); }

}  // namespace

// For "OpenGL ES 3.2 Mesa" the dot between 3 and 2 is found, and the digits on either side give
// major 3 and minor 2. A null string, or one without such a dot, leaves both at 0.
void GlContextBase::parseVersion(const char* version, int32_t* major, int32_t* minor) {
    *major = *minor = 0;
    if (!version)
        return;
    size_t length = std::strlen(version);
    // Starting at 1 and stopping one short of the end guarantees that the dot has a neighbour on
    // both sides.
    for (size_t i = 1; i + 1 < length; ++i) {
        if (version[i] != '.' || !std::isdigit(static_cast<unsigned char>(version[i - 1])) ||
            !std::isdigit(static_cast<unsigned char>(version[i + 1])))
            continue;
        // Walks back to the first digit of the number, so that "10.1" gives major 10 and not 0.
        size_t start = i;
        while (start > 0 && std::isdigit(static_cast<unsigned char>(version[start - 1])))
            --start;
        int32_t value = 0;
        for (size_t k = start; k < i; ++k)
            value = value * 10 + (version[k] - '0');
        *major = value;
        value = 0;
        for (size_t k = i + 1; k < length && std::isdigit(static_cast<unsigned char>(version[k])); ++k)
            value = value * 10 + (version[k] - '0');
        *minor = value;
        return;
    }
}

// The match is case-sensitive and the first hit wins. A missing string counts as kVendorOther;
// kVendorUnknown is only the value before detection.
GlVendor GlContextBase::vendorOf(const char* vendor) {
    if (!vendor)
        return kVendorOther;
    if (std::strstr(vendor, "NVIDIA"))
        return kVendorNvidia;
    if (std::strstr(vendor, "Qualcomm"))
        return kVendorQualcomm;
    if (std::strstr(vendor, "Imagination Technologies") || std::strstr(vendor, "Apple Computer, Inc.") ||
        std::strstr(vendor, "QNX Software Systems"))
        return kVendorImagination;
    if (std::strstr(vendor, "ARM"))
        return kVendorArm;
    return kVendorOther;
}

GlContextBase::GlContextBase(GlContextOwner* owner) : owner_(owner) {
    clearGlContextConfig(&config_);
    optionWord = 0;
    std::memset(qualityTables_, 0, sizeof qualityTables_);
}

GlContextBase::~GlContextBase() {
    if (sampleConfigs_)
        systemFree(sampleConfigs_);
}

bool GlContextBase::takeLostFlag() {
    bool lost = lostFlag_ != 0;
    lostFlag_ = 0;
    return lost;
}

// A refusal by the owner returns before anything is bound, so nothing is torn down. The change
// flags are not touched here: kConfigUnusable stays set until updateConfig first succeeds.
bool GlContextBase::initialize(GlContextConfig* out) {
    clearGlContextConfig(out);
    if (!owner_ || !owner_->getGlConfig(out))
        return false;
    config_ = *out;
    // The defaults are written before the context is bound so that detection and the platform's
    // quirks can override them; packedDepthStencil, for one, is set again by detectCapabilities.
    surfaceOptionA = surfaceOptionB = 0;
    qualityLimit = 1;
    screenMultisample = 1;
    screenCoverage = config_.gpuFlagC;
    offscreenMultisample = 1;
    offscreenCoverage = 1;
    supersampleFill = 0;
    surfaceClear = 1;
    optionB = 1;
    sixteenBitTextures = 0;
    prefer16BitTargets = 0;
    renderToTexture = 1;
    powerOfTwoTextures = 0;
    packedDepthStencil = 0;
    gpuFlagACopy = config_.gpuFlagA;
    stencilClipping = frameStencilClear = resendState = 0;
    optionWord = -1;
    surfaceOptionC = 0;
    projectiveTexturing = 1;
    if (!bindContext() || !detectCapabilities() || !applyPlatformQuirks()) {
        teardown();
        return false;
    }
    // Has to follow the quirks, which may change the sample configurations, the quality limit and
    // the options that filter them.
    buildQualityTables();
    return true;
}

// Flags add up over several calls until clearChangeFlags; only kConfigUnusable is taken back here,
// once the owner answers again.
uint32_t GlContextBase::updateConfig(GlContextConfig* out) {
    GlContextConfig fresh;
    clearGlContextConfig(&fresh);
    if (!owner_ || !owner_->getGlConfig(&fresh)) {
        // The stored configuration and the caller's out stay as they were; only the buffers are
        // released.
        changeFlags_ |= kConfigUnusable;
        releaseBuffers();
        return changeFlags_;
    }
    changeFlags_ &= ~static_cast<uint32_t>(kConfigUnusable);
    if (out)
        *out = fresh;
    // A nonzero force gets past this test even when nothing differs, and is then reported as a
    // changed view.
    if (std::memcmp(&fresh, &config_, sizeof fresh) == 0 && fresh.force == 0)
        return changeFlags_;
    if (fresh.display != config_.display)
        changeFlags_ |= kConfigDisplayChanged;
    if (fresh.view != config_.view || fresh.force)
        changeFlags_ |= kConfigViewChanged;
    if (fresh.valid != config_.valid)
        changeFlags_ |= kConfigValidChanged;
    if (fresh.hostFlag != config_.hostFlag)
        changeFlags_ |= kConfigHostChanged;
    if (fresh.redBits != config_.redBits || fresh.greenBits != config_.greenBits ||
        fresh.blueBits != config_.blueBits || fresh.alphaBits != config_.alphaBits ||
        fresh.depthAndStencil != config_.depthAndStencil || fresh.gpuFlagA != config_.gpuFlagA ||
        fresh.gpuFlagB != config_.gpuFlagB || fresh.gpuFlagC != config_.gpuFlagC)
        changeFlags_ |= kConfigFormatChanged;
    if (fresh.width != config_.width || fresh.height != config_.height)
        changeFlags_ |= kConfigSizeChanged;
    config_ = fresh;
    return changeFlags_;
}

bool GlContextBase::hasGlExtension(const char* extensions, const char* name) {
    if (!extensions || !name)
        return false;
    size_t length = std::strlen(name);
    for (const char* at = extensions; *at; ++at) {
        if (std::strncmp(at, name, length) == 0 && (at[length] == '\0' || at[length] == ' '))
            return true;
    }
    return false;
}

// Whether `entry` is one whole blank-separated entry of `list`: a bare
// substring test would take "GL_EXT_framebuffer_multisample" from
// "GL_EXT_framebuffer_multisample_coverage".
static bool listHasEntry(const char* list, const char* entry) {
    size_t length = std::strlen(entry);
    // The search goes on after a partial hit, since the whole entry may come later in the list,
    // behind a longer one that begins with the same text.
    for (const char* at = std::strstr(list, entry); at; at = std::strstr(at + 1, entry)) {
        if ((at == list || at[-1] == ' ') && (at[length] == '\0' || at[length] == ' '))
            return true;
    }
    return false;
}

// Suffixes are tried in enum order and the first hit wins, so an extension listed under both OES
// and EXT is reported as OES. Core is never returned; callers assign it from the version.
GlExtensionKind GlContextBase::findExtension(const char* extensions, const char* name) {
    if (!extensions || !name)
        return kExtensionAbsent;
    char buffer[128];
    for (int kind = kExtensionArb; kind <= kExtensionApple; ++kind) {
        std::snprintf(buffer, sizeof buffer, "GL_%s_%s", kExtensionSuffixes[kind], name);
        if (listHasEntry(extensions, buffer))
            return static_cast<GlExtensionKind>(kind);
    }
    return kExtensionAbsent;
}

// The kind chooses the suffix: "glBlitFramebuffer" is looked up as it stands for core and as
// "glBlitFramebufferNV" for NV.
GlProc GlContextBase::getExtensionProc(const char* name, GlExtensionKind kind) {
    if (kind == kExtensionAbsent)
        return nullptr;
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, "%s%s", name, kExtensionSuffixes[kind]);
    return getProcAddress(buffer);
}

// Needs the context to be current, since everything is asked of GL. May run again: the old sample
// configurations are freed and the entry points looked up anew.
bool GlContextBase::detectCapabilities() {
    parseVersion(glString(GL_VERSION), &majorVersion, &minorVersion);
    apiKind = 2;
    vendor = vendorOf(glString(GL_VENDOR));
    GLint textureSize = 0, renderbufferSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &textureSize);
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &renderbufferSize);
    // The smaller limit is kept so that a size within it suits textures and renderbuffers alike:
    // 8192 and 4096 give 4096.
    maxTextureSize = textureSize < renderbufferSize ? textureSize : renderbufferSize;

    const char* extensions = glString(GL_EXTENSIONS);
    if (!extensions)
        return false;
    unpackSubimage = apiKind == 1 ? kExtensionCore : findExtension(extensions, "unpack_subimage");
    framebufferObject = findExtension(extensions, "framebuffer_object");
    // Taken before the core fallback below, so it stays absent when framebuffer objects come only
    // from the version.
    framebufferObjectNonOes = framebufferObject == kExtensionOes ? kExtensionAbsent : framebufferObject;
    if (framebufferObject == kExtensionAbsent) {
        if (apiKind == 2 && majorVersion >= 2)
            framebufferObject = kExtensionCore;
        else
            return false;
    }
    GlExtensionKind fetch = findExtension(extensions, "shader_framebuffer_fetch");
    shaderFramebufferFetch = fetch == kExtensionNv ? fetch : kExtensionAbsent;
    bgra = textureFormatBgra8888 = findExtension(extensions, "bgra");
    // The second name only counts for the texture format; bgra itself stays absent in that case.
    if (textureFormatBgra8888 == kExtensionAbsent)
        textureFormatBgra8888 = findExtension(extensions, "texture_format_BGRA8888");

    // Version 3 has multisampled storage, blitting and invalidation in its core, so extensions are
    // consulted for these only below it.
    framebufferMultisample = majorVersion >= 3 ? kExtensionCore : findExtension(extensions, "framebuffer_multisample");
    multisampleCoverage = findExtension(extensions, "framebuffer_multisample_coverage");
    storageMultisampleEntry =
        reinterpret_cast<StorageMultisampleProc>(getExtensionProc("glRenderbufferStorageMultisample", framebufferMultisample));
    storageCoverageEntry = reinterpret_cast<StorageCoverageProc>(
        getExtensionProc("glRenderbufferStorageMultisampleCoverage", multisampleCoverage));
    coverageSample = findExtension(extensions, "coverage_sample");
    textureCompressionS3tcUpdate = findExtension(extensions, "texture_compression_s3tc_update");
    framebufferBlit = majorVersion >= 3 ? kExtensionCore : findExtension(extensions, "framebuffer_blit");
    blitFramebufferEntry = reinterpret_cast<BlitFramebufferProc>(getExtensionProc("glBlitFramebuffer", framebufferBlit));
    resolveMultisampleEntry = nullptr;
    if (framebufferMultisample == kExtensionApple) {
        char name[64];
        std::snprintf(name, sizeof name, "%s%s", "glResolveMultisampleFramebuffer", "APPLE");
        resolveMultisampleEntry = reinterpret_cast<ResolveProc>(getProcAddress(name));
    }
    packedDepthStencil = majorVersion >= 3 || findExtension(extensions, "packed_depth_stencil") != kExtensionAbsent;
    discardFramebuffer = majorVersion >= 3 ? kExtensionCore : findExtension(extensions, "discard_framebuffer");
    discardFramebufferEntry = nullptr;
    if (discardFramebuffer != kExtensionAbsent) {
        GlProc entry = majorVersion > 2 ? getProcAddress("glInvalidateFramebuffer")
                                        : getExtensionProc("glDiscardFramebuffer", discardFramebuffer);
        discardFramebufferEntry = reinterpret_cast<DiscardProc>(entry);
        // Without an entry point the capability is withdrawn, so that the kind and the pointer
        // agree.
        if (!entry)
            discardFramebuffer = kExtensionAbsent;
    }

    // The sample configurations: none, the coverage modes, every colour
    // sample count the driver really accepts, and the coverage-only one.
    GLint coverageModes = 0, maxSamples = 0;
    if (multisampleCoverage != kExtensionAbsent)
        glGetIntegerv(0x8E12 /* GL_MAX_MULTISAMPLE_COVERAGE_MODES_NV */, &coverageModes);
    if (framebufferMultisample != kExtensionAbsent)
        glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
    // A negative count would become huge in the unsigned sum below.
    if (coverageModes < 0)
        coverageModes = 0;
    if (maxSamples < 0)
        maxSamples = 0;
    // An upper bound, as the driver may refuse some sample counts. With maxSamples 8 and no
    // coverage support it reserves 9 entries, while the probe fills at most 8: entry 0 and the
    // counts 2 to 8.
    uint64_t count = 1 + static_cast<uint64_t>(coverageModes) + static_cast<uint64_t>(maxSamples) +
                     (coverageSample != kExtensionAbsent ? 1 : 0);
    if (sampleConfigs_)
        systemFree(sampleConfigs_);
    // Entry 0 is not written below; it relies on the zeroed memory to mean no multisampling.
    sampleConfigs_ = static_cast<GlSampleConfig*>(
        systemMalloc(checkedSizeMultiply(static_cast<size_t>(count), sizeof(GlSampleConfig)), SystemZero));
    int32_t filled = 1;  // entry 0: no multisampling
    if (coverageModes > 0) {
        GLint* modes = static_cast<GLint*>(systemMalloc(checkedSizeMultiply(static_cast<size_t>(coverageModes), 2 * sizeof(GLint)), SystemZero));
        glGetIntegerv(0x8E13 /* GL_MULTISAMPLE_COVERAGE_MODES_NV */, modes);
        for (GLint i = 0; i < coverageModes; ++i) {
            GlSampleConfig& c = sampleConfigs_[filled++];
            // The driver returns pairs with the coverage count first: 8, 4 means 8 coverage and 4
            // colour samples.
            c.coverageSamples = modes[2 * i];
            c.colorSamples = modes[2 * i + 1];
        }
        systemFree(modes);
    }
    if (maxSamples >= 2) {
        // The caller's renderbuffer binding is saved here and put back after the probe.
        GLint previous = 0;
        glGetIntegerv(GL_RENDERBUFFER_BINDING, &previous);
        GLuint probe = 0;
        glGenRenderbuffers(1, &probe);
        glBindRenderbuffer(GL_RENDERBUFFER, probe);
        // Empties the error queue first; an older error would otherwise be blamed on the first
        // sample count.
        while (glGetError() != GL_NO_ERROR) {
        }
        // Tries each count on a small 16 x 16 buffer. Reading the error also clears it, so a
        // refused count does not affect the next.
        for (GLint s = 2; s <= maxSamples; ++s) {
            if (storageMultisampleEntry)
                storageMultisampleEntry(GL_RENDERBUFFER, s, GL_RGBA8, 16, 16);
            else
                glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 16, 16);
            if (glGetError() == GL_NO_ERROR)
                sampleConfigs_[filled++].colorSamples = s;
        }
        glBindRenderbuffer(GL_RENDERBUFFER, static_cast<GLuint>(previous));
        glDeleteRenderbuffers(1, &probe);
    }
    if (coverageSample != kExtensionAbsent) {
        GlSampleConfig& c = sampleConfigs_[filled++];
        c.coverageSamples = 4;
        c.coverageOnly = 1;
    }
    // The number filled, not the number reserved, is what readers may walk.
    sampleConfigCount_ = filled;
    // This extension overrides the BGRA detection above, so the test must come after it.
    if (textureCompressionS3tcUpdate != kExtensionAbsent)
        bgra = textureFormatBgra8888 = kExtensionAbsent;
    return true;
}

// The old array is freed before the copy, so configs must not point into it. The quality tables
// are not rebuilt here; buildQualityTables has to run afterwards.
void GlContextBase::setSampleConfigs(const GlSampleConfig* configs, int32_t count) {
    if (sampleConfigs_)
        systemFree(sampleConfigs_);
    // At least one entry is allocated, so the pointer is set even for a count of 0.
    sampleConfigs_ = static_cast<GlSampleConfig*>(
        systemMalloc(checkedSizeMultiply(static_cast<size_t>(count > 0 ? count : 1), sizeof(GlSampleConfig)), SystemZero));
    if (count > 0)
        std::memcpy(sampleConfigs_, configs, static_cast<size_t>(count) * sizeof(GlSampleConfig));
    sampleConfigCount_ = count > 0 ? count : 0;
}

// Coverage picks the branch and colour samples the level within it. Examples as colour, coverage:
// 2, 0 gives 1; 4, 0 gives 2; 2, 8 gives 2; 8, 8 gives 3; any colour count with 16 gives 3.
int32_t GlContextBase::qualityLevelOf(int32_t c, int32_t v) {
    if (v <= 1) {
        if (c <= 1)
            return 0;
        if (c == 2)
            return 1;
        return c <= 4 ? 2 : 3;
    }
    if (v <= 4) {
        if (c <= 2)
            return 1;
        return c <= 4 ? 2 : 3;
    }
    if (v <= 8)
        return c <= 4 ? 2 : 3;
    return 3;
}

// Starts from empty tables, which also discards changes made by setSampleCount.
void GlContextBase::buildQualityTables() {
    std::memset(qualityTables_, 0, sizeof qualityTables_);
    for (int32_t i = 0; i < sampleConfigCount_; ++i) {
        GlSampleConfig config = sampleConfigs_[i];
        config.level = qualityLevelOf(config.colorSamples, config.coverageSamples);
        // The level is recorded even for configurations the limit keeps out. With the initial
        // limit of 1, a 4-sample one is marked level 2 but not tabled.
        sampleConfigs_[i].level = config.level;
        if (config.level == 0 || config.level > qualityLimit)
            continue;
        addToQualityTable(kQualityTableOffscreen, config);
        addToQualityTable(kQualityTableScreen, config);
    }
}

// Keeps one configuration per level, the better of the present entry and the new one, then fills
// empty levels. The level must be 1 to 3, which buildQualityTables ensures.
void GlContextBase::addToQualityTable(int32_t table, const GlSampleConfig& config) {
    uint8_t multisample = table == kQualityTableOffscreen ? offscreenMultisample : screenMultisample;
    uint8_t coverage = table == kQualityTableOffscreen ? offscreenCoverage : screenCoverage;
    int32_t c = config.colorSamples, v = config.coverageSamples;
    // A table whose option is off takes no configuration that needs it. The screen's coverage
    // option starts as gpuFlagC, so that flag decides whether coverage modes reach the screen.
    if ((!multisample && c > 1) || (!coverage && v > 1))
        return;
    GlSampleConfig* entries = qualityTables_[table];
    GlSampleConfig& e = entries[config.level];
    bool store;
    // Compared before the store, which may overwrite the entry.
    bool identical = std::memcmp(&e, &config, sizeof e) == 0;
    if (e.level == 0) {
        store = true;
    } else if (e.colorSamples == c) {
        // With equal colour samples the higher coverage wins.
        store = v > e.coverageSamples;
    } else if (e.colorSamples <= 1 && e.colorSamples < c) {
        // Real colour multisampling beats an entry that has none, whatever their coverage; the
        // next branch is the same rule the other way round.
        store = true;
    } else if (c <= 1 && c < e.colorSamples) {
        store = false;
    } else if (v != e.coverageSamples) {
        store = v > e.coverageSamples;
    } else if (v >= c || config.level == 1) {
        // At coverage 8, an entry with 4 colour samples gives way to one with 2: coverage is the
        // same for less colour storage.
        store = e.colorSamples >= c;  // fewer colour samples win
    } else {
        // Reached above level 1 when colour samples outnumber coverage, as in plain multisampling:
        // 4 samples replace 3 at level 2.
        store = e.colorSamples < c;  // more colour samples win
    }
    if (store)
        e = config;
    if (!store && !identical)
        return;
    // Each empty level copies the one below, in rising order, so a copy can travel on. If 2
    // samples at level 1 is the first entry, levels 2 and 3 receive it too and a request for level
    // 3 still finds multisampling. A copied entry stays open to replacement by the comparisons
    // above.
    for (int32_t level = 1; level <= 3; ++level) {
        if (entries[level].level != 0)
            continue;
        entries[level] = entries[level - 1];
        // Supersampling is added once along a chain of copies. With a limit of 3, level 2 copied
        // from a plain level 1 gets supersample 4 and level 2; level 3 then copies that unchanged.
        if (supersampleFill && level <= qualityLimit && entries[level].supersample == 0) {
            entries[level].supersample = 4;
            entries[level].level += 1;
        }
    }
}

// Levels outside 0 to 3 are clamped, and any table value but the screen's means off-screen. The
// reference points into the live table, so its content changes when the tables are rebuilt.
const GlSampleConfig& GlContextBase::qualityEntry(int32_t level, int32_t table) const {
    if (level < 0)
        level = 0;
    if (level > 3)
        level = 3;
    return qualityTables_[table == kQualityTableScreen ? 1 : 0][level];
}

// Unlike qualityEntry, this ignores a level out of range instead of clamping it, so a wrong level
// cannot alter an end entry.
void GlContextBase::setSampleCount(int32_t level, int32_t table, int32_t colorSamples) {
    if (level < 0 || level > 3)
        return;
    qualityTables_[table == kQualityTableScreen ? 1 : 0][level].colorSamples = colorSamples;
}

// There is no fallback: without the entry point nothing is copied, so callers that need the result
// can ask hasBlitFramebufferEntry first.
void glBlitFramebufferAny(int32_t srcX0, int32_t srcY0, int32_t srcX1, int32_t srcY1, int32_t dstX0, int32_t dstY0,
                          int32_t dstX1, int32_t dstY1, uint32_t mask, uint32_t filter) {
    if (blitFramebufferEntry)
        blitFramebufferEntry(srcX0, srcY0, srcX1, srcY1, dstX0, dstY0, dstX1, dstY1, mask, filter);
}

// Each fallback drops what it cannot express: first the coverage count, then the colour samples as
// well, leaving a single-sampled buffer.
void glRenderbufferStorageSamples(uint32_t target, int32_t coverageSamples, int32_t colorSamples, uint32_t format,
                                  int32_t width, int32_t height) {
    if (storageCoverageEntry)
        storageCoverageEntry(target, coverageSamples, colorSamples, format, width, height);
    else if (storageMultisampleEntry)
        storageMultisampleEntry(target, colorSamples, format, width, height);
    else
        glRenderbufferStorage(target, format, width, height);
}

void glResolveMultisampleAny() {
    if (resolveMultisampleEntry)
        resolveMultisampleEntry();
}

// Discarding only tells the driver that the contents are no longer needed, so skipping it does not
// change what is drawn.
void glDiscardFramebufferAny(uint32_t target, int32_t count, const uint32_t* attachments) {
    if (discardFramebufferEntry)
        discardFramebufferEntry(target, count, attachments);
}

bool hasDiscardFramebufferEntry() { return discardFramebufferEntry != nullptr; }
bool hasBlitFramebufferEntry() { return blitFramebufferEntry != nullptr; }

}  // namespace tuvo

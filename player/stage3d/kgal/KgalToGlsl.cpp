/*
 * Turns a KGAL program into GLSL ES source by filling one text template per token. The translator
 * first normalizes the program and analyzes it again if it changed, then hands code and analysis
 * to a writer, which declares the registers that the analysis reports as used and appends a
 * statement for each token it can express. Declarations and body are collected separately in the
 * output and joined when the final text is asked for. The declarations have to be written before
 * the tokens, because they decide how constants are named in the body.
 */
#include "player/stage3d/kgal/KgalToGlsl.h"

#include <charconv>
#include <cstdio>

#include "player/stage3d/kgal/KgalNormalizer.h"

namespace tuvo {

namespace {

// Template flags.
constexpr uint16_t kWrites = 0x0001;
constexpr uint16_t kUsesSource1 = 0x0002;
constexpr uint16_t kUsesSource2 = 0x0004;
// The operand is cut to one component, the first its swizzle selects, whatever the destination
// mask says.
constexpr uint16_t kScalarSources = 0x0008;
// The operand keeps its four selected components, because dot and cross products and texture
// coordinates need inputs that the destination mask does not choose.
constexpr uint16_t kFourComponents = 0x0020;
constexpr uint16_t kNoTranslation = 0x4000;
// writeToken looks at the opcode of such a row and may swap the template or add a suffix.
constexpr uint16_t kPerToken = 0x8000;

// The texts a template's first three %s take.
enum Slot : uint8_t { kDest = 0, kSrc1 = 1, kSrc2 = 2, kType = 3 };

// The slots say which texts go to the first three markers, in order. A format with fewer markers
// ignores the rest, so spare slots hold kDest; a fourth marker takes the suffix that writeToken
// builds.
struct Template {
    uint16_t flags;
    Slot slots[3];
    const char* format;
};

// Indexed directly by opcode, so the row order must match the opcode numbers. The leading type
// brings the result to the width of the destination mask: an addition with mask 7 gives
// "t0.xyz=vec3(a0.xyz + vc1.xyz)", and a dot product, a single float, is spread over the written
// components. The abs around the operands of sqrt, inversesqrt, pow and log2 keeps negative values
// away from functions that GLSL leaves undefined for them.
const Template kTemplates[kKgalOpcodeCount] = {
    {0x0003, {kType, kSrc1, kDest}, "%s(%s)"},
    {0x0007, {kType, kSrc1, kSrc2}, "%s(%s + %s)"},
    {0x0007, {kType, kSrc1, kSrc2}, "%s(%s - %s)"},
    {0x0007, {kType, kSrc1, kSrc2}, "%s(%s * %s)"},
    {0x0007, {kType, kSrc1, kSrc2}, "%s(%s / %s)"},
    {0x0003, {kType, kSrc1, kDest}, "%s(1.0)/%s"},
    {0x0007, {kType, kSrc1, kSrc2}, "%s(min(%s,%s))"},
    {0x0007, {kType, kSrc1, kSrc2}, "%s(max(%s,%s))"},
    {0x0003, {kType, kSrc1, kDest}, "%s(fract(%s))"},
    {0x0003, {kType, kSrc1, kDest}, "%s(sqrt(abs(%s)))"},
    {0x0003, {kType, kSrc1, kDest}, "%s(inversesqrt(abs(%s)))"},
    {0x0007, {kType, kSrc1, kSrc2}, "%s(pow(abs(%s),%s))"},
    {0x0003, {kType, kSrc1, kDest}, "%s(log2(abs(%s)))"},
    {0x0003, {kType, kSrc1, kDest}, "%s(exp2(%s))"},
    {0x8003, {kType, kSrc1, kDest}, "%s(normalize(%s))"},
    {0x0003, {kType, kSrc1, kDest}, "%s(sin(%s))"},
    {0x0003, {kType, kSrc1, kDest}, "%s(cos(%s))"},
    {0x0027, {kType, kSrc1, kSrc2}, "%s(cross(vec3(%s),vec3(%s)))"},
    {0x0027, {kType, kSrc1, kSrc2}, "%s(dot(vec3(%s),vec3(%s)))"},
    {0x0027, {kType, kSrc1, kSrc2}, "%s(dot(vec4(%s),vec4(%s)))"},
    {0x0003, {kType, kSrc1, kDest}, "%s(abs(%s))"},
    {0x0003, {kType, kSrc1, kDest}, "%s(%s * -1.0)"},
    {0x0003, {kType, kSrc1, kDest}, "%s(clamp(%s,0.0,1.0))"},
    {kNoTranslation, {kDest, kDest, kDest}, nullptr},
    {kNoTranslation, {kDest, kDest, kDest}, nullptr},
    {kNoTranslation, {kDest, kDest, kDest}, nullptr},
    {0x0003, {kType, kSrc1, kDest}, "%s(dFdx(%s))"},
    {0x0003, {kType, kSrc1, kDest}, "%s(-yflip*dFdy(%s))"},
    {0x000e, {kSrc1, kSrc2, kDest}, "if (float(%s)==float(%s)) {"},
    {0x000e, {kSrc1, kSrc2, kDest}, "if (float(%s)!=float(%s)) {"},
    {0x000e, {kSrc1, kSrc2, kDest}, "if (float(%s)>=float(%s)) {"},
    {0x000e, {kSrc1, kSrc2, kDest}, "if (float(%s)<float(%s)) {"},
    {0x0000, {kDest, kDest, kDest}, "} else {"},
    {0x0000, {kDest, kDest, kDest}, "}"},
    {kNoTranslation, {kDest, kDest, kDest}, nullptr},
    {kNoTranslation, {kDest, kDest, kDest}, nullptr},
    {kNoTranslation, {kDest, kDest, kDest}, nullptr},
    {kNoTranslation, {kDest, kDest, kDest}, nullptr},
    {0x8037, {kType, kSrc2, kSrc1}, "%s(texture2DLod(%s,vec2(%s)%s)"},
    {0x800a, {kSrc1, kDest, kDest}, "if(float(%s)>=0.0) {\n"},
    {0x8037, {kType, kSrc2, kSrc1}, "%s(texture2D(%s,vec2(%s)%s)"},
    {0x8007, {kType, kSrc1, kSrc2}, "%s(greaterThanEqual(%s,%s))"},
    {0x8007, {kType, kSrc1, kSrc2}, "%s(lessThan(%s,%s))"},
    {0x0003, {kType, kSrc1, kDest}, "%s(sign(%s))"},
    {0x8007, {kType, kSrc1, kSrc2}, "%s(equal(%s,%s))"},
    {0x8007, {kType, kSrc1, kSrc2}, "%s(notEqual(%s,%s))"},
    {0x8037, {kType, kSrc2, kSrc1}, "%s(texture2DLod(%s,vec2(%s)%s)"},
};

const char kLetters[] = "xyzw";

// Fills the %s of a format in order with the given texts.
std::string format(const char* fmt, const std::string* texts, int count) {
    std::string out;
    int next = 0;
    for (const char* p = fmt; *p; ++p) {
        if (p[0] == '%' && p[1] == 's') {
            // A marker beyond the given texts yields nothing instead of reading past the array.
            if (next < count)
                out += texts[next];
            ++next;
            ++p;
        } else {
            out.push_back(*p);
        }
    }
    return out;
}

// Writes one shader into the part of the output that belongs to its stage. It keeps references to
// the options, the analysis and the output, so these must outlive it. The text and the lists of
// attributes and samplers are appended to, not reset.
class ShaderWriter {
public:
    ShaderWriter(const KgalGlslOptions& options, int32_t shader, const KgalProgramInfo& info, KgalGlslProgram& out)
        : options_(options), vertex_(shader == 0), info_(info), out_(out) {}

    void write(const uint8_t* program, size_t length);

private:
    KgalGlslShader& target() { return vertex_ ? out_.vertex : out_.fragment; }
    void appendDeclarations(const std::string& line) { target().declarations += line; }
    void appendBody(const std::string& text) { target().body += text; }

    std::string destination(const KgalDestination& d) const;
    std::string destinationType(const KgalDestination& d) const;
    std::string source(uint64_t raw, uint8_t destMask, uint16_t flags, bool wholeSampler) const;
    std::string registerName(const KgalSource& s) const;
    void writeDeclarations();
    void writeToken(const KgalToken& t, size_t index);

    const KgalGlslOptions& options_;
    bool vertex_;
    const KgalProgramInfo& info_;
    KgalGlslProgram& out_;
    bool es3_ = false;
    bool drawBuffers_ = false;
    bool constantArray_ = false;
    std::string precision_;
    uint32_t version_ = 0;
};

// Bit 0 of the mask stands for x and bit 3 for w, so mask 5 gives ".xz". The full mask needs no
// suffix.
std::string suffixOf(uint8_t mask) {
    if (mask == 15)
        return "";
    std::string s = ".";
    for (int i = 0; i < 4; ++i)
        if (mask & (1 << i))
            s.push_back(kLetters[i]);
    return s;
}

std::string ShaderWriter::destination(const KgalDestination& d) const {
    std::string name;
    switch (d.type) {
    case kKgalTemporary:
        name = "t" + std::to_string(d.number);
        break;
    case kKgalInternalTemporary:
        name = "intt" + std::to_string(d.number);
        break;
    case kKgalVarying:
        name = "v" + std::to_string(d.number);
        break;
    // Returned without a mask suffix, because tmp_FragDepth is declared as a float and a scalar
    // has no components to select.
    case kKgalDepthOutput:
        return "tmp_FragDepth";
    case kKgalOutput:
        if (vertex_)
            name = "outpos";
        else if (drawBuffers_)
            name = (es3_ ? "FragData[" : "gl_FragData[") + std::to_string(d.number) + "]";
        else
            name = es3_ ? "FragColor" : "gl_FragColor";
        break;
    default:
        name = "t0";
        break;
    }
    return name + suffixOf(d.mask);
}

std::string ShaderWriter::destinationType(const KgalDestination& d) const {
    if (d.type == kKgalDepthOutput)
        return "float";
    // Indexed by the number of written components; an empty mask falls back to float.
    static const char* const kTypes[] = {"float", "float", "vec2", "vec3", "vec4"};
    return kTypes[kgalMaskCount(d.mask)];
}

std::string ShaderWriter::registerName(const KgalSource& s) const {
    switch (s.type) {
    case kKgalAttribute:
        return "a" + std::to_string(s.number);
    case kKgalConstant:
        // Set by writeDeclarations. Once the constants live in the array, direct reads must go
        // through it too, since the single vc names are then not declared.
        if (constantArray_)
            return "vcarrr[" + std::to_string(s.number) + "]";
        return (vertex_ ? "vc" : "fc") + std::to_string(s.number);
    case kKgalTemporary:
        return "t" + std::to_string(s.number);
    case kKgalVarying:
        return "v" + std::to_string(s.number);
    case kKgalInstanceId:
        return "vec4(gl_InstanceID)";
    case kKgalLiteral: {
        // The mask keeps the index inside the four rows of the table. The constructor text can
        // take a swizzle behind it like a register name.
        const float* l = kKgalLiterals[s.number & 3];
        return "vec4(" + glslFloat(l[0]) + "," + glslFloat(l[1]) + "," + glslFloat(l[2]) + "," + glslFloat(l[3]) + ")";
    }
    case kKgalInternalTemporary:
        return "intt" + std::to_string(s.number);
    case kKgalInlineTemporary:
        return "inltmp" + std::to_string(s.number);
    default:
        return "t0";
    }
}

std::string ShaderWriter::source(uint64_t raw, uint8_t destMask, uint16_t flags, bool wholeSampler) const {
    if (KgalSamplerOperand::typeOf(raw) == kKgalSampler) {
        KgalSamplerOperand s = KgalSamplerOperand::decode(raw);
        // A fragment sampler that meets the format and special test has a second sampler, w,
        // declared beside s. It is named here when the token writes the full mask; with a partial
        // mask the text stays with s.
        bool alpha = (s.format == 2 || s.format == 6) && (s.special & 8) && wholeSampler;
        // Vertex samplers have names of their own: a program may use sampler
        // 0 in both shaders, with different types.
        return (alpha ? "w" : vertex_ ? "vs" : "s") + std::to_string(s.number);
    }
    KgalSource s = KgalSource::decode(raw);
    std::string name;
    // For an indirect read, `number` is the index register and `offset` is added to its value.
    // Index a1.x with offset 2 becomes vcarrr[int(clamp(floor(a1.x)+2.0,0.0,249.0))], where 249 is
    // the last element of the declared array.
    if (s.indirect()) {
        KgalSource index;
        index.type = s.indexType;
        index.number = s.number;
        std::string indexName = registerName(index) + "." + kLetters[s.indexSelect & 3];
        // Clamped into the array: content must not read past it.
        name = "vcarrr[int(clamp(floor(" + indexName + ")+" + glslFloat(float(s.offset)) + ",0.0,249.0))]";
    } else {
        name = registerName(s);
    }
    std::string swizzle;
    if (flags & kScalarSources) {
        swizzle = std::string(".") + kLetters[s.select(0)];
    } else if (flags & kFourComponents) {
        if (s.swizzle != kKgalSwizzleXyzw) {
            swizzle = ".";
            for (int i = 0; i < 4; ++i)
                swizzle.push_back(kLetters[s.select(i)]);
        }
    } else {
        // The selectors are taken at the written positions, so both sides of the assignment have
        // the same width. With mask 5 (x and z) and the swizzle yzwx, positions 0 and 2 select y
        // and w, giving ".yw".
        swizzle = ".";
        for (int i = 0; i < 4; ++i)
            if (destMask & (1 << i))
                swizzle.push_back(kLetters[s.select(i)]);
        if (swizzle == ".")
            swizzle = ".x";
    }
    return name + swizzle;
}

// Declares what the analysis marks as used and fills the attribute and sampler lists of the
// output. Lines may be added in any order with respect to #version and #extension, because
// KgalGlslShader::text() moves those to the front.
void ShaderWriter::writeDeclarations() {
    if (es3_)
        appendDeclarations("#version 300 es\n");
    // The vertex shader needs yflip for its final position, the fragment shader for dFdy. It is
    // highp in both, as a uniform shared by two linked shaders must have the same precision in
    // each.
    if (vertex_ || info_.usesDerivatives)
        appendDeclarations("uniform highp float yflip;\n");
    // The array must reach the highest output in use, gaps included: outputs 0 and 2 give
    // FragData[3].
    int highestOutput = 0;
    for (int i = 0; i < 4; ++i)
        if (info_.outputMasks[i])
            highestOutput = i;
    if (!vertex_ && es3_) {
        if (drawBuffers_)
            appendDeclarations("out " + precision_ + "vec4 FragData[" + std::to_string(highestOutput + 1) + "];\n");
        else
            appendDeclarations("out " + precision_ + "vec4 FragColor;\n");
    }
    // An indirect index is known only at run time, so the whole constant range is declared as one
    // array. Without indirect reads, just the constants in use get a uniform each.
    if (vertex_ && info_.usesIndirect) {
        appendDeclarations("uniform " + precision_ + "vec4 vcarrr[250];\n");
        constantArray_ = true;
    } else {
        int limit = vertex_ ? 250 : 200;
        for (int i = 0; i < limit; ++i)
            if (info_.constantMasks[i])
                appendDeclarations(std::string("uniform highp vec4 ") + (vertex_ ? "vc" : "fc") + std::to_string(i) + ";\n");
        constantArray_ = false;
    }
    if (vertex_)
        out_.usesConstantArray = constantArray_;
    for (int i = 0; i < 32; ++i)
        if (info_.internalTemporaryMasks[i])
            appendDeclarations(precision_ + "vec4 intt" + std::to_string(i) + ";\n");
    for (int i = 0; i < 26; ++i)
        if (info_.temporaryMasks[i])
            appendDeclarations(precision_ + "vec4 t" + std::to_string(i) + ";\n");
    for (int i = 0; i < 10; ++i) {
        if (!info_.varyingMasks[i])
            continue;
        if (es3_)
            appendDeclarations(std::string(vertex_ ? "out " : "in ") + precision_ + "vec4 v" + std::to_string(i) + ";\n");
        else
            appendDeclarations("varying highp vec4 v" + std::to_string(i) + ";\n");
    }
    // Locations are packed: attributes 0, 3 and 5 get locations 0, 1 and 2. GLSL ES 1.00 has no
    // layout qualifier for them, so there the location is found only in the output's attribute
    // list.
    int attribute = 0;
    for (int i = 0; i < 16 && vertex_; ++i) {
        if (!info_.attributeMasks[i])
            continue;
        if (es3_)
            appendDeclarations("layout(location=" + std::to_string(attribute) + ") in " + precision_ + "vec4 a" +
                    std::to_string(i) + ";\n");
        else
            appendDeclarations("attribute " + precision_ + "vec4 a" + std::to_string(i) + ";\n");
        out_.attributes.push_back({"a" + std::to_string(i), attribute});
        ++attribute;
    }
    static const char* const kDimensions[] = {"2D", "Cube", "3D"};
    if (!vertex_) {
        // The unit runs ahead of the sampler number once a sampler needs a second texture. If
        // sampler 0 has one, s0 takes unit 0, w0 unit 1 and s1 unit 2. Unused samplers still take
        // up a unit.
        int unit = 0;
        for (int i = 0; i < 16; ++i, ++unit) {
            if (!(info_.fragmentSamplerUsed & (1 << i)))
                continue;
            KgalSamplerOperand s = KgalSamplerOperand::decode(info_.fragmentSamplers[i]);
            const char* dimension = kDimensions[s.dimension < 3 ? s.dimension : 0];
            appendDeclarations(std::string("uniform sampler") + dimension + " s" + std::to_string(i) + ";\n");
            out_.samplers.push_back({"s" + std::to_string(i), unit});
            if ((s.format == 2 || s.format == 6) && (s.special & 8)) {
                ++unit;
                appendDeclarations(std::string("uniform sampler") + dimension + " w" + std::to_string(i) + ";\n");
                out_.samplers.push_back({"w" + std::to_string(i), unit});
            }
        }
    } else {
        for (int i = 0; i < 4; ++i) {
            if (!(info_.vertexSamplerUsed & (1 << i)))
                continue;
            KgalSamplerOperand s = KgalSamplerOperand::decode(info_.vertexSamplers[i]);
            appendDeclarations(std::string("uniform sampler") + kDimensions[s.dimension < 3 ? s.dimension : 0] + " vs" +
                    std::to_string(i) + ";\n");
            // Vertex texture units follow the sixteen fragment ones.
            out_.samplers.push_back({"vs" + std::to_string(i), 16 + i});
        }
    }
    if (vertex_)
        appendDeclarations(precision_ + "vec4 outpos;\n");
    if (info_.depthMask) {
        // GLSL ES 3.00 has fragment depth, derivatives and multiple outputs built in, so these
        // extensions are requested for 1.00 alone.
        if (!es3_)
            appendDeclarations("#extension GL_EXT_frag_depth : enable \n");
        appendDeclarations("highp float tmp_FragDepth;\n");
    }
    if (!es3_ && info_.usesDerivatives)
        appendDeclarations("#extension GL_OES_standard_derivatives : enable \n");
    if (!es3_ && drawBuffers_)
        appendDeclarations("#extension GL_EXT_draw_buffers : enable \n");
}

void ShaderWriter::writeToken(const KgalToken& t, size_t index) {
    // A copy, so that the changes below stay with this token and do not reach the shared table.
    Template tmpl = kTemplates[t.opcode];
    if (tmpl.flags & kNoTranslation)
        return;
    KgalDestination d = t.dest();
    std::string suffix;
    bool cube = false;
    if (tmpl.flags & kPerToken) {
        switch (t.opcode) {
        case kKgalKil:
            // From version 2 on a kill becomes a plain discard. Below that the table's template
            // opens a block around the rest of the program, and write() closes it at the end.
            if (version_ >= 2)
                tmpl = {0x000a, {kSrc1, kDest, kDest}, "if(float(%s)<0.0) discard;\n"};
            break;
        case kKgalTex: {
            KgalSamplerOperand s = KgalSamplerOperand::decode(t.source2);
            cube = s.dimension == 1;
            if (es3_)
                tmpl.format = "%s(texture(%s,vec2(%s)%s)";
            if (cube)
                tmpl = {0x0037, {kType, kSrc2, kSrc1},
                        es3_ ? "%s(texture(%s,vec3(%s)%s)" : "%s(textureCube(%s,vec3(%s)%s)"};
            // The bias counts in eighths of a level, so 4 gives ",float(0.5)". The suffix then
            // closes the texture call and picks the written components, before the template's last
            // parenthesis closes the type: vec3(texture2D(s0,vec2(v0),float(0.5)).xyz).
            if (s.bias)
                suffix = ",float(" + glslFloat(float(s.bias) * 0.125f) + ")";
            suffix += ")" + suffixOf(d.mask);
            break;
        }
        case kKgalTld:
        case kKgalTed: {
            KgalSamplerOperand s = KgalSamplerOperand::decode(t.source2);
            if (es3_)
                tmpl.format = "%s(textureLod(%s,vec2(%s)%s)";
            if (s.dimension == 1)
                tmpl = {0x0037, {kType, kSrc2, kSrc1}, "%s(textureLod(%s,vec3(%s)%s)"};
            // The level of detail comes from the fourth selected component of the coordinate
            // operand. Of the two closing parentheses, one ends float( and the other the texture
            // call.
            KgalSource c = t.src1();
            suffix = ",float(" + registerName(c) + "." +
                     kLetters[c.select(3)] + "))" + suffixOf(d.mask);
            break;
        }
        case kKgalSge:
        case kKgalSlt:
        case kKgalSeq:
        case kKgalSne:
            // GLSL's greaterThanEqual and its relatives accept vectors only, so a single component
            // is compared with an operator. The table is indexed by the distance from kKgalSge;
            // its empty entry belongs to the sign opcode, which has no case here.
            if (kgalMaskCount(d.mask) == 1) {
                static const char* const kScalar[] = {"%s(%s>=%s)", "%s(%s<%s)", "", "%s(%s==%s)", "%s(%s!=%s)"};
                tmpl = {0x0007, {kType, kSrc1, kSrc2}, kScalar[t.opcode - kKgalSge]};
            }
            break;
        default:
            break;
        }
    }
    std::string texts[4];
    std::string destText = (tmpl.flags & kWrites) ? destination(d) : "";
    bool wholeSampler = d.mask == 15;
    for (int i = 0; i < 3; ++i) {
        switch (tmpl.slots[i]) {
        case kDest:
            texts[i] = destText;
            break;
        case kType:
            texts[i] = destinationType(d);
            break;
        case kSrc1:
            texts[i] = (tmpl.flags & kUsesSource1) ? source(t.source1, d.mask, tmpl.flags, wholeSampler) : "";
            break;
        case kSrc2:
            texts[i] = (tmpl.flags & kUsesSource2) ? source(t.source2, d.mask, tmpl.flags, wholeSampler) : "";
            break;
        }
    }
    texts[3] = suffix;
    std::string formatted = format(tmpl.format, texts, 4);
    // An inline temporary is a macro named after the position of the token that writes it, so a
    // reader's register number must be that token index. The expression is pasted in at each use
    // and evaluated there, with the register values of that moment.
    if ((tmpl.flags & kWrites) && d.type == kKgalInlineTemporary) {
        appendBody("#define inltmp" + std::to_string(index) + " " + formatted + "\n");
        return;
    }
    if (tmpl.flags & kWrites)
        appendBody(destText + "=" + formatted + ";\n");
    else
        appendBody(formatted + ";\n");
    // The clamped copy follows each depth write directly, so it stays in the same conditional
    // block as the write.
    if ((tmpl.flags & kWrites) && d.type == kKgalDepthOutput)
        appendBody(es3_ ? "gl_FragDepth = clamp(tmp_FragDepth,0.0,1.0);\n"
                  : "gl_FragDepthEXT = clamp(tmp_FragDepth,0.0,1.0);\n");
}

// Settles the language version and output form first, since the declarations and the token texts
// both depend on them. GLSL ES 3.00 is used only when the options allow it and the program itself
// is version 2 or later.
void ShaderWriter::write(const uint8_t* program, size_t length) {
    version_ = kgalVersion(program);
    es3_ = options_.glesVersion >= 3 && version_ >= 2;
    drawBuffers_ = version_ >= 2 && (info_.outputMasks[1] || info_.outputMasks[2] || info_.outputMasks[3]);
    precision_ = vertex_ ? "highp " : "mediump ";
    writeDeclarations();
    size_t count = kgalTokenCount(length);
    for (size_t n = 0; n < count; ++n)
        writeToken(KgalToken::read(program + kKgalHeaderBytes + n * kKgalTokenBytes), n);
    // Depth is mapped from the 0..w range to OpenGL's -w..w: with w = 2, z = 0 becomes -2 and z =
    // 2 stays 2. It has to come after the tokens, which write outpos.
    if (vertex_)
        appendBody("gl_Position = vec4(outpos.x, yflip*outpos.y, outpos.z*2.0 - outpos.w, outpos.w);\n");
    // Closes the blocks opened by kills, one per kill, with the discard in the else branch.
    // killCount must equal the number of kill tokens written, or the braces do not balance.
    if (!vertex_ && version_ < 2)
        for (int32_t i = 0; i < info_.killCount; ++i)
            appendBody("} else { discard;}\n");
}

}  // namespace

std::string glslFloat(float value) {
    char buffer[48];
    // Nine significant digits are enough to read back the same float, and to_chars does not follow
    // the locale, so the decimal sign is always a point.
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 9);
    std::string text(buffer, result.ptr);
    // A whole number such as 3 would be an int in GLSL, so it becomes "3.0". A point or an
    // exponent already makes it a float; the n catches inf and nan, which have no literal and
    // become 0.0 below.
    if (text.find_first_of(".en") == std::string::npos)
        text += ".0";
    if (text == "inf" || text == "-inf" || text == "nan" || text == "-nan")
        text = "0.0";
    return text;
}

std::string KgalGlslShader::text() const {
    // "#version" must be the first line; extensions precede the other
    // declarations in GLSL ES 1.00 as well.
    std::string version, extensions, rest;
    size_t at = 0;
    // Sorts the declarations line by line into three groups and keeps the order within each. A
    // last line without a line break is taken as it is.
    while (at < declarations.size()) {
        size_t end = declarations.find('\n', at);
        end = end == std::string::npos ? declarations.size() : end + 1;
        std::string l = declarations.substr(at, end - at);
        if (l.rfind("#version", 0) == 0)
            version += l;
        else if (l.rfind("#extension", 0) == 0)
            extensions += l;
        else
            rest += l;
        at = end;
    }
    return version + extensions + rest + "void main() {\n" + body + "}\n";
}

bool KgalToGlslTranslator::translate(int32_t shader, const uint8_t* program, size_t length,
                                     const KgalProgramInfo& uploaded, KgalGlslProgram& out) {
    // Normalization clears masks and the new analysis replaces the contents, so both work on a
    // copy and the uploaded analysis stays unchanged.
    KgalProgramInfo info = uploaded;
    uint64_t flags = kKgalExpandMatrices | (shader == 0 ? uint64_t(kKgalNormalizeThroughScratch) : 0);
    std::vector<uint8_t> normalized;
    // On failure nothing has been written to `out` yet.
    if (!normalizeKgalProgram(program, length, flags, normalized, info))
        return false;
    const uint8_t* used = program;
    size_t usedLength = length;
    if (!normalized.empty()) {
        used = normalized.data();
        usedLength = normalized.size();
        // The rewritten code uses internal temporaries that the uploaded analysis does not list;
        // without a new analysis they would be read and written but not declared.
        analyzeKgalProgram(used, usedLength, info);
    }
    (shader == 0 ? out.vertexInfo : out.fragmentInfo) = info;
    ShaderWriter writer(options_, shader, info, out);
    writer.write(used, usedLength);
    return true;
}

}  // namespace tuvo

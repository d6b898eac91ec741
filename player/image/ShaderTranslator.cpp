/*
 * Turns a parsed kernel into a flat list of records in one walk over its instructions. run first
 * measures the registers in use, then emits the parameter copies, the instructions and the output
 * write into body_. Instructions of the same shape share a helper, which keeps a result from
 * overwriting an operand still to be read, through temporaries where needed. Constants are only
 * numbered during the walk, because their registers follow the temporaries; run patches them in
 * while it copies body_ behind the header and the constant loads. The first failure ends the walk
 * and leaves the output untouched.
 */
#include "player/image/ShaderTranslator.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <map>

namespace tuvo {

namespace {

// The top bit of a register number marks an integer register and the low 15 bits are its index:
// 0x8002 is integer register 2.
constexpr uint16_t kIntRegister = 0x8000;

bool isInt(uint16_t reg) { return (reg & kIntRegister) != 0; }

// The components of a destination mask, first component first.
std::vector<int> componentsOf(uint8_t mask) {
    std::vector<int> out;
    // Bit 3 stands for component 0 and bit 0 for component 3: mask 0b1010 gives {0, 2}.
    for (int k = 0; k < 4; ++k)
        if (mask & (8 >> k))
            out.push_back(k);
    return out;
}

// Serves one translation: body_, constants_ and the if state are never reset, so run may be called
// once. The code and values are held by reference and must outlive the object.
class Translator {
public:
    Translator(const ShaderByteCode& code, const ShaderParameterValues& values, std::string* error)
        : code_(code), values_(values), error_(error) {}

    bool run(TranslatedShader& out);

private:
    // Keeps the first reason, since a text already there is not replaced. A null error is allowed.
    bool fail(const char* why) {
        if (error_ && error_->empty())
            *error_ = why;
        return false;
    }
    // Usable only after run has set intBase_. With intBase_ 24, register 0x8001 component 2
    // becomes 24 + 4 + 2 = 30, and float register 5 component 3 becomes 23, the last one before
    // the integers.
    uint32_t reg(uint16_t r, int component) const {
        uint32_t index = r & 0x7fff;
        return (isInt(r) ? intBase_ : 0) + index * 4 + uint32_t(component);
    }
    // Temporaries are handed out in a row and all freed when the next instruction starts.
    // tempCount_ keeps the peak: instructions that need 2, 32 and 4 reserve 32 registers in all.
    uint32_t temp() {
        uint32_t t = tempBase_ + tempsInUse_++;
        tempCount_ = std::max(tempCount_, tempsInUse_);
        return t;
    }
    // A register loaded once per run with the value (shared by equal values).
    uint32_t constant(uint32_t bits) {
        // The size is read before the insertion, so a new value gets the next free index; a known
        // value keeps its old one. Keys are raw bits: float 0 and integer 0 share a register, 1.0f
        // and integer 1 do not.
        auto [it, added] = constants_.try_emplace(bits, uint32_t(constants_.size()));
        return it->second;  // an index; made absolute by finish()
    }
    // For two-operand opcodes b is the right operand and c the left, so a subtraction or division
    // is passed in reverse; one-operand opcodes read b.
    void emit(uint8_t op, uint32_t a, uint32_t b = 0, uint32_t c = 0, uint32_t d = 0) {
        ShaderRecord r;
        r.opcode = op;
        r.a = a;
        r.b = b;
        r.c = c;
        r.d = d;
        body_.push_back(r);
    }
    // Constant operands are marked until their registers are known.
    static constexpr uint32_t kConstantMark = 0x80000000u;
    uint32_t floatConstant(float f) { return kConstantMark | constant(std::bit_cast<uint32_t>(f)); }
    uint32_t intConstant(int32_t v) { return kConstantMark | constant(uint32_t(v)); }

    bool instruction(const ShaderInstruction& i);
    // The left operand of a two-operand operation: the destination
    // (destination = destination op source) or the source.
    enum class OperandOrder { DestinationFirst, SourceFirst };
    // Whether a one-operand operation refuses integer registers.
    enum class RegisterKinds { FloatOnly, Either };
    bool componentwise(const ShaderInstruction& i, uint8_t floatOp, uint8_t intOp, OperandOrder order);
    bool unary(const ShaderInstruction& i, uint8_t op, RegisterKinds kinds);
    bool compare(const ShaderInstruction& i, uint8_t floatOp, uint8_t intOp);
    bool matrix(const ShaderInstruction& i);
    bool reduction(const ShaderInstruction& i);
    void store(const std::vector<uint32_t>& dst, const std::vector<uint32_t>& results);
    std::vector<uint32_t> sources(const ShaderInstruction& i) const {
        std::vector<uint32_t> s;
        for (int k = 0; k < i.size; ++k)
            s.push_back(reg(i.src, i.swizzle[k]));
        return s;
    }
    std::vector<uint32_t> destinations(const ShaderInstruction& i) const {
        std::vector<uint32_t> d;
        for (int k : componentsOf(i.mask))
            d.push_back(reg(i.dst, k));
        return d;
    }

    const ShaderByteCode& code_;
    const ShaderParameterValues& values_;
    std::string* error_;
    // First record register of the integers and of the temporaries.
    uint32_t intBase_ = 0, tempBase_ = 0;
    uint32_t tempsInUse_ = 0, tempCount_ = 0;
    std::map<uint32_t, uint32_t> constants_;
    std::vector<ShaderRecord> body_;
    // Number of ifs open now, and the deepest nesting met so far, which run puts into each If
    // record.
    uint32_t depth_ = 0, maxDepth_ = 0;
    // One entry per open if, so its size equals depth_; true once that if has had its else.
    std::vector<bool> elseSeen_;
};

// The moves run in order, so no result may be a register that an earlier move has overwritten.
// Callers pass temporaries, or the destination itself, which needs no move.
void Translator::store(const std::vector<uint32_t>& dst, const std::vector<uint32_t>& results) {
    for (size_t k = 0; k < dst.size(); ++k)
        if (dst[k] != results[k])
            emit(shaderop::Move, dst[k], results[k]);
}

// destination = destination op source, component by component. The result
// goes straight to the destination unless a later component still reads a
// register that an earlier one writes.
bool Translator::componentwise(const ShaderInstruction& i, uint8_t floatOp, uint8_t intOp, OperandOrder order) {
    std::vector<uint32_t> d = destinations(i), s = sources(i);
    if (d.size() != s.size() || isInt(i.dst) != isInt(i.src))
        return fail("operand sizes or kinds differ");
    uint8_t op = isInt(i.dst) ? intOp : floatOp;
    // 0xff marks a kind of register the opcode has no record for, such as Pow on integers or
    // LogicalAnd on floats.
    if (op == 0xff)
        return fail("operation not defined for this kind of register");
    // With destination r.xy and source r.yx, the first record writes x and the second would read
    // the new x: s[1] equals d[0]. A component that reads its own register is no hazard, so j
    // starts at k + 1.
    bool hazard = false;
    for (size_t k = 0; k < d.size(); ++k)
        for (size_t j = k + 1; j < d.size(); ++j)
            hazard = hazard || s[j] == d[k] || d[j] == d[k];
    std::vector<uint32_t> results;
    for (size_t k = 0; k < d.size(); ++k) {
        uint32_t target = hazard ? temp() : d[k];
        // Records compute A = C op B.
        if (order == OperandOrder::SourceFirst)
            emit(op, target, d[k], s[k]);
        else
            emit(op, target, s[k], d[k]);
        results.push_back(target);
    }
    store(d, results);
    return true;
}

// Works through temporaries throughout, so a move from r.yx to r.xy swaps the two components
// instead of copying one of them twice.
bool Translator::unary(const ShaderInstruction& i, uint8_t op, RegisterKinds kinds) {
    std::vector<uint32_t> d = destinations(i), s = sources(i);
    if (d.size() != s.size())
        return fail("operand sizes differ");
    if (kinds == RegisterKinds::FloatOnly && (isInt(i.dst) || isInt(i.src)))
        return fail("float operation on an integer register");
    std::vector<uint32_t> results;
    for (size_t k = 0; k < d.size(); ++k) {
        uint32_t t = temp();
        emit(op, t, s[k]);
        results.push_back(t);
    }
    store(d, results);
    return true;
}

// Computes destination op source, so LessThan means destination < source. The comparison leaves an
// integer in the temporary, which is converted in place when the destination is a float register.
bool Translator::compare(const ShaderInstruction& i, uint8_t floatOp, uint8_t intOp) {
    std::vector<uint32_t> d = destinations(i), s = sources(i);
    if (d.size() != s.size() || isInt(i.dst) != isInt(i.src))
        return fail("operand sizes or kinds differ");
    std::vector<uint32_t> results;
    for (size_t k = 0; k < d.size(); ++k) {
        uint32_t t = temp();
        if (isInt(i.dst)) {
            emit(intOp, t, s[k], d[k]);
        } else {
            emit(floatOp, t, s[k], d[k]);
            emit(shaderop::IntToFloat, t, t);
        }
        results.push_back(t);
    }
    store(d, results);
    return true;
}

// Cell (row, column) of an n×n matrix at byte-code register r.
bool Translator::matrix(const ShaderInstruction& i) {
    using namespace shaderop;
    int n = i.matrix;
    if (n < 2 || isInt(i.dst) || isInt(i.src))
        return fail("bad matrix operation");
    // A 2×2 matrix lies in one register, column by column: row 0 of column 1 is component 2.
    // Larger ones take a register per column: row 2 of column 1 is component 2 of register r + 1.
    auto cell = [&](uint16_t r, int row, int column) {
        return n == 2 ? reg(r, column * 2 + row) : reg(uint16_t(r + column), row);
    };
    // Keeps r + column from running into the integer bit: register 0x7ffe with n = 3 would reach
    // 0x8000 and be taken for integer register 0.
    if ((i.src & 0x7fff) + n > 0x8000 || (i.dst & 0x7fff) + n > 0x8000)
        return fail("matrix beyond the registers");
    std::vector<uint32_t> dst, results;
    // Emits a sum of n products and returns the temporary holding it. The first product goes
    // straight to t, so t needs no clearing; later ones go to p and are added. Each call takes two
    // new temporaries, so earlier sums stay intact until store.
    auto sum = [&](auto product) {
        uint32_t t = temp();
        uint32_t p = temp();
        for (int k = 0; k < n; ++k) {
            auto [x, y] = product(k);
            emit(Multiply, k == 0 ? t : p, y, x);
            if (k > 0)
                emit(Add, t, p, t);
        }
        return t;
    };
    if (i.opcode == shaderbc::MatrixMatrix) {
        // destination = destination × source
        for (int column = 0; column < n; ++column)
            for (int row = 0; row < n; ++row) {
                // The destination is also the left factor, so no cell may be written before all
                // sums are done: a 4×4 product uses 32 temporaries, then 16 moves.
                dst.push_back(cell(i.dst, row, column));
                results.push_back(sum([&](int k) { return std::pair{cell(i.dst, row, k), cell(i.src, k, column)}; }));
            }
    } else {
        std::vector<int> comps = componentsOf(i.mask);
        if (int(comps.size()) != n)
            return fail("vector and matrix sizes differ");
        std::vector<uint32_t> v;
        for (int c : comps)
            v.push_back(reg(i.dst, c));
        // Result k takes column k of the matrix for a row vector, and row k for a column vector.
        for (int k = 0; k < n; ++k) {
            dst.push_back(v[size_t(k)]);
            if (i.opcode == shaderbc::VectorMatrix)  // row vector × matrix
                results.push_back(sum([&](int j) { return std::pair{v[size_t(j)], cell(i.src, j, k)}; }));
            else  // matrix × column vector
                results.push_back(sum([&](int j) { return std::pair{cell(i.src, k, j), v[size_t(j)]}; }));
        }
    }
    store(dst, results);
    return true;
}

// Handles operations whose result depends on several components at once. A left operand is read
// from the destination register's first components whatever the mask, which only says where the
// result goes: a dot product of size 3 with mask y reads x, y and z and writes y.
bool Translator::reduction(const ShaderInstruction& i) {
    using namespace shaderop;
    std::vector<uint32_t> s = sources(i);
    std::vector<int> comps = componentsOf(i.mask);
    if (comps.empty())
        return fail("no destination component");
    std::vector<uint32_t> first;  // the destination register's first components
    for (int k = 0; k < i.size; ++k)
        first.push_back(reg(i.dst, k));
    uint32_t out = reg(i.dst, comps[0]);
    const uint8_t op = i.opcode;
    bool floats = !isInt(i.src);
    if (op == shaderbc::Length || op == shaderbc::Normalize || op == shaderbc::Dot || op == shaderbc::Distance ||
        op == shaderbc::Cross) {
        if (!floats || isInt(i.dst))
            return fail("float operation on an integer register");
    }
    auto dotOf = [&](const std::vector<uint32_t>& x, const std::vector<uint32_t>& y) {
        uint32_t t = temp(), p = temp();
        for (size_t k = 0; k < x.size(); ++k) {
            emit(Multiply, k == 0 ? t : p, y[k], x[k]);
            if (k > 0)
                emit(Add, t, p, t);
        }
        return t;
    };
    switch (op) {
        case shaderbc::Length: {
            uint32_t t = dotOf(s, s);
            emit(Sqrt, t, t);
            emit(Move, out, t);
            return true;
        }
        case shaderbc::Normalize: {
            if (comps.size() != s.size())
                return fail("operand sizes differ");
            uint32_t t = dotOf(s, s);
            emit(Sqrt, t, t);
            std::vector<uint32_t> d, results;
            for (size_t k = 0; k < s.size(); ++k) {
                uint32_t q = temp();
                // This is s[k] divided by the length; the quotients wait in temporaries because
                // source and destination may be the same register.
                emit(Divide, q, t, s[k]);
                d.push_back(reg(i.dst, comps[k]));
                results.push_back(q);
            }
            store(d, results);
            return true;
        }
        case shaderbc::Dot: emit(Move, out, dotOf(first, s)); return true;
        case shaderbc::Distance: {
            std::vector<uint32_t> diff;
            for (size_t k = 0; k < s.size(); ++k) {
                uint32_t t = temp();
                emit(Subtract, t, s[k], first[k]);
                diff.push_back(t);
            }
            uint32_t t = dotOf(diff, diff);
            emit(Sqrt, t, t);
            emit(Move, out, t);
            return true;
        }
        case shaderbc::Cross: {
            if (i.size != 3 || comps.size() != 3)
                return fail("cross product needs three components");
            std::vector<uint32_t> results;
            for (int k = 0; k < 3; ++k) {
                // Component k is first[u] × s[w] - first[w] × s[u], with the indexes wrapping
                // round: k = 0 uses 1 and 2, k = 1 uses 2 and 0, k = 2 uses 0 and 1.
                int u = (k + 1) % 3, w = (k + 2) % 3;
                uint32_t t = temp(), p = temp();
                emit(Multiply, t, s[size_t(w)], first[size_t(u)]);
                emit(Multiply, p, s[size_t(u)], first[size_t(w)]);
                emit(Subtract, t, p, t);
                results.push_back(t);
            }
            std::vector<uint32_t> d;
            for (int c : comps)
                d.push_back(reg(i.dst, c));
            store(d, results);
            return true;
        }
        case shaderbc::VectorEqual:
        case shaderbc::VectorNotEqual: {
            uint32_t all = temp(), e = temp();
            for (size_t k = 0; k < s.size(); ++k) {
                emit(floats ? FloatEqual : IntEqual, k == 0 ? all : e, s[k], first[k]);
                if (k > 0)
                    emit(IntAnd, all, e, all);
            }
            // Comparing the joined result with 0 turns it round: true if at least one component
            // differed.
            if (op == shaderbc::VectorNotEqual)
                emit(IntEqual, all, intConstant(0), all);
            if (!isInt(i.dst))
                emit(IntToFloat, all, all);
            emit(Move, out, all);
            return true;
        }
        case shaderbc::BoolAny:
        case shaderbc::BoolAll: {
            if (!isInt(i.src))
                return fail("bool operation on a float register");
            uint32_t acc = temp(), e = temp();
            for (size_t k = 0; k < s.size(); ++k) {
                // Each component is compared with 0 before joining, so that truth values are
                // combined: 2 and 1 are both true, yet their bitwise AND is 0.
                emit(IntNotEqual, k == 0 ? acc : e, intConstant(0), s[k]);
                if (k > 0)
                    emit(op == shaderbc::BoolAny ? IntOr : IntAnd, acc, e, acc);
            }
            if (!isInt(i.dst))
                emit(IntToFloat, acc, acc);
            emit(Move, out, acc);
            return true;
        }
        default: return fail("unknown reduction");
    }
}

bool Translator::instruction(const ShaderInstruction& i) {
    using namespace shaderop;
    namespace bc = shaderbc;
    constexpr uint8_t kNone = 0xff;
    tempsInUse_ = 0;
    const bool isIf = i.opcode == bc::If, isElse = i.opcode == bc::Else, isEnd = i.opcode == bc::EndIf;
    if (i.opcode != bc::Nop && !isIf && !isElse && !isEnd && i.mask == 0)
        return fail("no destination component");
    switch (i.opcode) {
        case bc::Nop: return true;
        case bc::Add: return componentwise(i, Add, IntAdd, OperandOrder::DestinationFirst);
        case bc::Subtract: return componentwise(i, Subtract, IntSubtract, OperandOrder::DestinationFirst);
        case bc::Multiply: return componentwise(i, Multiply, IntMultiply, OperandOrder::DestinationFirst);
        case bc::Divide: return componentwise(i, Divide, IntDivide, OperandOrder::DestinationFirst);
        case bc::Atan2: return componentwise(i, Atan2, kNone, OperandOrder::DestinationFirst);
        case bc::Pow: return componentwise(i, Pow, kNone, OperandOrder::DestinationFirst);
        case bc::Mod: return componentwise(i, Mod, kNone, OperandOrder::DestinationFirst);
        case bc::Min: return componentwise(i, Min, kNone, OperandOrder::DestinationFirst);
        case bc::Max: return componentwise(i, Max, kNone, OperandOrder::DestinationFirst);
        // step(edge = destination, x = source): 0 where x < edge.
        case bc::Step: return componentwise(i, Step, kNone, OperandOrder::SourceFirst);
        case bc::LogicalAnd: return componentwise(i, kNone, IntAnd, OperandOrder::DestinationFirst);
        case bc::LogicalOr: return componentwise(i, kNone, IntOr, OperandOrder::DestinationFirst);
        case bc::LogicalXor: return componentwise(i, kNone, IntXor, OperandOrder::DestinationFirst);
        case bc::Reciprocal: return unary(i, Reciprocal, RegisterKinds::FloatOnly);
        case bc::Sin: return unary(i, Sin, RegisterKinds::FloatOnly);
        case bc::Cos: return unary(i, Cos, RegisterKinds::FloatOnly);
        case bc::Tan: return unary(i, Tan, RegisterKinds::FloatOnly);
        case bc::Asin: return unary(i, Asin, RegisterKinds::FloatOnly);
        case bc::Acos: return unary(i, Acos, RegisterKinds::FloatOnly);
        case bc::Atan: return unary(i, Atan, RegisterKinds::FloatOnly);
        case bc::Exp: return unary(i, Exp, RegisterKinds::FloatOnly);
        case bc::Exp2: return unary(i, Exp2, RegisterKinds::FloatOnly);
        case bc::Log: return unary(i, Log, RegisterKinds::FloatOnly);
        case bc::Log2: return unary(i, Log2, RegisterKinds::FloatOnly);
        case bc::Sqrt: return unary(i, Sqrt, RegisterKinds::FloatOnly);
        case bc::InverseSqrt: return unary(i, InverseSqrt, RegisterKinds::FloatOnly);
        case bc::Abs: return unary(i, Abs, RegisterKinds::FloatOnly);
        case bc::Sign: return unary(i, Sign, RegisterKinds::FloatOnly);
        case bc::Floor: return unary(i, Floor, RegisterKinds::FloatOnly);
        case bc::Ceil: return unary(i, Ceil, RegisterKinds::FloatOnly);
        case bc::Fract: return unary(i, Fract, RegisterKinds::FloatOnly);
        case bc::Move:
            if (isInt(i.dst) != isInt(i.src))
                return fail("move between kinds of register");
            return unary(i, Move, RegisterKinds::Either);
        case bc::BoolToInt:
            if (!isInt(i.dst) || !isInt(i.src))
                return fail("bool conversion on a float register");
            return unary(i, Move, RegisterKinds::Either);
        case bc::IntToFloat:
        case bc::BoolToFloat:
            if (isInt(i.dst) || !isInt(i.src))
                return fail("conversion between the wrong registers");
            return unary(i, IntToFloat, RegisterKinds::Either);
        case bc::FloatToInt: {
            // Towards zero: sign(x) × floor(|x|), then to an integer.
            std::vector<uint32_t> d = destinations(i), s = sources(i);
            if (d.size() != s.size() || !isInt(i.dst) || isInt(i.src))
                return fail("conversion between the wrong registers");
            std::vector<uint32_t> results;
            for (size_t k = 0; k < d.size(); ++k) {
                // For x = -2.7, t goes 2.7, 2, then times the sign -1 gives -2, which RoundToInt
                // makes an integer. Floor alone would give -3. Until that last record t holds a
                // float.
                uint32_t t = temp(), g = temp();
                emit(Abs, t, s[k]);
                emit(Floor, t, t);
                emit(Sign, g, s[k]);
                emit(Multiply, t, g, t);
                emit(RoundToInt, t, t);
                results.push_back(t);
            }
            store(d, results);
            return true;
        }
        case bc::FloatToBool:
        case bc::IntToBool: {
            std::vector<uint32_t> d = destinations(i), s = sources(i);
            bool fromFloat = i.opcode == bc::FloatToBool;
            // The source must be float for FloatToBool and integer for IntToBool; the bool itself
            // is kept in an integer register.
            if (d.size() != s.size() || !isInt(i.dst) || isInt(i.src) != !fromFloat)
                return fail("conversion between the wrong registers");
            std::vector<uint32_t> results;
            for (size_t k = 0; k < d.size(); ++k) {
                uint32_t t = temp();
                // Testing against 0 instead of truncating makes 0.25 true.
                if (fromFloat)
                    emit(FloatNotEqual, t, floatConstant(0), s[k]);
                else
                    emit(IntNotEqual, t, intConstant(0), s[k]);
                results.push_back(t);
            }
            store(d, results);
            return true;
        }
        case bc::LogicalNot: {
            std::vector<uint32_t> d = destinations(i), s = sources(i);
            if (d.size() != s.size() || !isInt(i.dst) || !isInt(i.src))
                return fail("bool operation on a float register");
            std::vector<uint32_t> results;
            for (size_t k = 0; k < d.size(); ++k) {
                uint32_t t = temp();
                emit(IntEqual, t, intConstant(0), s[k]);
                results.push_back(t);
            }
            store(d, results);
            return true;
        }
        case bc::Equal: return compare(i, FloatEqual, IntEqual);
        case bc::NotEqual: return compare(i, FloatNotEqual, IntNotEqual);
        case bc::LessThan: return compare(i, FloatLess, IntLess);
        case bc::LessThanEqual: return compare(i, FloatLessEqual, IntLessEqual);
        case bc::MatrixMatrix:
        case bc::VectorMatrix:
        case bc::MatrixVector: return matrix(i);
        case bc::Normalize:
        case bc::Length:
        case bc::Distance:
        case bc::Dot:
        case bc::Cross:
        case bc::VectorEqual:
        case bc::VectorNotEqual:
        case bc::BoolAny:
        case bc::BoolAll: return reduction(i);
        case bc::SampleNearest:
        case bc::SampleLinear: {
            if (isInt(i.dst) || isInt(i.src) || i.size != 2)
                return fail("sample needs float registers and two coordinates");
            bool declared = false;
            for (const ShaderInputInfo& in : code_.inputs)
                declared = declared || in.index == i.texture;
            if (!declared)
                return fail("sample of an input that is not declared");
            // Filled by hand, as emit sets no filter, mask or input. a names component 0 of the
            // destination register and the mask selects among its four, whereas arithmetic records
            // name a single component.
            ShaderRecord r;
            r.opcode = Sample;
            r.filter = i.opcode == bc::SampleLinear ? 1 : 0;
            r.mask = i.mask;
            r.input = i.texture;
            r.a = reg(i.dst, 0);
            r.b = reg(i.src, i.swizzle[0]);
            r.c = reg(i.src, i.swizzle[1]);
            body_.push_back(r);
            return true;
        }
        // The value is raw bits, so one case serves both kinds of register, and the masked
        // components all copy the same constant register.
        case bc::LoadConstant:
            for (uint32_t d : destinations(i))
                emit(Move, d, kConstantMark | constant(i.value));
            return true;
        case bc::If: {
            // Only the first swizzled component decides. A float is compared with 0 first, so that
            // the If record gets an integer either way.
            uint32_t condition = reg(i.src, i.swizzle[0]);
            if (!isInt(i.src)) {
                uint32_t t = temp();
                emit(FloatNotEqual, t, floatConstant(0), condition);
                condition = t;
            }
            emit(shaderop::If, condition);
            elseSeen_.push_back(false);
            maxDepth_ = std::max(maxDepth_, ++depth_);
            return true;
        }
        case bc::Else:
            // The depth test must come first: at depth 0 elseSeen_ is empty and back() would be
            // undefined.
            if (depth_ == 0 || elseSeen_.back())
                return fail("else without its if");
            elseSeen_.back() = true;
            emit(shaderop::Else, 0);
            return true;
        case bc::EndIf:
            if (depth_ == 0)
                return fail("end if without its if");
            --depth_;
            elseSeen_.pop_back();
            emit(shaderop::EndIf, 0);
            return true;
        default: return fail("unknown opcode");
    }
}

// The order is fixed: checks and sizes, register bases, parameter copies, instructions, final
// layout. reg depends on the bases, and out is written only when nothing can fail any more.
bool Translator::run(TranslatedShader& out) {
    using namespace shaderop;
    const ShaderParameterInfo* output = code_.output();
    int outputs = 0;
    uint32_t maxFloat = 0, maxInt = 0;
    // Counts registers rather than the highest index: a three-column matrix at float register 2
    // needs 2 + 3 = 5.
    auto see = [&](uint16_t r, uint32_t span) {
        uint32_t index = (r & 0x7fff) + span;
        (isInt(r) ? maxInt : maxFloat) = std::max(isInt(r) ? maxInt : maxFloat, index);
    };
    for (const ShaderParameterInfo& p : code_.parameters) {
        outputs += p.output;
        int cells = shaderTypeComponents(p.type);
        see(p.reg, cells > 4 ? uint32_t(cells == 9 ? 3 : 4) : 1);
        if (cells > 4 && isInt(p.reg))
            return fail("matrix in an integer register");
        if (shaderTypeIsInteger(p.type) != isInt(p.reg))
            return fail("parameter type and register kind differ");
        // The parameter copies pair value k with the k-th masked component, so both counts must
        // agree.
        if (cells <= 4 && std::popcount(unsigned(p.mask)) != cells)
            return fail("parameter mask and type differ");
    }
    if (outputs != 1 || !output || output->type < uint8_t(ShaderType::Float) || output->type > uint8_t(ShaderType::Float4))
        return fail("the kernel needs one float output");
    for (const ShaderInstruction& i : code_.code) {
        see(i.dst, i.matrix ? i.matrix : 1);
        // LoadConstant has a value instead of a source register, so its src is not counted.
        if (i.opcode != shaderbc::LoadConstant)
            see(i.src, i.matrix ? i.matrix : 1);
    }
    // With 6 float and 2 integer registers, the integers start at 24 and the temporaries at 32.
    intBase_ = 4 * maxFloat;
    tempBase_ = intBase_ + 4 * maxInt;

    // The parameters, copied from their value registers on every pass.
    for (size_t n = 0; n < code_.parameters.size(); ++n) {
        const ShaderParameterInfo& p = code_.parameters[n];
        if (p.output)
            continue;
        if (p.name == kShaderOutCoord) {
            std::vector<int> comps = componentsOf(p.mask);
            if (comps.size() != 2 || isInt(p.reg))
                return fail("_OutCoord must be a float2");
            ShaderRecord x, y;
            x.opcode = CoordinateX;
            x.a = reg(p.reg, comps[0]);
            y.opcode = CoordinateY;
            y.a = reg(p.reg, comps[1]);
            body_.push_back(x);
            body_.push_back(y);
            continue;
        }
        int cells = shaderTypeComponents(p.type);
        // n counts all parameters, so values_ needs a place for outputs and _OutCoord too, though
        // nothing there is read. The list may end early.
        std::vector<double> given = n < values_.size() ? values_[n] : std::vector<double>();
        const ShaderMetadata* fallback = p.find("defaultValue");
        std::vector<uint32_t> targets;
        if (cells <= 4) {
            for (int c : componentsOf(p.mask))
                targets.push_back(reg(p.reg, c));
        } else {
            // Matrix values come column by column: value 3 of a 3×3 goes to row 0 of column 1, the
            // first component of register p.reg + 1.
            int side = cells == 4 ? 2 : cells == 9 ? 3 : 4;
            for (int column = 0; column < side; ++column)
                for (int row = 0; row < side; ++row)
                    targets.push_back(side == 2 ? reg(p.reg, column * 2 + row) : reg(uint16_t(p.reg + column), row));
        }
        for (size_t k = 0; k < targets.size(); ++k) {
            // Falls back component by component: given {5} and default {1, 2}, a two-component
            // parameter gets 5 and 2.
            double v = k < given.size() ? given[k] : fallback && k < fallback->numbers.size() ? fallback->numbers[k] : 0.0;
            uint32_t bits;
            if (shaderTypeIsInteger(p.type)) {
                double t = std::trunc(v);
                // Casting NaN or a value outside int32 would be undefined, so NaN becomes 0 and
                // the rest is clamped: 3e9 gives 0x7fffffff.
                bits = !(t == t) ? 0u : t >= 2147483647.0 ? 0x7fffffffu : t <= -2147483648.0 ? 0x80000000u : uint32_t(int32_t(t));
                // Bools become 0 or 1 after the truncation: 2.5 gives 1, but 0.5 gives 0.
                if (p.type >= uint8_t(ShaderType::Bool))
                    bits = bits != 0;
            } else {
                bits = std::bit_cast<uint32_t>(float(v));
            }
            emit(Move, targets[k], kConstantMark | constant(bits));
        }
    }
    for (const ShaderInstruction& i : code_.code)
        if (!instruction(i))
            return false;
    if (depth_ != 0)
        return fail("if without end if");
    ShaderRecord write;
    write.opcode = Write;
    write.mask = output->mask;
    write.a = reg(output->reg, 0);
    body_.push_back(write);
    body_.push_back(ShaderRecord{NextPixels, 0, 0, 0, 0, 0, 0, 0});

    // Registers: byte code, temporaries, then the constants.
    const uint32_t constantBase = tempBase_ + tempCount_;
    const uint32_t registers = constantBase + uint32_t(constants_.size());
    std::vector<ShaderRecord>& records = out.records;
    records.clear();
    records.push_back(ShaderRecord{Header, 0, 0, 0, 0, 0, registers, 0});
    // The map runs by bit pattern, not by index, which is fine as each record names its own
    // register. Placed before body_, they stay outside the repeated pass.
    for (auto [bits, index] : constants_)
        records.push_back(ShaderRecord{Constant, 0, 0, 0, constantBase + index, bits, 0, 0});
    // Turns marked constants into registers. The Constant records are already in place and skip
    // this loop, so a value such as 0x80000000 is not taken for a mark.
    for (ShaderRecord r : body_) {
        for (uint32_t* operand : {&r.a, &r.b, &r.c, &r.d})
            if (*operand & kConstantMark && r.opcode != Constant)
                *operand = constantBase + (*operand & ~kConstantMark);
        if (r.opcode == shaderop::If)
            r.b = maxDepth_;
        records.push_back(r);
    }
    // The count includes the header itself, so it is set after the last record is added.
    records[0].a = uint32_t(records.size());
    out.outputChannels = shaderTypeComponents(output->type);
    return true;
}

}  // namespace

bool translateShader(const ShaderByteCode& code, const ShaderParameterValues& values, TranslatedShader& out,
                     std::string* error) {
    // fail keeps a text it finds, so a reason left by an earlier call must go first.
    if (error)
        error->clear();
    Translator t(code, values, error);
    return t.run(out);
}

}  // namespace tuvo

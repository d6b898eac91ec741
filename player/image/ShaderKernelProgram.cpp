/*
 * Interprets shader records over an area of pixels, up to four pixels (lanes) at a time. The
 * constructor decodes the records and checks their register numbers once, so that execution can
 * index the register file without further checks. Inputs, coordinates and output are set next;
 * runArea then splits the width into groups of four and a remainder and calls run for each part.
 * For each row run repeats pass, which goes through the records for one group of lanes, until the
 * row is full. Worker instances share the decoded records but have registers of their own.
 */
#include "player/image/ShaderKernelProgram.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace tuvo {

namespace {

constexpr uint32_t kMaxRecords = 214748364;
// The register file of one instance is (count + 1) × 16 bytes; beyond this
// many registers a program is refused rather than allocated.
constexpr uint32_t kMaxRegisters = 1u << 20;

uint32_t readU32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
void writeU32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

// Registers hold raw 32-bit words, and the opcode decides whether they are read as float or
// integer. These two reinterpret the bits without converting: 1.0f is 0x3F800000, not 1.
float asFloat(uint32_t v) { return std::bit_cast<float>(v); }
uint32_t fromFloat(float f) { return std::bit_cast<uint32_t>(f); }

// rint into an int32, saturating; NaN gives 0.
int32_t roundToInt(float f) {
    if (!(f == f))
        return 0;
    // Done in double because 2147483647 has no exact float, so the limits below compare exactly.
    // In the default rounding mode ties go to the even number: 2.5 gives 2 and 3.5 gives 4.
    double r = std::nearbyint(double(f));
    if (r <= -2147483648.0)
        return std::numeric_limits<int32_t>::min();
    if (r >= 2147483647.0)
        return std::numeric_limits<int32_t>::max();
    return int32_t(r);
}

// Which operands of an opcode name registers, and how many registers from
// there on (Sample and Write use four from A).
struct OperandUse {
    uint8_t a = 0, b = 0, c = 0, d = 0;  // registers used from each operand (0 = not a register)
};

// The constructor's bounds check and the register pointers in pass both rely on this table. An
// opcode added to pass needs its entry here, or its pointers stay null and its registers
// unchecked.
OperandUse operandsOf(uint8_t op) {
    using namespace shaderop;
    if (op == Move || (op >= 11 && op <= 28) || op == RoundToInt || op == IntNot || op == IntToFloat ||
        op == ClearWhereZero)
        return {1, 1, 0, 0};
    if ((op >= 1 && op <= 10) || (op >= 29 && op <= 32) || (op >= 48 && op <= 51) || (op >= 53 && op <= 59))
        return {1, 1, 1, 0};
    switch (op) {
        // Their other words are plain values, such as the bits of a constant or the nesting depth
        // of an if, and must not be checked as registers.
        case Constant:
        case CoordinateX:
        case CoordinateY:
        case If: return {1, 0, 0, 0};
        case Sample: return {4, 1, 1, 0};
        case Write: return {4, 0, 0, 0};
        case Select: return {1, 1, 1, 1};
        default: return {};
    }
}

// Tests reg < registers first so that the subtraction cannot wrap, and avoids reg + count, which
// could. With 10 registers, reg 8 and count 4 fail because only 2 are left.
bool fits(uint32_t reg, uint8_t count, uint32_t registers) {
    return count == 0 || (reg < registers && registers - reg >= count);
}

}  // namespace

// The channel count matters for Float32 only, where it is clamped: 3 channels take 12 bytes, and 0
// is treated as 1 and takes 4.
size_t ShaderImage::pixelBytes() const {
    switch (kind) {
        case ShaderPixelKind::Bgra8: return 4;
        case ShaderPixelKind::Bgra16: return 8;
        case ShaderPixelKind::Float32: return size_t(std::clamp(channels, 1, 4)) * 4;
    }
    return 4;
}

// Writes the layout the constructor reads, little-endian on any host. The records go out as given,
// so the caller supplies the header as the first one.
std::vector<uint8_t> encodeShaderRecords(const std::vector<ShaderRecord>& records) {
    std::vector<uint8_t> out(records.size() * kShaderRecordBytes);
    uint8_t* p = out.data();
    for (const ShaderRecord& r : records) {
        p[0] = r.opcode;
        p[1] = r.filter;
        p[2] = r.mask;
        p[3] = r.input;
        writeU32(p + 4, r.a);
        writeU32(p + 8, r.b);
        writeU32(p + 12, r.c);
        writeU32(p + 16, r.d);
        p += kShaderRecordBytes;
    }
    return out;
}

// Every refusal returns before code_ is assigned, so a bad program leaves it null and run then
// does nothing.
ShaderKernelProgram::ShaderKernelProgram(const uint8_t* records, size_t byteCount) {
    if (!records || byteCount < kShaderRecordBytes || records[0] != shaderop::Header)
        return;
    uint32_t count = readU32(records + 4);
    uint32_t registers = readU32(records + 12);
    // Dividing the byte count avoids an overflow of count times the record size. Bytes beyond the
    // last counted record are ignored.
    if (count == 0 || count > kMaxRecords || count > byteCount / kShaderRecordBytes || registers > kMaxRegisters)
        return;
    auto code = std::make_shared<std::vector<ShaderRecord>>(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* p = records + size_t(i) * kShaderRecordBytes;
        ShaderRecord& r = (*code)[i];
        r = {p[0], p[1], p[2], p[3], readU32(p + 4), readU32(p + 8), readU32(p + 12), readU32(p + 16)};
        // The header's words are counts, not register numbers.
        if (i == 0)
            continue;
        OperandUse use = operandsOf(r.opcode);
        if (!fits(r.a, use.a, registers) || !fits(r.b, use.b, registers) || !fits(r.c, use.c, registers) ||
            !fits(r.d, use.d, registers))
            return;
    }
    headerFlag_ = records[1];
    registerCount_ = registers;
    // Four words per register, one for each lane, all starting at zero.
    registers_.assign(size_t(registers) * 4, 0);
    code_ = std::move(code);
}

// Takes the decoded records by sharing them and gives the worker a zeroed register file of the
// same size, so instances do not write into each other's lanes. Constants need no copy because run
// loads them.
ShaderKernelProgram::ShaderKernelProgram(const ShaderKernelProgram& first, WorkerOf)
    : code_(first.code_), headerFlag_(first.headerFlag_), registerCount_(first.registerCount_),
      registers_(first.registers_.size(), 0) {}

ShaderKernelProgram::~ShaderKernelProgram() { destroySeventeenSlotTable(*this); }

// Threads are numbered from 1, thread 1 taking table entry 0; index 0 and those out of range give
// null, as does a program made without workers. The inputs and output are copied on each call, so
// they must be set on this instance beforehand.
ShaderKernelProgram* ShaderKernelProgram::instanceFor(int threadIndex) {
    if (!workers_ || threadIndex < 1 || threadIndex > kWorkerInstances - 1)
        return nullptr;
    ShaderKernelProgram* worker = (*workers_)[size_t(threadIndex - 1)].get();
    worker->inputs_ = inputs_;
    worker->inputCount_ = inputCount_;
    worker->output_ = output_;
    return worker;
}

// The workers are made from the finished first instance, so the records are decoded and checked
// once. If they were refused, the workers have no code either.
std::unique_ptr<ShaderKernelProgram> createShaderKernelProgram(const uint8_t* records, size_t byteCount,
                                                               bool withWorkers) {
    auto first = std::make_unique<ShaderKernelProgram>(records, byteCount);
    if (withWorkers) {
        first->workers_ =
            std::make_unique<std::array<std::unique_ptr<ShaderKernelProgram>, ShaderKernelProgram::kWorkerInstances>>();
        for (auto& worker : *first->workers_)
            worker.reset(new ShaderKernelProgram(*first, ShaderKernelProgram::WorkerOf{}));
    }
    return first;
}

void destroySeventeenSlotTable(ShaderKernelProgram& first) { first.workers_.reset(); }

// An index out of range is ignored. The pixels are not copied and must stay alive through the run.
// A direct input is read at the position of the output pixel, whatever the coordinates say.
void ShaderKernelProgram::setInput(int k, const ShaderImage& image, bool direct) {
    if (k < 0 || k >= kInputCount)
        return;
    inputs_[size_t(k)].image = image;
    inputs_[size_t(k)].direct = direct;
}

// Lane i starts i steps along the row: x = 0.5 and dx = 1 give 0.5, 1.5, 2.5 and 3.5. rowX and
// rowY keep the start of the row, while x and y move along it.
void ShaderKernelProgram::setCoordinates(int k, float x, float y, float dx, float dy, float rowDx, float rowDy) {
    if (k < 0 || k >= kInputCount)
        return;
    InputSlot& in = inputs_[size_t(k)];
    for (int i = 0; i < 4; ++i) {
        in.rowX[i] = in.x[i] = x + float(i) * dx;
        in.rowY[i] = in.y[i] = y + float(i) * dy;
    }
    in.dx = dx;
    in.dy = dy;
    in.rowDx = rowDx;
    in.rowDy = rowDy;
}

// A width of 10 becomes a run of 8 columns in four lanes and one of 2 columns in two lanes. Each
// part covers all rows before the next begins.
void ShaderKernelProgram::runArea(int32_t width, int32_t rows) {
    int32_t whole = width & ~3;
    int rest = int(width - whole);
    // Kept because the first run moves the coordinates, and the second has to begin from their
    // first-row values.
    const std::array<InputSlot, kInputCount> start = inputs_;
    if (whole > 0)
        run(whole, rows, 4);
    if (rest == 0)
        return;
    if (whole == 0) {
        run(rest, rows, rest);
        return;
    }
    // The remaining columns: the output, the direct inputs and the
    // coordinates start where the groups of four ended on the first row.
    ShaderImage savedOutput = output_;
    inputs_ = start;
    output_.data += ptrdiff_t(whole) * ptrdiff_t(output_.pixelBytes());
    output_.width -= whole;
    for (InputSlot& in : inputs_) {
        if (in.direct && in.image.data) {
            in.image.data += ptrdiff_t(whole) * ptrdiff_t(in.image.pixelBytes());
            in.image.width -= whole;
        }
        for (int i = 0; i < 4; ++i) {
            // With a start of 0.5, a step of 1 and 8 columns done, lane 0 continues at 8.5.
            in.rowX[i] = in.x[i] = in.rowX[i] + float(whole) * in.dx;
            in.rowY[i] = in.y[i] = in.rowY[i] + float(whole) * in.dy;
        }
    }
    run(rest, rows, rest);
    // The images and the output are put back, but the coordinates stay where the run left them;
    // set them again before running another area.
    for (size_t k = 0; k < inputs_.size(); ++k) {
        inputs_[k].image = start[k].image;
    }
    output_ = savedOutput;
}

// Runs the records over rows of the given width with laneCount lanes. Sizes or images that do not
// fit make it return without drawing and without a report.
void ShaderKernelProgram::run(int32_t width, int32_t rows, int laneCount) {
    if (laneCount < 1 || laneCount > 4 || !code_ || width <= 0 || rows <= 0)
        return;
    // The output and direct inputs are addressed by position: their images
    // must hold the run.
    auto holds = [&](const ShaderImage& image) {
        return image.width >= width && image.height >= rows;
    };
    if (output_.data && !holds(output_))
        return;
    width_ = width;
    lanes_ = laneCount;
    first_ = 0;
    end_ = laneCount;
    inputCount_ = 0;
    // Counts the filled slots from 0 up to the first empty one. Sample refuses slots at or beyond
    // this count, so inputs must be set without gaps.
    while (inputCount_ < kInputCount && inputs_[size_t(inputCount_)].image.data)
        ++inputCount_;
    for (int k = 0; k < kInputCount; ++k) {
        InputSlot& in = inputs_[size_t(k)];
        if (in.direct && in.image.data && !holds(in.image))
            return;
    }
    const std::vector<ShaderRecord>& code = *code_;
    for (const ShaderRecord& r : code) {
        // Constants are loaded once, before the first row, into all four lanes and regardless of
        // any if around them. Registers are not reset between passes, so a record that overwrites
        // a constant changes it for the pixels that follow.
        if (r.opcode == shaderop::Constant && &r != &code[0])
            std::fill_n(lanes(r.a), 4, r.b);
    }
    for (row_ = 0; row_ < rows; ++row_) {
        // Tested once per row: a cancelled run finishes its current row and leaves the later ones
        // unwritten.
        if (cancel_ && cancel_->load(std::memory_order_relaxed))
            break;
        ++rowsStarted_;
        pixelsDone_ = 0;
        while (pixelsDone_ < width_) {
            int32_t before = pixelsDone_;
            // A pass that did not reach NextPixels made no progress, and repeating it would loop
            // forever.
            if (pass() == PassEnd::EndRow || pixelsDone_ == before)
                break;
        }
        // Done even when the row was cut short, so the next row starts at its proper coordinates.
        endRow();
    }
}

// Steps the row starts and copies them into x and y, which drops whatever NextPixels added along
// the row. Slots whose coordinates have not been read are left alone.
void ShaderKernelProgram::endRow() {
    for (InputSlot& in : inputs_) {
        if (!in.coordinatesInUse)
            continue;
        for (int i = 0; i < 4; ++i) {
            in.rowX[i] += in.rowDx;
            in.rowY[i] += in.rowDy;
            in.x[i] = in.rowX[i];
            in.y[i] = in.rowY[i];
        }
    }
}

// A level skips if it or any level around it skips, so an inner if with a true condition stays
// inactive inside a branch not taken.
void ShaderKernelProgram::refreshSkip() {
    skip_ = false;
    for (const ControlRecord& c : control_)
        skip_ = skip_ || c.skip;
}

// Goes through the records once for the current group. Straight code handles all lanes together,
// but lanes may disagree about a condition, so an outermost if runs its whole body for one lane at
// a time: first_ and end_ narrow to that lane, and the matching EndIf jumps back to the if for the
// next one. Record 0 is the header, hence the start at 1.
ShaderKernelProgram::PassEnd ShaderKernelProgram::pass() {
    using namespace shaderop;
    const std::vector<ShaderRecord>& code = *code_;
    const size_t count = code.size();
    // An if left open by the previous pass does not reach into this one.
    control_.clear();
    skip_ = false;
    laneOfIf_ = -1;
    first_ = 0;
    end_ = lanes_;
    for (size_t pc = 1; pc < count; ++pc) {
        const ShaderRecord& r = code[pc];
        const uint8_t op = r.opcode;
        if (op == If) {
            // The capacity comes from the first if reached and is kept for the life of the
            // instance. An if nested deeper than that ends the row.
            if (!controlAllocated_) {
                // Nesting cannot exceed the number of records.
                controlCapacity_ = uint32_t(std::min<size_t>(r.b, count));
                control_.reserve(controlCapacity_);
                controlAllocated_ = true;
            }
            if (control_.size() >= controlCapacity_)
                return PassEnd::EndRow;
            // A laneOfIf_ below 0 means the if is reached for the first time; otherwise EndIf has
            // jumped back here with the next lane already chosen.
            if (control_.empty()) {
                if (laneOfIf_ < 0)
                    laneOfIf_ = 0;
                first_ = laneOfIf_;
                end_ = laneOfIf_ + 1;
            }
            // The condition is the raw word of the active lane, and any bit set counts as true. It
            // is read in skipped branches too, where the skip of the outer level still rules.
            bool value = lanes(r.a)[first_] != 0;
            control_.push_back({!value, uint32_t(pc)});
            refreshSkip();
            continue;
        }
        if (op == Else) {
            if (!control_.empty()) {
                // Flips the innermost level only; an else without an open if has no effect.
                control_.back().skip = !control_.back().skip;
                refreshSkip();
            }
            continue;
        }
        if (op == EndIf) {
            if (control_.empty())
                continue;
            // Read before the pop, which destroys the record holding it.
            uint32_t ifIndex = control_.back().ifIndex;
            control_.pop_back();
            refreshSkip();
            if (control_.empty()) {
                // With four lanes, the end of lane 0 sets laneOfIf_ to 1 and returns to the if,
                // which narrows the range to lane 1. After lane 3 the full range is restored and
                // execution goes on past the EndIf.
                if (laneOfIf_ + 1 < lanes_) {
                    ++laneOfIf_;
                    pc = ifIndex - 1;  // the loop's increment lands on the if
                } else {
                    laneOfIf_ = -1;
                    first_ = 0;
                    end_ = lanes_;
                }
            }
            continue;
        }
        // Placed after the control opcodes so that nested ifs are still opened and closed inside a
        // skipped branch.
        if (skip_)
            continue;
        // Only the operands the opcode reads as registers were checked
        // against the register file; the others (a count, a constant, an
        // unknown opcode's words) are never turned into register addresses.
        const OperandUse use = operandsOf(op);
        uint32_t* a = use.a ? lanes(r.a) : nullptr;
        const uint32_t* b = use.b ? lanes(r.b) : nullptr;
        const uint32_t* c = use.c ? lanes(r.c) : nullptr;
        // The left operand is c and the right one b, so Subtract computes c - b. Each lane is read
        // before it is written, so a may be the same register as b or c.
        auto floats2 = [&](auto f) {
            for (int i = first_; i < end_; ++i)
                a[i] = fromFloat(f(asFloat(c[i]), asFloat(b[i])));
        };
        auto floats1 = [&](auto f) {
            for (int i = first_; i < end_; ++i)
                a[i] = fromFloat(f(asFloat(b[i])));
        };
        auto compare = [&](auto f) {
            for (int i = first_; i < end_; ++i)
                a[i] = f(asFloat(c[i]), asFloat(b[i])) ? 1u : 0u;
        };
        auto ints2 = [&](auto f) {
            for (int i = first_; i < end_; ++i)
                a[i] = uint32_t(f(c[i], b[i]));
        };
        auto signedCompare = [&](auto f) {
            for (int i = first_; i < end_; ++i)
                a[i] = f(int32_t(c[i]), int32_t(b[i])) ? 1u : 0u;
        };
        switch (op) {
            case Move:
                for (int i = first_; i < end_; ++i)
                    a[i] = b[i];
                break;
            case Add: floats2([](float x, float y) { return x + y; }); break;
            case Subtract: floats2([](float x, float y) { return x - y; }); break;
            case Multiply: floats2([](float x, float y) { return x * y; }); break;
            case Divide: floats2([](float x, float y) { return x / y; }); break;
            case Min: floats2([](float x, float y) { return std::min(x, y); }); break;
            case Max: floats2([](float x, float y) { return std::max(x, y); }); break;
            // Floored, so the result takes the sign of the divisor: -1 mod 3 is -1 - 3 * -1 = 2.
            case Mod: floats2([](float x, float y) { return x - y * std::floor(x / y); }); break;
            case Pow: floats2([](float x, float y) { return std::pow(x, y); }); break;
            case Step: floats2([](float x, float y) { return x < y ? 0.0f : 1.0f; }); break;
            case Atan2: floats2([](float x, float y) { return std::atan2(x, y); }); break;
            case Abs:
                // Clears the sign bit only, which also turns -0 into 0.
                for (int i = first_; i < end_; ++i)
                    a[i] = b[i] & 0x7fffffffu;
                break;
            case Reciprocal: floats1([](float x) { return 1.0f / x; }); break;
            case Sin: floats1([](float x) { return std::sin(x); }); break;
            case Cos: floats1([](float x) { return std::cos(x); }); break;
            case Tan: floats1([](float x) { return std::tan(x); }); break;
            case Asin: floats1([](float x) { return std::asin(x); }); break;
            case Acos: floats1([](float x) { return std::acos(x); }); break;
            case Atan: floats1([](float x) { return std::atan(x); }); break;
            // NaN fails both comparisons and gives 0.
            case Sign: floats1([](float x) { return x > 0 ? 1.0f : x < 0 ? -1.0f : 0.0f; }); break;
            case Sqrt: floats1([](float x) { return std::sqrt(x); }); break;
            case InverseSqrt: floats1([](float x) { return 1.0f / std::sqrt(x); }); break;
            case Exp: floats1([](float x) { return std::exp(x); }); break;
            case Exp2: floats1([](float x) { return std::exp2(x); }); break;
            case Log: floats1([](float x) { return std::log(x); }); break;
            case Log2: floats1([](float x) { return std::log(x) / 0.6931472f; }); break;
            case Floor: floats1([](float x) { return std::floor(x); }); break;
            case Ceil: floats1([](float x) { return std::ceil(x); }); break;
            case Fract: floats1([](float x) { return x - std::floor(x); }); break;
            case FloatEqual: compare([](float x, float y) { return x == y; }); break;
            case FloatNotEqual: compare([](float x, float y) { return x != y; }); break;
            case FloatLess: compare([](float x, float y) { return x < y; }); break;
            case FloatLessEqual: compare([](float x, float y) { return x <= y; }); break;
            case RoundToInt:
                for (int i = first_; i < end_; ++i)
                    a[i] = uint32_t(roundToInt(asFloat(b[i])));
                break;
            // Sums, differences and products are taken unsigned, so they wrap modulo 2^32 with the
            // same bits as signed results and no undefined overflow.
            case IntAdd: ints2([](uint32_t x, uint32_t y) { return x + y; }); break;
            case IntSubtract: ints2([](uint32_t x, uint32_t y) { return x - y; }); break;
            case IntMultiply: ints2([](uint32_t x, uint32_t y) { return x * y; }); break;
            case IntDivide:
                ints2([](uint32_t x, uint32_t y) -> uint32_t {
                    // An integer division by zero would trap or be undefined in C++, so it gives 0
                    // here.
                    if (y == 0)
                        return 0;
                    // Division by -1 is done as a negation, because -2147483648 / -1 does not fit
                    // an int32; here it wraps back to -2147483648.
                    if (y == 0xffffffffu)
                        return 0u - x;
                    return uint32_t(int32_t(x) / int32_t(y));
                });
                break;
            // Bitwise, not logical: 0 becomes 0xFFFFFFFF and 1 becomes 0xFFFFFFFE.
            case IntNot:
                for (int i = first_; i < end_; ++i)
                    a[i] = ~b[i];
                break;
            case IntOr: ints2([](uint32_t x, uint32_t y) { return x | y; }); break;
            case IntAnd: ints2([](uint32_t x, uint32_t y) { return x & y; }); break;
            case IntXor: ints2([](uint32_t x, uint32_t y) { return x ^ y; }); break;
            case IntEqual: signedCompare([](int32_t x, int32_t y) { return x == y; }); break;
            case IntNotEqual: signedCompare([](int32_t x, int32_t y) { return x != y; }); break;
            case IntLess: signedCompare([](int32_t x, int32_t y) { return x < y; }); break;
            case IntLessEqual: signedCompare([](int32_t x, int32_t y) { return x <= y; }); break;
            case IntToFloat:
                for (int i = first_; i < end_; ++i)
                    a[i] = fromFloat(float(int32_t(b[i])));
                break;
            // Lanes with a nonzero b keep their old value, so a is an input as well as the result.
            case ClearWhereZero:
                for (int i = first_; i < end_; ++i)
                    if (b[i] == 0)
                        a[i] = 0;
                break;
            case NextPixels: {
                pixelsDone_ += lanes_;
                for (InputSlot& in : inputs_) {
                    if (!in.coordinatesInUse)
                        continue;
                    for (int i = 0; i < 4; ++i) {
                        // Always four steps, even with fewer lanes: runArea gives such a run a
                        // width equal to its lane count, so a row then has a single group. Direct
                        // slots keep their y along the row.
                        in.x[i] += 4 * in.dx;
                        if (!in.direct)
                            in.y[i] += 4 * in.dy;
                    }
                }
                break;
            }
            case Sample:
                // A slot without an image ends the row, leaving its remaining output pixels
                // unwritten.
                if (r.input >= kInputCount || r.input >= inputCount_ || !inputs_[r.input].image.data)
                    return PassEnd::EndRow;
                for (int i = first_; i < end_; ++i)
                    sample(r, i);
                break;
            case CoordinateX:
            case CoordinateY: {
                if (r.input >= kInputCount)
                    return PassEnd::EndRow;
                InputSlot& in = inputs_[r.input];
                // From here on NextPixels and endRow step this slot's coordinates.
                in.coordinatesInUse = true;
                for (int i = first_; i < end_; ++i)
                    a[i] = fromFloat(op == CoordinateX ? in.x[i] : in.y[i]);
                break;
            }
            case Write: write(r); break;
            case Select: {
                const uint32_t* d = lanes(r.d);
                for (int i = first_; i < end_; ++i)
                    a[i] = b[i] == 1 ? c[i] : d[i];
                break;
            }
            default: break;  // the header, constants (loaded by run) and unknown opcodes
        }
    }
    return PassEnd::Done;
}

// Puts one pixel into the registers from dst on, for a single lane, as red, green, blue, alpha.
// Mask bit 3 stands for the first register; registers without their bit keep their old value.
void ShaderKernelProgram::readPixel(const InputSlot& in, const uint8_t* p, uint8_t mask, uint32_t dst, int lane) {
    float v[4] = {0, 0, 0, 0};
    switch (in.image.kind) {
        case ShaderPixelKind::Bgra8:
            v[0] = float(p[2]) / 255.0f;
            v[1] = float(p[1]) / 255.0f;
            v[2] = float(p[0]) / 255.0f;
            v[3] = float(p[3]) / 255.0f;
            break;
        // The 16-bit channels use the 0 to 255 scale too, as write stores them, so 255 is 1.0 and
        // larger values exceed it. The copy avoids an unaligned read.
        case ShaderPixelKind::Bgra16: {
            uint16_t f[4];
            std::memcpy(f, p, sizeof f);
            v[0] = float(f[2]) / 255.0f;
            v[1] = float(f[1]) / 255.0f;
            v[2] = float(f[0]) / 255.0f;
            v[3] = float(f[3]) / 255.0f;
            break;
        }
        case ShaderPixelKind::Float32: {
            // The first min(channels, set mask bits) channels go, in order,
            // to the registers of the set bits counted from bit 3.
            int channels = std::clamp(in.image.channels, 1, 4);
            int taken = 0;
            // With mask 0101 and two channels, channel 0 goes to dst + 1 and channel 1 to dst + 3.
            // In the byte formats channel k goes to register k instead.
            for (int bit = 3; bit >= 0 && taken < channels; --bit) {
                if (!(mask & (1 << bit)))
                    continue;
                float f;
                std::memcpy(&f, p + size_t(taken) * 4, 4);
                lanes(dst + uint32_t(3 - bit))[lane] = fromFloat(f);
                ++taken;
            }
            return;
        }
    }
    for (int k = 0; k < 4; ++k)
        if (mask & (8 >> k))
            lanes(dst + uint32_t(k))[lane] = fromFloat(v[k]);
}

namespace {

// A coordinate (already offset) in 8.8 fixed point, clamped at 0 and kept
// small enough for the shifts that follow.
int32_t fixedOf(float x) {
    // For example 1.25 gives 1.75 * 256 = 448: the upper part is column 1, the low eight bits are
    // 192, a weight of three quarters.
    float v = std::nearbyint((x + 0.5f) * 256.0f);
    // Written so that NaN fails as well and ends up at 0.
    if (!(v > 0))
        return 0;
    return v > float(1 << 30) ? (1 << 30) : int32_t(v);
}

}  // namespace

// Fetches one pixel for one lane in one of three ways: by position for a direct input, blended
// when bit 0 of the filter is set, or else from the nearest pixel. An empty image leaves the
// registers unchanged.
void ShaderKernelProgram::sample(const ShaderRecord& r, int lane) {
    InputSlot& in = inputs_[r.input];
    const ShaderImage& image = in.image;
    if (image.width <= 0 || image.height <= 0)
        return;
    if (in.direct) {
        const uint8_t* p = image.data + ptrdiff_t(row_) * image.rowBytes +
                           ptrdiff_t(pixelsDone_ + lane) * ptrdiff_t(image.pixelBytes());
        // Past the right edge the registers keep their old values.
        if (pixelsDone_ + lane < image.width)
            readPixel(in, p, r.mask, r.a, lane);
        return;
    }
    if (r.filter & 1) {
        bilinear(r, in, lane);
        return;
    }
    float x = asFloat(lanes(r.b)[lane]) + in.offsetX;
    float y = asFloat(lanes(r.c)[lane]) + in.offsetY;
    // fixedOf cannot go below 0 and the minimum stops at the last pixel, so coordinates outside
    // the image repeat its edge: in a width of 4, x = 9 reads column 3.
    int32_t column = std::min(fixedOf(x) >> 8, image.width - 1);
    int32_t row = std::min(fixedOf(y) >> 8, image.height - 1);
    const uint8_t* p = image.data + ptrdiff_t(row) * image.rowBytes + ptrdiff_t(column) * ptrdiff_t(image.pixelBytes());
    readPixel(in, p, r.mask, r.a, lane);
}

// Blends the pixel at the fixed-point position with its right and lower neighbours, first along
// both rows and then between them. Float images are blended in floating point, Bgra8 in integers
// with two channels per word.
void ShaderKernelProgram::bilinear(const ShaderRecord& r, const InputSlot& in, int lane) {
    const ShaderImage& image = in.image;
    if (image.kind == ShaderPixelKind::Bgra16)
        return;  // 16-bit inputs are not sampled bilinearly
    int32_t fx = fixedOf(asFloat(lanes(r.b)[lane]) + in.offsetX);
    int32_t fy = fixedOf(asFloat(lanes(r.c)[lane]) + in.offsetY);
    int32_t x0 = std::min(fx >> 8, image.width - 1), y0 = std::min(fy >> 8, image.height - 1);
    // At the last column or row the neighbour is the pixel itself, so the weight no longer matters
    // there.
    int32_t x1 = std::min(x0 + 1, image.width - 1), y1 = std::min(y0 + 1, image.height - 1);
    uint32_t wx = uint32_t(fx & 255), wy = uint32_t(fy & 255);
    const size_t bytes = image.pixelBytes();
    auto at = [&](int32_t x, int32_t y) { return image.data + ptrdiff_t(y) * image.rowBytes + ptrdiff_t(x) * ptrdiff_t(bytes); };
    if (image.kind == ShaderPixelKind::Float32) {
        int channels = std::clamp(image.channels, 1, 4);
        float fwx = float(wx) / 256.0f, fwy = float(wy) / 256.0f;
        int taken = 0;
        // Channels are assigned to the mask bits as in readPixel; the two must stay alike, or the
        // filter setting would change which register gets a channel.
        for (int bit = 3; bit >= 0 && taken < channels; --bit) {
            if (!(r.mask & (1 << bit)))
                continue;
            auto value = [&](int32_t x, int32_t y) {
                float f;
                std::memcpy(&f, at(x, y) + size_t(taken) * 4, 4);
                return f;
            };
            float top = value(x0, y0) + (value(x1, y0) - value(x0, y0)) * fwx;
            float bottom = value(x0, y1) + (value(x1, y1) - value(x0, y1)) * fwx;
            lanes(r.a + uint32_t(3 - bit))[lane] = fromFloat(top + (bottom - top) * fwy);
            ++taken;
        }
        return;
    }
    auto pixel = [&](int32_t x, int32_t y) {
        uint32_t v;
        std::memcpy(&v, at(x, y), 4);
        return v;
    };
    // Packed channel pairs: blue and red in the 0x00ff00ff lanes, green and
    // alpha shifted down into them.
    auto lerp = [](uint32_t p, uint32_t q, uint32_t w) {
        // The weights add up to 256, so a channel reaches at most 255 * 256 = 65280 and cannot
        // spill into its neighbour 16 bits higher. With 100, 200 and weight 64 it is (19200 +
        // 12800) >> 8 = 125; fractions are cut off.
        uint32_t lo = (((p & 0x00ff00ffu) * (256 - w) + (q & 0x00ff00ffu) * w) >> 8) & 0x00ff00ffu;
        uint32_t hi = ((((p >> 8) & 0x00ff00ffu) * (256 - w) + ((q >> 8) & 0x00ff00ffu) * w) >> 8) & 0x00ff00ffu;
        return lo | hi << 8;
    };
    uint32_t top = lerp(pixel(x0, y0), pixel(x1, y0), wx);
    uint32_t bottom = lerp(pixel(x0, y1), pixel(x1, y1), wx);
    uint32_t v = lerp(top, bottom, wy);
    uint8_t bytes4[4];
    // Copied out the way pixel copied in, so the bytes are back in image order and readPixel can
    // treat them like a stored pixel.
    std::memcpy(bytes4, &v, 4);
    InputSlot plain = in;
    plain.image.kind = ShaderPixelKind::Bgra8;
    readPixel(plain, bytes4, r.mask, r.a, lane);
}

// Stores four registers from a on as one output pixel per active lane; inside an if that is a
// single lane. Without output memory it does nothing.
void ShaderKernelProgram::write(const ShaderRecord& r) {
    if (!output_.data)
        return;
    const size_t bytes = output_.pixelBytes();
    uint8_t* rowStart = output_.data + ptrdiff_t(row_) * output_.rowBytes;
    for (int i = first_; i < end_; ++i) {
        int32_t column = pixelsDone_ + i;
        // Lanes past the width of the run have no pixel to write.
        if (column >= width_)
            break;
        float v[4];
        for (int k = 0; k < 4; ++k)
            v[k] = asFloat(lanes(r.a + uint32_t(k))[i]);
        uint8_t* p = rowStart + ptrdiff_t(column) * ptrdiff_t(bytes);
        if (output_.kind == ShaderPixelKind::Float32) {
            // Numbers, not colours: written as computed, unselected ones 0.
            int channels = std::clamp(output_.channels, 1, 4);
            for (int k = 0; k < channels; ++k) {
                float f = (r.mask & (8 >> k)) ? v[k] : 0.0f;
                std::memcpy(p + size_t(k) * 4, &f, 4);
            }
            continue;
        }
        float alpha = 1.0f;
        if (r.mask & 1) {
            alpha = std::clamp(v[3], 0.0f, 1.0f);
            // std::clamp passes NaN through, so it is caught here and becomes 0, before the
            // conversion to an integer, where it would be undefined.
            if (!(alpha == alpha))
                alpha = 0;
        } else {
            // Without the alpha bit the pixel is opaque, and the register is set to match, so
            // later records read 1 from it.
            lanes(r.a + 3)[i] = fromFloat(1.0f);
        }
        uint32_t q[4];
        for (int k = 0; k < 3; ++k) {
            // The output is premultiplied, so a colour may not exceed its alpha: with alpha 0.5 a
            // colour of 0.8 is cut to 0.5, and both are stored as 128.
            float colour = (r.mask & (8 >> k)) ? std::clamp(v[k], 0.0f, alpha) : 0.0f;
            if (!(colour == colour))
                colour = 0;
            q[k] = uint32_t(std::nearbyint(colour * 255.0f));
        }
        q[3] = uint32_t(std::nearbyint(alpha * 255.0f));
        if (output_.kind == ShaderPixelKind::Bgra8) {
            p[0] = uint8_t(q[2]);
            p[1] = uint8_t(q[1]);
            p[2] = uint8_t(q[0]);
            p[3] = uint8_t(q[3]);
        } else {
            // The same 0 to 255 values in wider fields, in the order and scale readPixel expects.
            uint16_t f[4] = {uint16_t(q[2]), uint16_t(q[1]), uint16_t(q[0]), uint16_t(q[3])};
            std::memcpy(p, f, sizeof f);
        }
    }
}

}  // namespace tuvo

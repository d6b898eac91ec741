// The software executor of pixel-shader kernels. A kernel is an array of
// 20-byte instruction records (little-endian: opcode, sampling filter,
// channel mask, input index, then the 32-bit operands A, B, C and D); the
// first record is the header (opcode 0x81, the record count at offset 4 and
// the register count at offset 12). Every register holds four 32-bit lanes
// (float or integer by instruction), so one pass over the records computes
// up to four horizontally adjacent output pixels.
//
// Programs come from outside input (shader byte code translated by
// ShaderTranslator.cpp), so nothing a record says can make the interpreter
// read or write outside its registers, its images or its rows: a program
// whose operands name registers beyond its register file is refused at
// construction, an unknown opcode does nothing, a bad input index ends the
// row, and a pass that advances no pixel ends the row too.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace tuvo {

enum class ShaderPixelKind : uint8_t {
    Bgra8 = 0,    // 8-bit channels in memory order blue, green, red, alpha (premultiplied)
    Bgra16 = 1,   // 16-bit channels, the same order
    Float32 = 2,  // `channels` floats per pixel, in order
};

// One image the kernel reads or writes. `rowBytes` may be negative for rows
// stored bottom-up (then `data` is the first row the kernel sees).
struct ShaderImage {
    int32_t width = 0;
    int32_t height = 0;
    ShaderPixelKind kind = ShaderPixelKind::Bgra8;
    int32_t channels = 4;  // for Float32: 1 to 4
    ptrdiff_t rowBytes = 0;
    uint8_t* data = nullptr;

    size_t pixelBytes() const;
};

// Record opcodes that the translator and the tests name.
namespace shaderop {
enum : uint8_t {
    Move = 0, Add = 1, Subtract = 2, Multiply = 3, Divide = 4, Min = 5, Max = 6, Mod = 7, Pow = 8,
    Step = 9, Atan2 = 10, Abs = 11, Reciprocal = 12, Sin = 13, Cos = 14, Tan = 15, Asin = 16, Acos = 17,
    Atan = 18, Sign = 19, Sqrt = 20, InverseSqrt = 21, Exp = 22, Exp2 = 23, Log = 24, Log2 = 25,
    Floor = 26, Ceil = 27, Fract = 28, FloatEqual = 29, FloatNotEqual = 30, FloatLess = 31,
    FloatLessEqual = 32, RoundToInt = 33, IntAdd = 48, IntSubtract = 49, IntMultiply = 50,
    IntDivide = 51, IntNot = 52, IntOr = 53, IntAnd = 54, IntXor = 55, IntEqual = 56, IntNotEqual = 57,
    IntLess = 58, IntLessEqual = 59, IntToFloat = 60, ClearWhereZero = 61, Header = 0x81,
    NextPixels = 130, Constant = 131, Sample = 132, CoordinateX = 133, CoordinateY = 134, Write = 135,
    Select = 136, If = 137, Else = 138, EndIf = 139,
};
}

struct ShaderRecord {
    uint8_t opcode = 0;
    uint8_t filter = 0;  // bit 0: bilinear (Sample)
    uint8_t mask = 0;    // Sample, Write: bit 3 first component .. bit 0 fourth (alpha)
    uint8_t input = 0;   // Sample, CoordinateX/Y
    uint32_t a = 0, b = 0, c = 0, d = 0;
};
constexpr size_t kShaderRecordBytes = 20;

// The records as the interpreter reads them (header first).
std::vector<uint8_t> encodeShaderRecords(const std::vector<ShaderRecord>& records);

class ShaderKernelProgram {
public:
    static constexpr int kInputCount = 16;
    // Worker instances a first instance may hold (threads 1 to 16; 1 to 15
    // are handed out).
    static constexpr int kWorkerInstances = 16;

    // A first record other than the header, a record count of 0 or beyond
    // the bytes given, or an operand naming a register outside the register
    // file gives an instance without program (run does nothing).
    ShaderKernelProgram(const uint8_t* records, size_t byteCount);

    ~ShaderKernelProgram();
    ShaderKernelProgram(const ShaderKernelProgram&) = delete;
    ShaderKernelProgram& operator=(const ShaderKernelProgram&) = delete;
    bool hasProgram() const { return code_ != nullptr; }

    // The worker instance of a thread (1 to 15), its input slots (images,
    // coordinates, sampling offsets) and output made equal to this
    // instance's, its registers its own; null for any other index or when
    // this instance holds no workers (createShaderKernelProgram).
    ShaderKernelProgram* instanceFor(int threadIndex);
    bool holdsWorkers() const { return workers_ != nullptr; }
    uint8_t headerFlag() const { return headerFlag_; }
    uint32_t registerCount() const { return registerCount_; }

    // Input slot k: its image (may have no data) and how its coordinates
    // move: lane i of the first pixel group of the first row is at
    // (x + i·dx, y + i·dy); each further group adds four pixel steps, each
    // row adds (rowDx, rowDy) to the row's start. `direct` reads the pixels
    // at the slot's row position instead of sampling by coordinates.
    void setInput(int k, const ShaderImage& image, bool direct = false);
    void setCoordinates(int k, float x, float y, float dx, float dy, float rowDx, float rowDy);
    void setOutput(const ShaderImage& image) { output_ = image; }
    // Added to the coordinates of a sample of slot k (−0.5, −0.5 at first:
    // a pixel's centre samples that pixel).
    void setSamplingOffset(int k, float x, float y) {
        if (k >= 0 && k < kInputCount) {
            inputs_[size_t(k)].offsetX = x;
            inputs_[size_t(k)].offsetY = y;
        }
    }

    // Runs the program over `rows` rows of `width` pixels, `lanes` (1 to 4)
    // pixels per pass. The output and every direct input start at their
    // data pointers and must be at least width × rows.
    void run(int32_t width, int32_t rows, int lanes);
    // The whole area: groups of four for the first width & ~3 columns, then
    // the remaining 0 to 3 columns with that many lanes.
    void runArea(int32_t width, int32_t rows);

    // Stops a run between rows (set from another thread).
    void setCancelFlag(const std::atomic<bool>* flag) { cancel_ = flag; }
    // Rows run so far (one increment per row started).
    uint32_t rowsStarted() const { return rowsStarted_; }

    // Register lanes, for the tests and for callers that read results.
    const uint32_t* lanes(uint32_t reg) const { return registers_.data() + size_t(reg) * 4; }
    uint32_t* lanes(uint32_t reg) { return registers_.data() + size_t(reg) * 4; }

private:
    friend std::unique_ptr<ShaderKernelProgram> createShaderKernelProgram(const uint8_t*, size_t, bool);
    friend void destroySeventeenSlotTable(ShaderKernelProgram& first);
    struct WorkerOf {};
    // A worker of `first`: the same records, registers cleared.
    ShaderKernelProgram(const ShaderKernelProgram& first, WorkerOf);

    struct InputSlot {
        ShaderImage image;
        float x[4] = {}, y[4] = {};
        float rowX[4] = {}, rowY[4] = {};
        float dx = 1, dy = 0, rowDx = 0, rowDy = 1;
        float offsetX = -0.5f, offsetY = -0.5f;
        bool direct = false;
        bool coordinatesInUse = false;
    };
    struct ControlRecord {
        bool skip = false;
        uint32_t ifIndex = 0;
    };
    enum class PassEnd { Done, EndRow };

    PassEnd pass();
    void sample(const ShaderRecord& r, int lane);
    void readPixel(const InputSlot& in, const uint8_t* p, uint8_t mask, uint32_t dst, int lane);
    void bilinear(const ShaderRecord& r, const InputSlot& in, int lane);
    void write(const ShaderRecord& r);
    void endRow();
    void refreshSkip();

    std::shared_ptr<const std::vector<ShaderRecord>> code_;
    uint8_t headerFlag_ = 0;
    uint32_t registerCount_ = 0;
    std::vector<uint32_t> registers_;
    std::array<InputSlot, kInputCount> inputs_;
    ShaderImage output_;
    int inputCount_ = kInputCount;
    // Run geometry.
    int32_t width_ = 0, row_ = 0;
    int lanes_ = 0, first_ = 0, end_ = 0;
    int32_t pixelsDone_ = 0;
    bool skip_ = false;
    std::vector<ControlRecord> control_;
    uint32_t controlCapacity_ = 0;
    bool controlAllocated_ = false;
    int laneOfIf_ = -1;  // lane that the outermost open if runs, or -1
    const std::atomic<bool>* cancel_ = nullptr;
    uint32_t rowsStarted_ = 0;
    std::unique_ptr<std::array<std::unique_ptr<ShaderKernelProgram>, kWorkerInstances>> workers_;
};

// A program instance; with `withWorkers` it also holds the sixteen worker
// instances that threads running parts of one output use (instanceFor), 17
// instances in all, sharing one copy of the records.
std::unique_ptr<ShaderKernelProgram> createShaderKernelProgram(const uint8_t* records, size_t byteCount,
                                                               bool withWorkers);
// Destroys the worker instances a first instance holds (its destructor
// does it too).
void destroySeventeenSlotTable(ShaderKernelProgram& first);

}  // namespace tuvo

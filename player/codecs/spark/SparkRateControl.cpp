/*
 * Picks the quantizer for each macroblock, either fixed from a quality or steered towards a bit
 * budget. For each picture, rateControlStartPicture sets the target and starting quantizer, the
 * per-macroblock calls step towards rowTarget and sum what was used, and rateControlEndRow moves
 * rowTarget. rateControlEndPicture then carries the unspent or overspent bits and the new
 * estimates to the next picture.
 */
#include "player/codecs/spark/SparkRateControl.h"

#include <algorithm>
#include <cmath>

namespace tuvo {

void rateControlConfigure(RateControl& rc, uint32_t targetBits, int macroblockCount, int quality, int keyChoice)
{
    rc.targetBits = targetBits;
    rc.macroblockCount = macroblockCount;
    rc.quality = quality;
    rc.keyChoice = keyChoice;
}

int rateControlShouldDrop(RateControl& rc)
{
    int32_t t = static_cast<int32_t>(rc.targetBits);
    // A debt of more than half a picture's budget drops a picture, whose whole budget is credited:
    // with t = 10000, a balance of -6000 becomes 4000.
    if (t > 0 && rc.balance < -(t / 2)) {
        rc.balance += t;
        return 1;
    }
    return 0;
}

void rateControlStartPicture(RateControl& rc, SparkBitStream* stream, SparkPictureKind kind)
{
    rc.stream = stream;
    rc.inter = kind == SparkPictureKind::Inter;
    int32_t t = static_cast<int32_t>(rc.targetBits);
    if (t == 0) {
        // Quality 100 gives 1, 50 gives 16 and 0 gives 31, before the cap.
        rc.quantizer = rc.quality >= 105 ? 1 : std::min((3050 - 30 * rc.quality) / 100 + 1, rc.largestQuantizer);
        rc.quantizer = std::max(rc.quantizer, 1);
        rc.step = 0;
        return;
    }
    int start;
    if (rc.inter) {
        // The balance shifts the target, but never below half the budget: with t = 10000, a
        // balance of -3000 gives 7000 and -6000 gives 5000.
        rc.pictureTarget = -t / 2 > rc.balance ? t / 2 : t + rc.balance;
        start = rc.interEstimate;
    } else {
        if (rc.firstTime) {
            rc.keyEstimate = rc.interEstimate = 5;
            rc.firstTime = 0;
        }
        start = rc.keyChoice ? rc.keyEstimate : rc.interEstimate;
        rc.pictureTarget = t;
    }
    rc.quantizer = std::clamp(start, 1, std::max(1, rc.largestQuantizer));
    rc.rowTarget = rc.quantizer;
    rc.counted = 0;
    rc.quantizerSum = 0;
    rc.step = 0;
}

void rateControlPickQuantizer(RateControl& rc, int& type)
{
    rc.step = 0;
    if (rc.targetBits == 0 || type == 2 || rc.quantizer == rc.rowTarget) {
        return;
    }
    // A larger gap is closed over several macroblocks: from 10 to 15 goes 12, 14, 15. Type 2 is
    // left out above because it has no counterpart that carries a step.
    rc.step = std::clamp(rc.rowTarget - rc.quantizer, -2, 2);
    rc.quantizer += rc.step;
    if (type == 0) {
        type = 1;
    } else if (type == 3) {
        type = 4;
    }
}

void rateControlUndoChange(RateControl& rc)
{
    if (rc.targetBits == 0) {
        return;
    }
    // Has to run before rateControlCountMacroblock, or the sum would include the withdrawn
    // quantizer. Clearing step makes a second call harmless.
    rc.quantizer -= rc.step;
    rc.step = 0;
}

void rateControlCountMacroblock(RateControl& rc)
{
    if (rc.targetBits == 0) {
        return;
    }
    rc.counted++;
    rc.quantizerSum += rc.quantizer;
}

void rateControlEndRow(RateControl& rc)
{
    if (rc.targetBits == 0 || rc.counted == 0) {
        return;
    }
    int next;
    if (rc.inter) {
        float used = static_cast<float>(rc.stream ? rc.stream->limit : 0);
        float target = static_cast<float>(rc.pictureTarget);
        float average = static_cast<float>(rc.quantizerSum) / static_cast<float>(rc.counted);
        float expected = target * static_cast<float>(rc.counted) / static_cast<float>(rc.macroblockCount);
        // Overspending raises the quantizer: with target 10000, 20 of 100 macroblocks counted,
        // 3000 bits used and average 10, expected is 2000, factor 1.12 and next 11.
        float factor = target != 0 ? 1.0f + 1.2f * (used - expected) / target : 1.0f;
        next = static_cast<int>(std::floor(average * factor + 0.5f));
        next = std::clamp(next, 1, 31);
    } else {
        next = rc.quantizer;
    }
    rc.rowTarget = next < 1 ? 1 : std::min(next, rc.largestQuantizer);
}

void rateControlEndPicture(RateControl& rc)
{
    if (rc.targetBits == 0) {
        rc.keyEstimate = rc.quantizer;
        rc.firstPicture = rc.inter;
        return;
    }
    int32_t used = rc.stream ? rc.stream->limit : 0;
    rc.balance += static_cast<int32_t>(rc.targetBits) - used;
    int count = std::max(1, rc.macroblockCount);
    int x = static_cast<int>(std::floor(static_cast<double>(rc.quantizerSum) / count + 0.5));
    rc.keyEstimate = rc.interEstimate = x;
    if (rc.inter) {
        // A key picture after an inter one starts at about half its average quantizer: 9 gives 5.
        rc.keyEstimate = std::max(1, static_cast<int>(std::floor(0.5 * x + 0.5)));
        rc.firstPicture = 1;
    } else if (rc.firstPicture) {
        rc.firstPicture = 0;
    } else {
        // Only a key picture directly after another key picture gets here. Its estimate is
        // corrected by the miss: average 10 with 15000 bits used of 10000 gives 16.
        double average = static_cast<double>(rc.quantizerSum) / count;
        double target = std::max(1, rc.pictureTarget);
        int estimate = static_cast<int>(std::floor(average * (1 + 1.2 * (used - target) / target) + 0.5));
        rc.keyEstimate = std::clamp(estimate, 1, 31);
    }
}

void rateControlSetMaxQuantizer(RateControl& rc, int q)
{
    rc.largestQuantizer = q;
    rc.quantizer = std::min(rc.quantizer, q);
}

}  // namespace tuvo

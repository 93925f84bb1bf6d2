#include "presentation/odometer.h"

#include <algorithm>
#include <limits>

namespace tarvos {

OdometerCounter::OdometerCounter(Scheduler& scheduler) : frameTimer_(scheduler, 30)
{
    frameTimer_.setHandler([this] { frameTick(); });
}

int OdometerCounter::baseRadix() const
{
    switch (base_) {
    case TBaseType::btBinary:
        return 2;
    case TBaseType::btHexadecimal:
        return 16;
    case TBaseType::btDecimal:
        break;
    }
    return 10;
}

void OdometerCounter::SetFrameInterval(int ms)
{
    frameInterval_ = std::clamp(ms, 1, 255);
    frameTimer_.setInterval(frameInterval_);
}

void OdometerCounter::SetBaseType(TBaseType base)
{
    base_ = base;
    recomputeLimit();
}

void OdometerCounter::SetDigitCount(int count)
{
    digits_ = std::clamp(count, 1, 32);
    redDigits_ = std::min(redDigits_, digits_);
    recomputeLimit();
}

void OdometerCounter::SetRedDigitCount(int count)
{
    redDigits_ = std::clamp(count, 0, digits_);
    recomputeLimit();
}

void OdometerCounter::recomputeLimit()
{
    // The largest number the digits can show, within the 32-bit value.
    std::uint64_t limit = 1;
    const std::uint64_t cap = std::numeric_limits<std::uint32_t>::max();
    for (int i = 0; i < digits_ && limit <= cap; ++i)
        limit *= static_cast<std::uint64_t>(baseRadix());
    limit_ = static_cast<std::uint32_t>(std::min(limit - 1, cap));
    // The value is set again under the new limit, drawn at once.
    frameTimer_.stop();
    rollFrom_.clear();
    if (value_ > limit_)
        value_ = static_cast<std::uint32_t>(value_ % (static_cast<std::uint64_t>(limit_) + 1));
    changed();
}

std::vector<int> OdometerCounter::Glyphs(std::uint32_t value) const
{
    std::vector<int> glyphs(static_cast<std::size_t>(digits_), 0);
    const auto radix = static_cast<std::uint32_t>(baseRadix());
    for (int i = digits_ - 1; i >= 0 && value > 0; --i) {
        glyphs[static_cast<std::size_t>(i)] = static_cast<int>(value % radix);
        value /= radix;
    }
    return glyphs;
}

void OdometerCounter::SetValue(std::uint32_t v)
{
    if (v > limit_)
        v = static_cast<std::uint32_t>(v % (static_cast<std::uint64_t>(limit_) + 1));
    frameTimer_.stop();
    const std::uint32_t old = value_;
    value_ = v;
    if (animation_ != TAnimationType::atNone) {
        if (old < limit_ && v == old + 1) {
            startRoll(old, v, true);
            return;
        }
        if (old != 0 && v == old - 1) {
            startRoll(old, v, false);
            return;
        }
    }
    rollFrom_.clear();
    changed();
}

void OdometerCounter::startRoll(std::uint32_t from, std::uint32_t, bool up)
{
    // Both animation types run their frames on the scheduler: nothing in
    // the program waits for a roll to finish.
    rollFrom_ = Glyphs(from);
    rollUp_ = up;
    frame_ = 0;
    frameTimer_.setInterval(frameInterval_);
    frameTimer_.start();
    changed();
}

void OdometerCounter::frameTick()
{
    ++frame_;
    if (frame_ >= Frames) {
        frameTimer_.stop();
        rollFrom_.clear();
    }
    changed();
}

std::vector<OdometerCounter::Digit> OdometerCounter::Frame() const
{
    const std::vector<int> now = Glyphs(value_);
    std::vector<Digit> digits(now.size());
    const int radix = baseRadix();
    for (std::size_t i = 0; i < now.size(); ++i) {
        Digit& d = digits[i];
        d.red = static_cast<int>(i) >= digits_ - redDigits_;
        d.from = d.to = now[i];
        if (rollFrom_.size() != now.size())
            continue;
        const int old = rollFrom_[i];
        // Only a step to the neighbouring glyph rolls; other changes show
        // the new glyph at once.
        const bool neighbour = rollUp_ ? now[i] == (old + 1) % radix : old == (now[i] + 1) % radix;
        if (old == now[i] || !neighbour)
            continue;
        d.from = old;
        d.offset = frame_;
        // Counting up brings the new digit from below unless the counter
        // rolls top to bottom; counting down reverses it.
        d.toFromAbove = rollUp_ == incTopToBottom_;
    }
    return digits;
}

} // namespace tarvos

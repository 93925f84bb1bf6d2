// The rolling digit counter TssOdometer without its pixels: the value, its
// limit for the number base and digit count, and the roll animation whose
// frames run on the scheduler. The widget paints the frame it is told.
#pragma once

#include "base/scheduler.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace tarvos {

enum class TAnimationType { atNone, atSynchronous, atAsynchronous };
enum class TBaseType { btBinary, btDecimal, btHexadecimal };

class OdometerCounter {
public:
    static constexpr int GlyphWidth = 15;
    static constexpr int GlyphHeight = 20;
    static constexpr int GlyphCount = 17;    // 0-9, A-F and a blank
    static constexpr int BlankGlyph = 16;
    static constexpr int Frames = GlyphHeight;

    explicit OdometerCounter(Scheduler& scheduler);

    // Properties with their defaults.
    TAnimationType AnimationType() const { return animation_; }
    void SetAnimationType(TAnimationType type) { animation_ = type; }
    int FrameInterval() const { return frameInterval_; }
    void SetFrameInterval(int ms);               // 1-255; 0 is taken as 1
    TBaseType BaseType() const { return base_; }
    void SetBaseType(TBaseType base);
    int DigitCount() const { return digits_; }
    void SetDigitCount(int count);               // 1-32
    int RedDigitCount() const { return redDigits_; }
    void SetRedDigitCount(int count);            // 0..DigitCount
    std::uint32_t Limit() const { return limit_; }
    bool IncTopToBottom() const { return incTopToBottom_; }
    void SetIncTopToBottom(bool on) { incTopToBottom_ = on; }
    std::uint32_t Value() const { return value_; }
    void SetValue(std::uint32_t value);

    int Width() const { return digits_ * GlyphWidth; }
    int Height() const { return GlyphHeight; }

    // What one digit position shows: glyph `from` moved `offset` pixels
    // toward glyph `to`, which follows it below (or above, when toFromAbove).
    struct Digit {
        int from = 0;
        int to = 0;
        int offset = 0;           // 0: only `from` shows
        bool toFromAbove = false;
        bool red = false;
    };
    // The digits left to right as they show now.
    std::vector<Digit> Frame() const;
    bool Animating() const { return frameTimer_.running(); }
    // Glyph index of each position for a value.
    std::vector<int> Glyphs(std::uint32_t value) const;

    // Called whenever the picture changes.
    std::function<void()> Changed;

private:
    void recomputeLimit();
    void startRoll(std::uint32_t from, std::uint32_t to, bool up);
    void frameTick();
    void changed() const
    {
        if (Changed)
            Changed();
    }
    int baseRadix() const;

    TAnimationType animation_ = TAnimationType::atSynchronous;
    int frameInterval_ = 30;
    TBaseType base_ = TBaseType::btDecimal;
    int digits_ = 8;
    int redDigits_ = 0;
    bool incTopToBottom_ = false;
    std::uint32_t limit_ = 99999999;
    std::uint32_t value_ = 0;

    // The roll in progress.
    std::vector<int> rollFrom_;
    bool rollUp_ = true;
    int frame_ = 0;
    Timer frameTimer_;
};

} // namespace tarvos

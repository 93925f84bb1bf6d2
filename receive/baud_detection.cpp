#include "receive/baud_detection.h"

#include "families/sirf.h"
#include "util/helpers.h"

#include <string_view>

namespace tarvos {

namespace {
constexpr std::string_view DetectingText = "GPS Baud Rate Detection";
constexpr std::string_view NotApplicableText = "GPS Baud Rate Detection: not applicable (network source)";

bool HasNmeaSign(std::string_view s)
{
    for (std::string_view mark : {"$GP", "$GN", "$GL", "$PL"})
        if (s.find(mark) != std::string_view::npos)
            return true;
    // Any whole sentence with a right checksum says the rate is right too,
    // also a proprietary one (a reply to a query sent meanwhile).
    for (std::size_t start = s.find('$'); start != std::string_view::npos; start = s.find('$', start + 1)) {
        const std::size_t end = s.find("\r\n", start);
        if (end == std::string_view::npos)
            break;
        if (NmeaChecksumOk(s.substr(start, end - start)))
            return true;
    }
    return false;
}
} // namespace

void BaudDetection::StartDetection(std::int64_t nowMs, bool rateFixed)
{
    BaudDetectRunning = true;
    BaudSwitchTime = nowMs;
    RateSetTime = nowMs;
    DetectAttempt = 0;
    DetectRound = 0;
    statusText_ = rateFixed ? std::string(NotApplicableText) : std::string(DetectingText);
}

void BaudDetection::Stop(std::int64_t nowMs)
{
    BaudDetectRunning = false;
    BaudSwitchTime = nowMs;
}

BaudDetection::Step BaudDetection::DetectionStep(std::string& receiveText, SerialPort& port, std::int64_t nowMs)
{
    if (receiveText.empty())
        return Step::Idle;
    // A SiRF binary message in what arrived counts even when more than the
    // kept tail followed it in the same tick.
    const bool sirfMessage = receiveText.find(SirfMessage9Start) != std::string::npos;
    if (receiveText.size() > KeepBytes)
        receiveText.erase(0, receiveText.size() - KeepBytes);
    if (HasNmeaSign(receiveText)) {
        BaudDetectRunning = false;
        return Step::FoundNmea;
    }
    if (sirfMessage || receiveText.find("\xA0\xA2") != std::string::npos ||
        receiveText.find("\xB0\xB3") != std::string::npos) {
        BaudDetectRunning = false;
        return Step::FoundSirf;
    }
    if (receiveText.size() < JudgeBytes && nowMs - RateSetTime < JudgeAfterMs)
        return Step::Idle;
    receiveText.clear();
    if (!port.canChangeRate()) {
        // No other rate can be tried: keep watching at this one. A source
        // that stays silent is the supervisor's to reconnect.
        RateSetTime = nowMs;
        statusText_ = std::string(NotApplicableText);
        return Step::Idle;
    }
    // A rate the port refuses counts as tried: the search goes on with the
    // next one, and a port that takes none of them ends it.
    for (int refused = 0; refused <= static_cast<int>(DetectRates.size()); ++refused) {
        ++DetectAttempt;
        statusText_ += '.';
        if (DetectAttempt > static_cast<int>(DetectRates.size())) {
            if (DetectRound >= LastRound)
                break;
            statusText_ = std::string(DetectingText);
            ++DetectRound;
            DetectAttempt = 1;
        }
        if (port.setBaudRate(DetectRates[static_cast<std::size_t>(DetectAttempt - 1)])) {
            RateSetTime = nowMs;
            return Step::NextRate;
        }
    }
    statusText_ = "can not find GPS Data";
    BaudDetectRunning = false;
    return Step::Failed;
}

} // namespace tarvos

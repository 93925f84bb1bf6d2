/*
 * Splits a capture's text into epochs. SentenceTime pulls the time of day out of GGA, RMC, GNS,
 * ZDA and GLL sentences, and loadText starts a new epoch whenever that time changes, recording the
 * pause since the previous epoch. load reads a whole file the same way and fails when the result
 * holds no epoch.
 */
#include "sim/replay.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string_view>

namespace tarvos::sim {

namespace {

// Seconds of the day carried by a position or time sentence, if any.
std::optional<double> SentenceTime(std::string_view line)
{
    if (line.size() < 7 || line[0] != '$')
        return std::nullopt;
    // The two talker characters are skipped, so "$GPGGA" and "$GNGGA" both give GGA.
    const std::string_view type = line.substr(3, 3);
    int field = 0;
    if (type == "GGA" || type == "RMC" || type == "GNS" || type == "ZDA")
        field = 1;
    else if (type == "GLL")
        field = 5;
    else
        return std::nullopt;
    std::size_t pos = 0;
    for (int i = 0; i < field; ++i) {
        pos = line.find(',', pos);
        if (pos == std::string_view::npos)
            return std::nullopt;
        ++pos;
    }
    // With no later comma or asterisk, find_first_of gives npos and substr stops at the line's
    // end, so t may end in the line end; the digit checks below stop before it.
    const std::string_view t = line.substr(pos, line.find_first_of(",*", pos) - pos);
    if (t.size() < 6)
        return std::nullopt;
    for (std::size_t i = 0; i < 6; ++i)
        if (t[i] < '0' || t[i] > '9')
            return std::nullopt;
    // HHMMSS: "123519" gives 12*3600 + 35*60 + 19 = 45319; a fraction such as ".50" then adds 0.5.
    double seconds = ((t[0] - '0') * 10 + (t[1] - '0')) * 3600.0 + ((t[2] - '0') * 10 + (t[3] - '0')) * 60.0 +
                     (t[4] - '0') * 10 + (t[5] - '0');
    if (t.size() > 7 && t[6] == '.') {
        double scale = 0.1;
        for (std::size_t i = 7; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i, scale /= 10)
            seconds += (t[i] - '0') * scale;
    }
    return seconds;
}

} // namespace

bool CaptureReplay::load(const std::string& path, std::string& error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    std::ostringstream content;
    content << in.rdbuf();
    loadText(content.str());
    if (epochs_.empty()) {
        error = "nothing to replay in " + path;
        return false;
    }
    return true;
}

void CaptureReplay::loadText(const std::string& content)
{
    epochs_.clear();
    std::optional<double> epochTime;
    std::size_t pos = 0;
    while (pos < content.size()) {
        std::size_t end = content.find('\n', pos);
        end = end == std::string::npos ? content.size() : end + 1;
        const std::string_view line(content.data() + pos, end - pos);
        pos = end;
        // A line is never empty here, since each runs to its '\n' or to the end of content.
        if (line.front() == '#')
            continue;
        const std::optional<double> t = SentenceTime(line);
        // The first line always opens an epoch. After that, an epoch ends only when a timed
        // sentence differs from the epoch's first timed sentence, so untimed lines join the
        // current epoch, and both t and epochTime are set when the gap is taken.
        if (epochs_.empty() || (t && epochTime && *t != *epochTime)) {
            if (!epochs_.empty()) {
                double gap = *t - *epochTime;
                // Across midnight, 235959 then 000000 gives -86399, plus 86400 is 1 second; a gap
                // of zero or over 10 s falls back to 1 s.
                if (gap < 0)
                    gap += 86400.0;
                epochs_.back().secondsToNext = gap > 0 && gap <= 10.0 ? gap : 1.0;
            }
            epochs_.emplace_back();
            epochTime.reset();
        }
        if (t && !epochTime)
            epochTime = t;
        std::string& bytes = epochs_.back().bytes;
        // Captures stored with bare line feeds: a receiver ends its sentences with CR LF.
        if (line.front() == '$' && line.back() == '\n' && (line.size() < 2 || line[line.size() - 2] != '\r')) {
            bytes.append(line.data(), line.size() - 1);
            bytes += "\r\n";
        } else {
            bytes += line;
        }
    }
}

} // namespace tarvos::sim
